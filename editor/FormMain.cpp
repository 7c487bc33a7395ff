#include "FormMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <vector>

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

// Building the main window from its layout table, start-up and the three commands.
namespace tavrel {

namespace {

constexpr int kFontPointSize = 9;

QRect placeOf(const form::Row& row) {
    return twipsRect(row.place.left, row.place.top, row.place.width, row.place.height);
}

QString captionOf(fields::FieldId id) {
    return QString::fromStdString(fields::caption(fields::field(id)));
}

/** What a control shows as its caption or text: its field's caption, or its row's text. */
QString textOf(const form::Row& row) {
    if (!row.field || row.kind == form::Kind::CellEditor) {
        return QString::fromUtf8(row.text.data(), static_cast<qsizetype>(row.text.size()));
    }
    QString caption = captionOf(*row.field);
    if (row.thenCaption) {
        caption += captionOf(*row.thenCaption);
    }
    return caption;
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
        setLayoutScale(fittingLayoutScale(
            QSize(twips(form::kClientWidthTwips), twips(form::kClientHeightTwips)),
            expectedFrameMargins(*this), shown->availableGeometry()));
    }
    QFont face(QStringLiteral("SimSun"));
    face.setPointSizeF(layoutPoints(kFontPointSize));
    setFont(face);
    setFixedSize(twips(form::kClientWidthTwips), twips(form::kClientHeightTwips));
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

QWidget* FormMain::makeControl(const form::Row& row) {
    const QRect place = placeOf(row);
    // A field's controls are hidden where the field is kept only for the bytes it stands for.
    const bool hidden = row.hidden || (row.field && !fields::field(*row.field).inWindow);
    const auto showOrHide = [&row, hidden](QWidget* control) {
        if (row.field || row.hidden) {
            control->setHidden(hidden);
        }
    };
    switch (row.kind) {
        case form::Kind::Label: {
            auto* label = new CaptionLabel(textOf(row), this);
            label->setAlignment((row.alignRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
            label->setGeometry(place);
            showOrHide(label);
            return label;
        }
        case form::Kind::Field:
        case form::Kind::CellEditor: {
            const fields::Field& shown = fields::field(*row.field);
            auto* field = new TextField(this);
            field->setGeometry(place);
            if (shown.maxLength > 0) {
                field->setMaxLength(shown.maxLength);
            }
            if (row.kind == form::Kind::Field) {
                showOrHide(field);
                controls_[static_cast<std::size_t>(shown.id)] = field;
                return field;
            }
            // Borderless and hidden until a cell is opened; it edits every grid row.
            field->setFrame(false);
            field->setText(textOf(row));
            field->setHidden(true);
            for (const fields::Field& f : fields::kFields) {
                if (fields::isGridRow(f)) {
                    controls_[static_cast<std::size_t>(f.id)] = field;
                }
            }
            return field;
        }
        case form::Kind::CheckBox: {
            auto* box = new QCheckBox(textOf(row), this);
            box->setGeometry(place);
            showOrHide(box);
            boxes_[static_cast<std::size_t>(*row.field)] = box;
            return box;
        }
        case form::Kind::Button:
            return makeButton(this, textOf(row), place);
        case form::Kind::Grid: {
            auto* grid = new FlexGrid(this);
            grid->setGeometry(place);
            return grid;
        }
    }
    return nullptr;  // not reached: every kind is made above
}

const form::Row& FormMain::rowOf(const QWidget& control) const {
    for (std::size_t i = 0; i < built_.size(); ++i) {
        if (built_[i] == &control) {
            return form::kRows[i];
        }
    }
    // Not reached: every control of the window is built from its row.
    return form::kRows[form::rowIndex("Text1")];
}

TextField* FormMain::controlOf(fields::FieldId id) const {
    return controls_[static_cast<std::size_t>(id)];
}

QCheckBox* FormMain::boxOf(fields::FieldId id) const {
    return boxes_[static_cast<std::size_t>(id)];
}

void FormMain::createControls() {
    for (std::size_t i = 0; i < form::kRows.size(); ++i) {
        const form::Row& row = form::kRows[i];
        built_[i] = makeControl(row);
        // Known by the name the layout gives it, as the form's own controls were.
        built_[i]->setObjectName(
            QString::fromUtf8(row.name.data(), static_cast<qsizetype>(row.name.size())));
    }
    using form::rowIndex;
    LabelBand = built<QLabel>(rowIndex("LabelBand"));
    TextFreqLow = built<TextField>(rowIndex("TextFreqLow"));
    TextFreqHigh = built<TextField>(rowIndex("TextFreqHigh"));
    LabelTxDeviation = {
        built<QLabel>(rowIndex("LabelTxDeviation(0)")),
        built<QLabel>(rowIndex("LabelTxDeviation(1)")),
        built<QLabel>(rowIndex("LabelTxDeviation(2)")),
        built<QLabel>(rowIndex("LabelTxDeviation(3)")),
        built<QLabel>(rowIndex("LabelTxDeviation(4)")),
        built<QLabel>(rowIndex("LabelTxDeviation(5)")),
        built<QLabel>(rowIndex("LabelTxDeviation(6)")),
    };
    TextTxDeviation = {
        built<TextField>(rowIndex("TextTxDeviation(0)")),
        built<TextField>(rowIndex("TextTxDeviation(1)")),
        built<TextField>(rowIndex("TextTxDeviation(2)")),
        built<TextField>(rowIndex("TextTxDeviation(3)")),
        built<TextField>(rowIndex("TextTxDeviation(4)")),
    };
    CommandComPort = built<QPushButton>(rowIndex("CommandComPort"));
    CommandWrite = built<QPushButton>(rowIndex("CommandWrite"));
    CommandRead = built<QPushButton>(rowIndex("CommandRead"));
    MSHFlexGridTuneData = built<FlexGrid>(rowIndex("MSHFlexGridTuneData"));
    Text1 = built<TextField>(rowIndex("Text1"));
    LabelRssi = built<QLabel>(rowIndex("LabelRssi"));
    TextRssi = built<TextField>(rowIndex("TextRssi"));
    LabelVersion = built<QLabel>(rowIndex("LabelVersion"));
    TextNoiseWidth = built<TextField>(rowIndex("TextNoiseWidth"));
    LabelNoiseWidth = built<QLabel>(rowIndex("LabelNoiseWidth"));
    TextTest = {
        built<TextField>(rowIndex("TextTest(0)")),
        built<TextField>(rowIndex("TextTest(1)")),
        built<TextField>(rowIndex("TextTest(2)")),
        built<TextField>(rowIndex("TextTest(3)")),
    };
    Label1 = built<QLabel>(rowIndex("Label1"));
    Label2 = built<QLabel>(rowIndex("Label2"));
    TextMicAgc = {
        built<TextField>(rowIndex("TextMicAgc(0)")),
        built<TextField>(rowIndex("TextMicAgc(1)")),
    };
    Label3 = built<QLabel>(rowIndex("Label3"));
    Label4 = built<QLabel>(rowIndex("Label4"));
    LabelIFPGA = built<QLabel>(rowIndex("LabelIFPGA"));
    CheckRxAgc = built<QCheckBox>(rowIndex("CheckRxAgc"));
    CheckHighGain = built<QCheckBox>(rowIndex("CheckHighGain"));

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

    // A field the form does not name has no handlers of its own: its control takes the steps
    // every field shares, as the named ones do through theirs.
    const std::array<const QWidget*, 2> namedBoxes{CheckRxAgc, CheckHighGain};
    for (std::size_t i = 0; i < form::kRows.size(); ++i) {
        if (auto* field = built<TextField>(i);
            field != nullptr && field != Text1 && !field->KeyPress) {
            field->KeyPress = [this, field](std::int16_t& keyAscii) {
                fieldKeyPress(*field, keyAscii);
            };
            connect(field, &TextField::LostFocus, this, [this, field] { fieldLostFocus(*field); });
        }
        if (auto* box = built<QCheckBox>(i);
            box != nullptr &&
            std::find(namedBoxes.begin(), namedBoxes.end(), box) == namedBoxes.end()) {
            connect(box, &QCheckBox::stateChanged, this, [this, box] { boxClick(*box); });
        }
    }
}

void FormMain::arrangeTabOrder() {
    // The order of the layout table; labels take no focus and have no place in it.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < form::kRows.size(); ++i) {
        if (form::kRows[i].tab != form::kNoTab) {
            order.push_back(i);
        }
    }
    std::sort(order.begin(), order.end(),
              [](std::size_t a, std::size_t b) { return form::kRows[a].tab < form::kRows[b].tab; });
    for (std::size_t i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(built_[order[i - 1]], built_[order[i]]);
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
        form.setEventSink(eventSink_);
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
        form.setEventSink(eventSink_);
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
