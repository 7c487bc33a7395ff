#include "FormMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "CaptionLabel.h"
#include "CommandButton.h"
#include "CommandGuard.h"
#include "FactoryDefaults.h"
#include "FormComPort.h"
#include "FormProcess.h"
#include "HeldKeys.h"
#include "MessageBox.h"
#include "Module1.h"
#include "TextFit.h"
#include "TransferGlobals.h"
#include "TuneImage.h"
#include "TuneLayout.h"
#include "Twips.h"
#include "Version.h"
#include "WindowIcon.h"
#include "WindowPlacement.h"

// Layout, start-up and the three commands of the main window.
namespace tavrel {

namespace {

constexpr int kClientWidthTwips = 9840;
constexpr int kClientHeightTwips = 5985;
constexpr int kFontPointSize = 9;

QLabel* makeLabel(QWidget* owner, const QString& caption, QRect place,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop) {
    auto* label = new CaptionLabel(caption, owner);
    label->setAlignment(alignment);
    label->setGeometry(place);
    return label;
}

TextField* makeField(QWidget* owner, QRect place) {
    auto* field = new TextField(owner);
    field->setGeometry(place);
    return field;
}

QPushButton* makeButton(QWidget* owner, const QString& caption, QRect place) {
    auto* button = new CommandButton(caption, owner);
    button->setGeometry(place);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setAutoDefault(false);
    // A button takes the focus when it is pressed, by mouse or by its access key, so the
    // field that had the focus commits before the command runs.
    QObject::connect(button, &QPushButton::pressed, button,
                     [button] { button->setFocus(Qt::ShortcutFocusReason); });
    return button;
}

QString captionOf(fields::FieldId id) {
    return QString::fromStdString(fields::caption(fields::field(id)));
}

}  // namespace

FormMain::FormMain(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setWindowTitle(QString::fromUtf8(version::kTitle));
    // The program sets the same icon for the whole application; drawing it again here would
    // only delay the first paint.
    if (QApplication::windowIcon().isNull()) {
        setWindowIcon(tavrelWindowIcon());
    }
    // A screen too small for the window, or a desktop scaled up a lot, shrinks the whole
    // layout so that the window lies wholly on the screen.
    setLayoutScale(1.0);
    if (const QScreen* shown = screen()) {
        setLayoutScale(
            fittingLayoutScale(QSize(twips(kClientWidthTwips), twips(kClientHeightTwips)),
                               expectedFrameMargins(*this), shown->availableGeometry()));
    }
    QFont face(QStringLiteral("SimSun"));
    face.setPointSizeF(layoutPoints(kFontPointSize));
    setFont(face);
    setFixedSize(twips(kClientWidthTwips), twips(kClientHeightTwips));
    // Centred on the screen the first time it is shown, and wholly on it.
    centreOnScreenWhenFirstShown(*this);

    createControls();
    // Font sizes do not shrink in step with the layout: a shrunk window's texts shrink a
    // little further, so that none is cut.
    shrinkFontToFit(*this);
    connectHandlers();
    arrangeTabOrder();
    // A key held down presses once: no command again and again, no box closed unseen.
    new HeldKeys(this);
    Form_Load();
    TextFreqLow->setFocus(Qt::OtherFocusReason);
}

FormMain::~FormMain() = default;

TextField* FormMain::makeFieldFor(fields::FieldId id, QRect place) {
    const fields::Field& f = fields::field(id);
    TextField* field = makeField(this, place);
    if (f.maxLength > 0) {
        field->setMaxLength(f.maxLength);
    }
    // Kept for the bytes they stand for; the technician never sees them.
    field->setHidden(!f.inWindow);
    controls_[static_cast<std::size_t>(id)] = field;
    return field;
}

QLabel* FormMain::makeLabelFor(fields::FieldId id, QRect place, Qt::Alignment alignment) {
    QLabel* label = makeLabel(this, captionOf(id), place, alignment);
    label->setHidden(!fields::field(id).inWindow);
    return label;
}

QCheckBox* FormMain::makeBoxFor(fields::FieldId id, QRect place) {
    auto* box = new QCheckBox(captionOf(id), this);
    box->setGeometry(place);
    box->setHidden(!fields::field(id).inWindow);
    boxes_[static_cast<std::size_t>(id)] = box;
    return box;
}

TextField* FormMain::controlOf(fields::FieldId id) const {
    return controls_[static_cast<std::size_t>(id)];
}

QCheckBox* FormMain::boxOf(fields::FieldId id) const {
    return boxes_[static_cast<std::size_t>(id)];
}

void FormMain::createControls() {
    using fields::FieldId;
    // One label carries both limits' captions; each field sits over its blank run.
    LabelBand = makeLabel(this, captionOf(FieldId::BandLow) + captionOf(FieldId::BandHigh),
                          twipsRect(480, 480, 4815, 255));
    TextFreqLow = makeFieldFor(FieldId::BandLow, twipsRect(1320, 360, 1215, 375));
    TextFreqHigh = makeFieldFor(FieldId::BandHigh, twipsRect(3360, 360, 1215, 375));

    LabelTxDeviation[0] = makeLabelFor(FieldId::TxDeviationTotal, twipsRect(5880, 2040, 3255, 255));
    TextTxDeviation[0] = makeFieldFor(FieldId::TxDeviationTotal, twipsRect(6960, 1920, 1455, 375));
    LabelTxDeviation[1] = makeLabelFor(FieldId::TxDeviationAudio, twipsRect(5760, 2520, 3495, 255));
    TextTxDeviation[1] = makeFieldFor(FieldId::TxDeviationAudio, twipsRect(6960, 2400, 1455, 375));
    LabelTxDeviation[2] =
        makeLabelFor(FieldId::TxDeviationAnalogSub, twipsRect(5400, 3000, 3615, 255));
    TextTxDeviation[2] =
        makeFieldFor(FieldId::TxDeviationAnalogSub, twipsRect(6960, 2880, 1455, 375));
    LabelTxDeviation[3] =
        makeLabelFor(FieldId::TxDeviationDigitalSub, twipsRect(5400, 3480, 3735, 255));
    TextTxDeviation[3] =
        makeFieldFor(FieldId::TxDeviationDigitalSub, twipsRect(6960, 3360, 1455, 375));
    LabelTxDeviation[4] =
        makeLabelFor(FieldId::MaxAudioDeviation, twipsRect(5760, 3960, 3495, 255));
    TextTxDeviation[4] = makeFieldFor(FieldId::MaxAudioDeviation, twipsRect(6960, 3840, 1455, 375));

    CommandComPort =
        makeButton(this, QStringLiteral("端口选择(&P)"), twipsRect(7680, 360, 1215, 375));
    CommandWrite = makeButton(this, QStringLiteral("写入(&W)"), twipsRect(3360, 4440, 1215, 375));
    CommandRead = makeButton(this, QStringLiteral("读取(&R)"), twipsRect(5160, 4440, 1215, 375));

    // The form's size; Form_Load gives the grid its working size.
    MSHFlexGridTuneData = new FlexGrid(this);
    MSHFlexGridTuneData->setGeometry(twipsRect(480, 960, 8415, 855));

    // The grid's floating cell editor: borderless, hidden until a cell is opened. It edits
    // both rows.
    Text1 = makeFieldFor(FieldId::Sensitivity, twipsRect(0, 0, 1215, 270));
    controls_[static_cast<std::size_t>(FieldId::SensitivityNarrow)] = Text1;
    Text1->setFrame(false);
    Text1->setText(QStringLiteral("Text1"));
    Text1->setHidden(true);

    LabelRssi = makeLabelFor(FieldId::SquelchRssi, twipsRect(240, 2040, 4695, 375));
    TextRssi = makeFieldFor(FieldId::SquelchRssi, twipsRect(2520, 1920, 1455, 375));
    // Wider than the window: only its first 840 twips show, enough for the version.
    LabelVersion = makeLabel(this, QStringLiteral("Label1"), twipsRect(9000, 4680, 1335, 375));
    TextNoiseWidth = makeFieldFor(FieldId::NoiseWidth, twipsRect(2520, 2400, 1455, 375));
    LabelNoiseWidth = makeLabelFor(FieldId::NoiseWidth, twipsRect(720, 2520, 4095, 375));

    TextTest[0] = makeFieldFor(FieldId::RxAgc, twipsRect(360, 5400, 1335, 375));
    TextTest[1] = makeFieldFor(FieldId::SmallSignalRssi, twipsRect(2040, 5400, 1335, 375));
    Label1 = makeLabelFor(FieldId::RxAgc, twipsRect(360, 5160, 1095, 255));
    Label2 = makeLabelFor(FieldId::SmallSignalRssi, twipsRect(2040, 5160, 1575, 255));

    TextMicAgc[0] = makeFieldFor(FieldId::MicTargetGain, twipsRect(2520, 3240, 1455, 375));
    TextMicAgc[1] = makeFieldFor(FieldId::MicMaxGain, twipsRect(2520, 3720, 1455, 375));
    LabelTxDeviation[5] = makeLabelFor(FieldId::MicTargetGain, twipsRect(1440, 3360, 3255, 255));
    LabelTxDeviation[6] = makeLabelFor(FieldId::MicMaxGain, twipsRect(1440, 3840, 3255, 255));

    TextTest[2] = makeFieldFor(FieldId::PaValue, twipsRect(3720, 5400, 1335, 375));
    Label3 = makeLabelFor(FieldId::PaValue, twipsRect(3600, 5160, 855, 375),
                          Qt::AlignRight | Qt::AlignTop);
    TextTest[3] = makeFieldFor(FieldId::MicThr, twipsRect(5400, 5400, 1335, 375));
    Label4 = makeLabelFor(FieldId::MicThr, twipsRect(5280, 5160, 855, 375),
                          Qt::AlignRight | Qt::AlignTop);
    LabelIFPGA = makeLabel(this, QStringLiteral("AgcLevel(0-7)"), twipsRect(120, 4680, 1335, 375));
    LabelIFPGA->setHidden(true);
    CheckRxAgc = makeBoxFor(FieldId::RxAgcEnable, twipsRect(360, 4200, 1215, 255));
    CheckHighGain = makeBoxFor(FieldId::LnaHighGain, twipsRect(1680, 4200, 1575, 255));

    // Fields sit over the blank runs of their labels, so every control that is not a label
    // lies above the labels; the cell editor lies above the grid.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (qobject_cast<QLabel*>(child) == nullptr) {
            child->raise();
        }
    }
    Text1->raise();
    // What follows a caption's blank run keeps clear of the field over it, however the font
    // falls at the layout's scale.
    for (auto* label : findChildren<CaptionLabel*>(Qt::FindDirectChildrenOnly)) {
        QList<QWidget*> over;
        for (TextField* field : findChildren<TextField*>(Qt::FindDirectChildrenOnly)) {
            if (field != Text1 && field->geometry().intersects(label->geometry())) {
                over << field;
            }
        }
        label->keepClearOf(over);
    }
}

