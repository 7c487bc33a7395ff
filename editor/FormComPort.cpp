#include "FormComPort.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <cstdint>
#include <string>
#include <utility>

#include "CommError.h"
#include "PortInfo.h"
#include "PortMapping.h"
#include "SerialCommControl.h"
#include "TextFit.h"
#include "TransferGlobals.h"
#include "Twips.h"
#include "WindowPlacement.h"

namespace tavrel {

namespace {

/** The port number the selected entry carries as its data, or false when none is selected. */
bool entryNumber(const QComboBox& combo, std::int16_t& number) {
    bool ok = false;
    const int value = combo.currentData().toInt(&ok);
    if (ok) {
        number = static_cast<std::int16_t>(value);
    }
    return ok;
}

}  // namespace

FormComPort::FormComPort(QWidget* owner)
    : FormComPort(
          [] {
              return std::make_unique<SerialCommControl>(SerialCommControl::OpenPurpose::Probe,
                                                         WindowPortNaming);
          },
          owner) {}

FormComPort::FormComPort(PortFactory makePort, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      LabelComPort(new QLabel(this)),
      ComboComPort(new QComboBox(this)),
      CommandOk(new QPushButton(this)),
      CommandCancel(new QPushButton(this)),
      makePort_(std::move(makePort)) {
    setObjectName(QStringLiteral("FormComPort"));
    setFixedSize(twips(3885), twips(1755));
    scaleFontWithLayout(*this);
    centreOverOwnerWhenShown(*this);

    LabelComPort->setObjectName(QStringLiteral("LabelComPort"));
    LabelComPort->setGeometry(twipsRect(840, 480, 855, 255));
    LabelComPort->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // A list to pick from: the technician cannot type a port name.
    ComboComPort->setObjectName(QStringLiteral("ComboComPort"));
    ComboComPort->setGeometry(twipsRect(1800, 480, 1215, 300));
    ComboComPort->setEditable(false);

    CommandOk->setObjectName(QStringLiteral("CommandOk"));
    CommandOk->setGeometry(twipsRect(600, 1080, 1095, 375));
    // Enter takes the choice unless a button has the focus, as in any dialog; Esc and the
    // close box cancel.
    CommandOk->setDefault(true);

    CommandCancel->setObjectName(QStringLiteral("CommandCancel"));
    CommandCancel->setGeometry(twipsRect(1920, 1080, 1095, 375));

    setTabOrder(ComboComPort, CommandOk);
    setTabOrder(CommandOk, CommandCancel);
    ComboComPort->setFocus();

    connect(CommandOk, &QPushButton::clicked, this, &FormComPort::CommandOk_Click);
    connect(CommandCancel, &QPushButton::clicked, this, &FormComPort::CommandCancel_Click);
}

FormComPort::~FormComPort() = default;

void FormComPort::showEvent(QShowEvent* event) {
    // Every showing is a fresh load: ports come and go between showings.
    if (!event->spontaneous()) {
        Form_Load();
        // Shrunk with the main window: every text whole, the widest port name included.
        shrinkFontToFit(*this, {{ComboComPort, portName(kLastPort)}});
    }
    QDialog::showEvent(event);
}

void FormComPort::Form_Load() {
    setWindowTitle(QStringLiteral("串口设置"));
    LabelComPort->setText(QStringLiteral("串口"));
    CommandOk->setText(QStringLiteral("确定(&O)"));
    CommandCancel->setText(QStringLiteral("取消(&C)"));

    probePorts();
}

void FormComPort::probePorts() {
    ComboComPort->clear();
    std::int16_t count = 0;
    bool found = false;
    std::int16_t position = 0;
    // The probe's control lives for this load only, so nothing is held while the dialog waits.
    const std::unique_ptr<CommControl> MSComm1 = makePort_ ? makePort_() : nullptr;
    if (!MSComm1) {
        return;  // nothing to probe with: nothing is offered, ComPortNumber stays
    }
    CommControl& port = *MSComm1;
    // What the system tells of the adapters, for the tooltips: read once per load.
    const PortInventory inventory = PortInventory::scan();

    for (int n = kFirstPort; n <= kLastPort; ++n) {
        // This is the one place where failures of the serial layer are passed over on purpose:
        // a port that is absent, busy or not permitted is simply not offered, and the probe
        // goes on with the next number.
        if (port.PortOpen()) {
            // A close that failed on an earlier number. Port n cannot be tried through a
            // control that still holds another port, so close that one first; if it stays
            // open, n is left out rather than listed untried.
            try {
                port.setPortOpen(false);
            } catch (const CommError&) {
            }
            if (port.PortOpen()) {
                continue;
            }
        }
        try {
            port.setCommPort(n);
            port.setPortOpen(true);
        } catch (const CommError&) {
            continue;
        }
        ComboComPort->addItem(portName(n), n);
        const QString device = WindowPortNaming.deviceName(n);
        ComboComPort->setItemData(ComboComPort->count() - 1,
                                  portToolTip(device, inventory.usbIdentity(device)),
                                  Qt::ToolTipRole);
        try {
            port.setPortOpen(false);
        } catch (const CommError&) {
            // Retried before the next number; the control closes for good when the load ends.
        }
        ++count;
        if (ComPortNumber == n) {
            found = true;
            position = count;
        }
    }

    if (count == 0) {
        return;  // nothing to choose: ComPortNumber stays as it is
    }
    if (found) {
        ComboComPort->setCurrentIndex(position - 1);
    } else {
        // The port in use is gone: the first one offered becomes the port in use at once, so
        // it stands even if the technician cancels.
        ComboComPort->setCurrentIndex(0);
        entryNumber(*ComboComPort, ComPortNumber);
    }
}

void FormComPort::CommandOk_Click() {
    if (ComboComPort->currentIndex() >= 0) {
        entryNumber(*ComboComPort, ComPortNumber);
    }
    QDialog::accept();
}

void FormComPort::CommandCancel_Click() { QDialog::reject(); }

void FormComPort::reject() { CommandCancel_Click(); }

}  // namespace tavrel