void FormMain::connectHandlers() {
    const auto wire = [this](TextField* field, auto keyPress, auto lostFocus) {
        field->KeyPress = [this, keyPress](std::int16_t& keyAscii) { (this->*keyPress)(keyAscii); };
        connect(field, &TextField::LostFocus, this, lostFocus);
    };
    wire(TextFreqLow, &FormMain::TextFreqLow_KeyPress, &FormMain::TextFreqLow_LostFocus);
    wire(TextFreqHigh, &FormMain::TextFreqHigh_KeyPress, &FormMain::TextFreqHigh_LostFocus);
    wire(Text1, &FormMain::Text1_KeyPress, &FormMain::Text1_LostFocus);
    wire(TextRssi, &FormMain::TextRssi_KeyPress, &FormMain::TextRssi_LostFocus);
    wire(TextNoiseWidth, &FormMain::TextNoiseWidth_KeyPress, &FormMain::TextNoiseWidth_LostFocus);

    // Control arrays: one handler per event, given the member's index first.
    const auto wireArray = [this](auto& fields, auto keyPress, auto lostFocus) {
        for (int index = 0; index < static_cast<int>(fields.size()); ++index) {
            TextField* field = fields[static_cast<std::size_t>(index)];
            field->KeyPress = [this, keyPress, index](std::int16_t& keyAscii) {
                (this->*keyPress)(index, keyAscii);
            };
            connect(field, &TextField::LostFocus, this,
                    [this, lostFocus, index] { (this->*lostFocus)(index); });
        }
    };
    wireArray(TextTxDeviation, &FormMain::TextTxDeviation_KeyPress,
              &FormMain::TextTxDeviation_LostFocus);
    wireArray(TextMicAgc, &FormMain::TextMicAgc_KeyPress, &FormMain::TextMicAgc_LostFocus);
    wireArray(TextTest, &FormMain::TextTest_KeyPress, &FormMain::TextTest_LostFocus);

    connect(MSHFlexGridTuneData, &FlexGrid::Click, this, &FormMain::MSHFlexGridTuneData_Click);
    // Enter or F2 opens the editor on the current cell exactly as a click on it would.
    connect(MSHFlexGridTuneData, &FlexGrid::EditKey, this, &FormMain::MSHFlexGridTuneData_Click);
    // A value set by code raises the click handler too, as a click does.
    connect(CheckRxAgc, &QCheckBox::stateChanged, this, &FormMain::CheckRxAgc_Click);
    connect(CheckHighGain, &QCheckBox::stateChanged, this, &FormMain::CheckHighGain_Click);

    connect(CommandComPort, &QPushButton::clicked, this, &FormMain::CommandComPort_Click);
    connect(CommandWrite, &QPushButton::clicked, this, &FormMain::CommandWrite_Click);
    connect(CommandRead, &QPushButton::clicked, this, &FormMain::CommandRead_Click);
}

void FormMain::arrangeTabOrder() {
    // The order of the layout; labels take no focus and are left out.
    QWidget* const order[] = {
        TextFreqLow,        TextFreqHigh,       TextTxDeviation[0],  TextTxDeviation[1],
        TextTxDeviation[2], TextTxDeviation[3], TextTxDeviation[4],  CommandComPort,
        CommandWrite,       CommandRead,        MSHFlexGridTuneData, Text1,
        TextRssi,           TextNoiseWidth,     TextTest[0],         TextTest[1],
        TextMicAgc[0],      TextMicAgc[1],      TextTest[2],         TextTest[3],
        CheckRxAgc,         CheckHighGain,
    };
    for (std::size_t i = 1; i < std::size(order); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
}

void FormMain::Form_Load() {
    ComPortNumber = 1;
    LabelVersion->setText(QStringLiteral("%1.%2.%3")
                              .arg(version::kMajor)
                              .arg(version::kMinor)
                              .arg(version::kRevision));

    FlexGrid& grid = *MSHFlexGridTuneData;
    grid.setHeight(875);
    grid.setWidth(8950);
    grid.setColAlignment(4);
    grid.setFixedAlignment(4);
    grid.setColWidth(0, 970);
    for (CurCol = 1; CurCol <= layout::kFrequencyPoints; ++CurCol) {
        grid.setColWidth(CurCol, 500);
    }
    grid.setTextMatrix(0, 0, QStringLiteral("频率"));
    for (int row = 1; row <= 2; ++row) {
        grid.setTextMatrix(row, 0, captionOf(layout::gridRowField(row).id));
    }

    InitTuneData();
    AnalyseBandData();
    AnalyseTuneData();
}

void FormMain::InitTuneData() { writeFactoryDefaults(RadioData); }

void FormMain::CommandRead_Click() {
    if (commandRunning_) {
        return;  // one command at a time
    }
    const CommandGuard guard(*this, commandRunning_);
    ReadMode = true;
    bool succeeded = false;
    {
        FormProcess form(this);
        form.exec();
        succeeded = form.succeeded();
    }
    if (!succeeded) {
        return;  // the transfer window has told the technician what went wrong
    }
    // The old values stay on screen until the technician has seen the message.
    MsgBox(this, QStringLiteral("读取成功"), MsgButtons::Ok, MsgIcon::None);
    AnalyseBandData();
    AnalyseTuneData();
}

void FormMain::CommandWrite_Click() {
    if (commandRunning_) {
        return;
    }
    const CommandGuard guard(*this, commandRunning_);
    // ReadMode is false here: only Read sets it and the transfer window clears it.
    bool succeeded = false;
    {
        FormProcess form(this);
        form.exec();
        succeeded = form.succeeded();
    }
    if (succeeded) {
        MsgBox(this, QStringLiteral("写入成功"), MsgButtons::Ok, MsgIcon::None);
    }
}

void FormMain::CommandComPort_Click() {
    if (commandRunning_) {
        return;
    }
    const CommandGuard guard(*this, commandRunning_);
    FormComPort dialog(this);
    dialog.exec();
}

}  // namespace tavrel
