/*
 * Checks the main window after start-up, its display refresh, its focus order and commands, and
 * the grid's cell operations. Tests on the MainWindow fixture start with a new form and a reset
 * RadioData, the global image behind the display. Refresh tests write bytes into RadioData, call
 * AnalyseBandData and AnalyseTuneData, and read the fields and cells back; the first fills the
 * band fields whose text the second uses for the grid's axis, so their order counts. Command tests
 * press the real buttons with a ModalAnswerer in place, because the windows a command opens are
 * modal.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <memory>
#include <vector>

#include "CaseNames.h"
#include "ChineseFonts.h"
#include "Eventually.h"
#include "FlexGrid.h"
#include "FormComPort.h"
#include "FormMain.h"
#include "MainWindowFixture.h"
#include "ModalAnswerer.h"
#include "Module1.h"
#include "PortMapping.h"
#include "TransferGlobals.h"
#include "TuneBlockBytes.h"
#include "TuneImage.h"
#include "TuneLayout.h"
#include "Twips.h"
#include "WindowIcon.h"

namespace tavrel {
namespace {

using test::MainWindow;

// Gives the visible text of a label, button, check box or line edit, and an empty string for
// anything else, such as the grid. Besides the layout check, it names the control in failure
// messages.
QString controlText(const QWidget* control) {
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        return label->text();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
        return button->text();
    }
    if (const auto* field = qobject_cast<const QLineEdit*>(control)) {
        return field->text();
    }
    return {};
}

// One expected control. The control is reached through a function rather than a pointer because
// the table is built once, while each test has a form of its own.
struct ControlRow {
    const char* name;
    QWidget* (*control)(FormMain&);
    QRect twips;       // left, top, width, height
    const char* text;  // caption, or a field's text after start-up; nullptr: none
    bool visible;
};

// A lambda without captures converts to the plain function pointer that ControlRow holds, and its
// return type turns the member's own class into QWidget*. The argument may carry an index, as in
// TextTest[0].
#define CONTROL(member) [](FormMain& f) -> QWidget* { return f.member; }

// The window's layout after start-up, control by control, with the factory defaults shown.
const ControlRow kLayout[] = {
    {"LabelBand",
     CONTROL(LabelBand),
     {480, 480, 4815, 255},
     "频率范围:              (MHz) —               (MHz)",
     true},
    {"TextFreqLow", CONTROL(TextFreqLow), {1320, 360, 1215, 375}, "400", true},
    {"TextFreqHigh", CONTROL(TextFreqHigh), {3360, 360, 1215, 375}, "480", true},
    {"LabelTxDeviation(0)",
     CONTROL(LabelTxDeviation[0]),
     {5880, 2040, 3255, 255},
     "发射总频偏:                  (0~63)",
     true},
    {"TextTxDeviation(0)", CONTROL(TextTxDeviation[0]), {6960, 1920, 1455, 375}, "8", true},
    {"LabelTxDeviation(1)",
     CONTROL(LabelTxDeviation[1]),
     {5760, 2520, 3495, 255},
     "发射音频频偏:                 (0~15)",
     true},
    {"TextTxDeviation(1)", CONTROL(TextTxDeviation[1]), {6960, 2400, 1455, 375}, "10", true},
    {"LabelTxDeviation(2)",
     CONTROL(LabelTxDeviation[2]),
     {5400, 3000, 3615, 255},
     "发射模拟亚音频偏:                 (0~15)",
     true},
    {"TextTxDeviation(2)", CONTROL(TextTxDeviation[2]), {6960, 2880, 1455, 375}, "8", true},
    {"LabelTxDeviation(3)",
     CONTROL(LabelTxDeviation[3]),
     {5400, 3480, 3735, 255},
     "发射数字亚音频偏:                 (0~15)",
     true},
    {"TextTxDeviation(3)", CONTROL(TextTxDeviation[3]), {6960, 3360, 1455, 375}, "4", true},
    {"LabelTxDeviation(4)",
     CONTROL(LabelTxDeviation[4]),
     {5760, 3960, 3495, 255},
     "音频最大频偏:                 (0~8191)",
     true},
    {"TextTxDeviation(4)", CONTROL(TextTxDeviation[4]), {6960, 3840, 1455, 375}, "2208", true},
    {"CommandComPort", CONTROL(CommandComPort), {7680, 360, 1215, 375}, "端口选择(&P)", true},
    {"CommandWrite", CONTROL(CommandWrite), {3360, 4440, 1215, 375}, "写入(&W)", true},
    {"CommandRead", CONTROL(CommandRead), {5160, 4440, 1215, 375}, "读取(&R)", true},
    // The grid gets its working size at load.
    {"MSHFlexGridTuneData", CONTROL(MSHFlexGridTuneData), {480, 960, 8950, 875}, nullptr, true},
    {"Text1", CONTROL(Text1), {0, 0, 1215, 270}, "Text1", false},
    {"LabelRssi",
     CONTROL(LabelRssi),
     {240, 2040, 4695, 375},
     "信号强度大于该值开启静噪:                  (0~127)",
     true},
    {"TextRssi", CONTROL(TextRssi), {2520, 1920, 1455, 375}, "37", true},
    {"LabelVersion", CONTROL(LabelVersion), {9000, 4680, 1335, 375}, "1.0.4", true},
    {"TextNoiseWidth", CONTROL(TextNoiseWidth), {2520, 2400, 1455, 375}, "50", true},
    {"LabelNoiseWidth",
     CONTROL(LabelNoiseWidth),
     {720, 2520, 4095, 375},
     "SQ上线下线比判差值:                  (0~255)",
     true},
    {"TextTest(0)", CONTROL(TextTest[0]), {360, 5400, 1335, 375}, "0", true},
    {"TextTest(1)", CONTROL(TextTest[1]), {2040, 5400, 1335, 375}, "0", true},
    {"Label1", CONTROL(Label1), {360, 5160, 1095, 255}, "RxAGC(0~127)", true},
    {"Label2", CONTROL(Label2), {2040, 5160, 1575, 255}, "小信号RSSI(0~127)", true},
    {"TextMicAgc(0)", CONTROL(TextMicAgc[0]), {2520, 3240, 1455, 375}, "2", true},
    {"TextMicAgc(1)", CONTROL(TextMicAgc[1]), {2520, 3720, 1455, 375}, "43", true},
    {"LabelTxDeviation(5)",
     CONTROL(LabelTxDeviation[5]),
     {1440, 3360, 3255, 255},
     "Mic目标增益:                  (0~7)",
     true},
    {"LabelTxDeviation(6)",
     CONTROL(LabelTxDeviation[6]),
     {1440, 3840, 3255, 255},
     "Mic最大增益:                  (0~63)",
     true},
    {"TextTest(2)", CONTROL(TextTest[2]), {3720, 5400, 1335, 375}, "0", false},
    {"Label3", CONTROL(Label3), {3600, 5160, 855, 375}, "PA Value", false},
    {"TextTest(3)", CONTROL(TextTest[3]), {5400, 5400, 1335, 375}, "0", false},
    {"Label4", CONTROL(Label4), {5280, 5160, 855, 375}, "Mic Thr", false},
    {"LabelIFPGA", CONTROL(LabelIFPGA), {120, 4680, 1335, 375}, "AgcLevel(0-7)", false},
    {"CheckRxAgc", CONTROL(CheckRxAgc), {360, 4200, 1215, 255}, "RxAgc使能", false},
    {"CheckHighGain", CONTROL(CheckHighGain), {1680, 4200, 1575, 255}, "RF LNA高增益", false},
};

#undef CONTROL

// Equal minimum and maximum sizes are what keep the window from being resized, so all three sizes
// have to agree.
TEST_F(MainWindow, IsAFixedCentredWindowCalledTavrel) {
    showActive();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Tavrel"));
    EXPECT_EQ(form->size(), QSize(656, 399));
    EXPECT_EQ(form->minimumSize(), QSize(656, 399));
    EXPECT_EQ(form->maximumSize(), QSize(656, 399));
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(form->windowIcon().isNull());
    // Icons have no comparison of their own, so the images they render are compared at three
    // sizes.
    for (const int size : {16, 32, 64}) {
        EXPECT_EQ(form->windowIcon().pixmap(size).toImage(),
                  tavrelWindowIcon().pixmap(size).toImage())
            << size;
    }

    // The frame's centre is used, not the client area's, so the title bar counts. Two pixels of
    // slack cover the rounding of halves in both rectangles.
    const QRect screen = form->screen()->availableGeometry();
    const QPoint offset = form->frameGeometry().center() - screen.center();
    EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();
}

// The program sets the icon for the whole application, and the window shows that one.
TEST(MainWindowIcon, IsTheApplicationsIconWhenTheProgramSetOne) {
    // The icon has to be set before the form is constructed, as it is when the program starts.
    QApplication::setWindowIcon(tavrelWindowIcon());
    const FormMain form;
    for (const int size : {16, 32, 64}) {
        EXPECT_EQ(form.windowIcon().pixmap(size).toImage(),
                  tavrelWindowIcon().pixmap(size).toImage())
            << size;
    }
    // The application object outlives this test, so its icon is cleared again; otherwise later
    // forms would be built with an application icon already set.
    QApplication::setWindowIcon(QIcon());
}

// Geometry is compared in pixels after the same twips conversion the layout uses. At 15 twips to
// the pixel, TextFreqLow's left of 1320 is pixel 88 and its width of 1215 is 81.
TEST_F(MainWindow, EveryControlStartsAtItsPlaceWithItsTextAndVisibility) {
    showActive();
    for (const ControlRow& row : kLayout) {
        SCOPED_TRACE(row.name);
        QWidget* control = row.control(*form);
        ASSERT_NE(control, nullptr);
        // geometry() is relative to the parent, so the comparison below holds only for direct
        // children of the form.
        EXPECT_EQ(control->parentWidget(), form.get());
        EXPECT_EQ(control->geometry(),
                  twipsRect(row.twips.x(), row.twips.y(), row.twips.width(), row.twips.height()));
        // A null text means nothing to compare, as for the grid; an empty string would demand an
        // empty control.
        if (row.text != nullptr) {
            EXPECT_EQ(controlText(control), QString::fromUtf8(row.text));
        }
        EXPECT_EQ(control->isVisible(), row.visible);
    }
}

// The length limits of 1 and 2 also shape what a refresh can show: a longer number set into such a
// field is cut to its first digits.
TEST_F(MainWindow, ControlSettingsOfTheLayout) {
    EXPECT_EQ(form->TextMicAgc[0]->maxLength(), 1);
    EXPECT_EQ(form->TextMicAgc[1]->maxLength(), 2);
    EXPECT_FALSE(form->Text1->hasFrame());
    EXPECT_TRUE(form->TextRssi->hasFrame());
    EXPECT_TRUE(form->Label3->alignment().testFlag(Qt::AlignRight));
    EXPECT_TRUE(form->Label4->alignment().testFlag(Qt::AlignRight));
    EXPECT_FALSE(form->CheckRxAgc->isChecked());
    EXPECT_FALSE(form->CheckHighGain->isChecked());
    EXPECT_FALSE(form->EnterPressed);
    EXPECT_FALSE(form->Refreshing);
    // Labels never take the focus.
    for (QLabel* label : form->findChildren<QLabel*>()) {
        EXPECT_EQ(label->focusPolicy(), Qt::NoFocus) << label->text().toStdString();
    }
}

// Labels are wide enough to run beneath their fields: LabelRssi spans 240 to 4935 twips, and
// TextRssi sits inside that from 2520 to 3975. With the stacking order reversed, the label would
// cover the field and take its clicks.
TEST_F(MainWindow, FieldsLieAboveTheirLabelsAndTheCellEditorAboveTheGrid) {
    showActive();
    for (QWidget* control : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Hidden controls are skipped because childAt finds only visible ones, and labels because
        // a field may rightly cover their centre.
        if (qobject_cast<QLabel*>(control) != nullptr || !control->isVisible()) {
            continue;
        }
        QWidget* top = form->childAt(control->geometry().center());
        // childAt returns the innermost widget, for the grid its viewport, so the walk climbs to
        // the direct child of the form. It stops on null when nothing lies at that point.
        while (top != nullptr && top->parentWidget() != form.get()) {
            top = top->parentWidget();
        }
        EXPECT_EQ(top, control) << controlText(control).toStdString();
    }
    // The editor is hidden after start-up, so it is placed over a cell by hand and shown. Were it
    // below the grid, opening it would leave the cell looking unchanged.
    form->Text1->setGeometry(QRect(grid().geometry().topLeft() + QPoint(70, 20), QSize(32, 17)));
    form->Text1->show();
    QWidget* top = form->childAt(form->Text1->geometry().center());
    EXPECT_TRUE(top == form->Text1 || form->Text1->isAncestorOf(top));
    form->Text1->hide();
}

// Hidden controls such as Text1 and the check boxes are in this list too: the chain holds them
// whether or not they can be reached at the moment.
TEST_F(MainWindow, TabOrderFollowsTheLayout) {
    const std::vector<QWidget*> expected{
        form->TextFreqLow,        form->TextFreqHigh,        form->TextTxDeviation[0],
        form->TextTxDeviation[1], form->TextTxDeviation[2],  form->TextTxDeviation[3],
        form->TextTxDeviation[4], form->CommandComPort,      form->CommandWrite,
        form->CommandRead,        form->MSHFlexGridTuneData, form->Text1,
        form->TextRssi,           form->TextNoiseWidth,      form->TextTest[0],
        form->TextTest[1],        form->TextMicAgc[0],       form->TextMicAgc[1],
        form->TextTest[2],        form->TextTest[3],         form->CheckRxAgc,
        form->CheckHighGain,
    };
    std::vector<QWidget*> chain;
    QWidget* widget = form->TextFreqLow;
    do {
        if ((widget->focusPolicy() & Qt::TabFocus) != 0 && widget->parentWidget() == form.get()) {
            chain.push_back(widget);
        }
        // The chain closes on itself, so reaching the first field again ends the walk; the count
        // of 100 bounds it if that never happens.
        widget = widget->nextInFocusChain();
    } while (widget != form->TextFreqLow && chain.size() < 100);
    EXPECT_EQ(chain, expected);
}

// Hidden tab stops are passed over: from the grid Tab goes to TextRssi past Text1, and from the
// second mic field past four hidden controls to the low limit. The grid must give Tab up rather
// than use it to move between cells.
TEST_F(MainWindow, TabWalksTheVisibleControlsAndComesBackToTheLowLimit) {
    showActive();
    ASSERT_EQ(QApplication::focusWidget(), form->TextFreqLow);
    const std::vector<QWidget*> expected{
        form->TextFreqHigh,        form->TextTxDeviation[0], form->TextTxDeviation[1],
        form->TextTxDeviation[2],  form->TextTxDeviation[3], form->TextTxDeviation[4],
        form->CommandComPort,      form->CommandWrite,       form->CommandRead,
        form->MSHFlexGridTuneData, form->TextRssi,           form->TextNoiseWidth,
        form->TextTest[0],         form->TextTest[1],        form->TextMicAgc[0],
        form->TextMicAgc[1],       form->TextFreqLow,
    };
    for (QWidget* next : expected) {
        // Each key goes to whatever holds the focus now, so one wrong step also upsets the steps
        // after it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << controlText(next).toStdString();
    }
}

TEST_F(MainWindow, StartsWithTheFocusInTheLowLimitAndPortOne) {
    showActive();
    EXPECT_EQ(QApplication::focusWidget(), form->TextFreqLow);
    // The fixture sets the number to 7 before it builds the form, so 1 here can only come from the
    // form's start-up.
    EXPECT_EQ(ComPortNumber, 1);
}

// The axis starts at the lower limit and rises by 5 a column: column 1 is 400 and column 16 is 400
// + 5 * 15 = 475, still below the upper limit of 480, so all sixteen columns are white.
TEST_F(MainWindow, GridStartsWithHeadersAxisAndFactorySensitivities) {
    FlexGrid& g = grid();
    EXPECT_EQ(g.rowCount(), 3);
    EXPECT_EQ(g.columnCount(), 17);
    EXPECT_EQ(g.TextMatrix(0, 0), QStringLiteral("频率"));
    EXPECT_EQ(g.TextMatrix(1, 0), QStringLiteral("灵敏度"));
    EXPECT_EQ(g.TextMatrix(2, 0), QStringLiteral("灵敏度(窄)"));
    for (int col = 1; col <= 16; ++col) {
        EXPECT_EQ(g.TextMatrix(0, col), QString::number(400 + 5 * (col - 1)));
        EXPECT_EQ(g.TextMatrix(1, col), QStringLiteral("35"));
        EXPECT_EQ(g.TextMatrix(2, col), QStringLiteral("35"));
    }
    // The refresh leaves the current cell on row 2, column 1 and its counter past the end.
    EXPECT_EQ(g.Row(), 2);
    // Row and Col have to be read before whiteColumns() is called, because that reads colours by
    // moving the current cell.
    EXPECT_EQ(g.Col(), 1);
    EXPECT_EQ(CurCol, 17);
    // With equal colours a greyed cell could not be told from a white one, and the check below
    // would prove nothing.
    EXPECT_NE(systemColorWindow(g), systemColorAppWorkspace(g));
    EXPECT_EQ(whiteColumns(), columns(1, 16));

    // Widths are set in twips and rounded to whole pixels: 970 / 15 gives 65 and 500 / 15 gives
    // 33.
    EXPECT_EQ(g.columnWidth(0), twips(970));
    for (int col = 1; col <= 16; ++col) {
        EXPECT_EQ(g.columnWidth(col), twips(500));
    }
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 17; ++col) {
            EXPECT_EQ(g.item(row, col)->textAlignment(), Qt::AlignCenter) << row << "," << col;
        }
    }
}

// QFontInfo reports the font really in use, while font() only repeats what was asked for. On a
// machine without the first choice the two differ, so any of the listed families will do.
TEST_F(MainWindow, GridFontHasChineseGlyphs) {
    const QString family = QFontInfo(grid().font()).family();
    const QStringList chinese{"SimSun",
                              "宋体",
                              "AR PL UMing CN",
                              "AR PL SungtiL GB",
                              "Noto Serif CJK SC",
                              "WenQuanYi Micro Hei",
                              "Noto Sans CJK SC",
                              "Droid Sans Fallback"};
    EXPECT_TRUE(chinese.contains(family)) << family.toStdString();
    EXPECT_EQ(grid().font().pointSize(), 9);
}

// Compares the whole image, so a stray byte written during start-up fails here even if no control
// shows it. Everything not listed must still be as a new TuneImage has it.
TEST_F(MainWindow, StartUpLeavesTheFactoryImage) {
    TuneImage expected;
    for (int point = 0; point < 16; ++point) {
        expected.set(layout::kSensitivity + point, 35);
        expected.set(layout::kSensitivityNarrow + point, 35);
    }
    // Some pairs belong together, high byte first: 0x08 and 0xA0 at 0x0714 make 2208, the maximum
    // audio deviation shown at start. The 5 at 0x0718 appears as 2, because that gain is shown as
    // 7 minus the byte.
    const int defaults[][2] = {{0x0710, 8},    {0x0711, 10},   {0x0712, 8},    {0x0713, 4},
                               {0x0714, 8},    {0x0715, 0xA0}, {0x0716, 37},   {0x0717, 50},
                               {0x0718, 5},    {0x0719, 43},   {0x07F0, 0x40}, {0x07F1, 0},
                               {0x07F2, 0x48}, {0x07F3, 0}};
    for (const auto& [address, value] : defaults) {
        expected.set(address, static_cast<std::uint8_t>(value));
    }
    EXPECT_EQ(RadioData, expected);
}

// ---- The display refresh ----

struct BandCase {
    // A limit is read digit by digit from the first three half-bytes, and the fourth is ignored:
    // 0x43, 0x5F gives 4, 3, 5, so 435. A half-byte above 9 is not refused but carries over: 0x1A,
    // 0x00 gives 100 + 10 * 10 + 0 = 200.
    std::uint8_t low[2];
    std::uint8_t high[2];
    const char* lowText;
    const char* highText;
    int whiteFrom;  // white columns whiteFrom..whiteTo; none when whiteTo < whiteFrom
    int whiteTo;
};

// Combines the fixture with a parameter, so each band gets a new form and a reset image.
class BandRefresh : public MainWindow, public ::testing::WithParamInterface<BandCase> {};

// Column n stands for the lower limit plus 5 * (n - 1) and is white only while that is strictly
// below the upper limit. The refresh must only read: the image is compared with a copy taken
// before it.
TEST_P(BandRefresh, ShowsTheStoredLimitsAndGreysPointsFromTheUpperLimitOn) {
    const BandCase& c = GetParam();
    RadioData.set(layout::kBandLow, c.low[0]);
    RadioData.set(layout::kBandLow + 1, c.low[1]);
    RadioData.set(layout::kBandHigh, c.high[0]);
    RadioData.set(layout::kBandHigh + 1, c.high[1]);
    const TuneImage before = RadioData;
    refresh();
    EXPECT_EQ(form->TextFreqLow->text(), QString::fromUtf8(c.lowText));
    EXPECT_EQ(form->TextFreqHigh->text(), QString::fromUtf8(c.highText));
    const int low = QString::fromUtf8(c.lowText).toInt();
    EXPECT_EQ(grid().TextMatrix(0, 1), QString::fromUtf8(c.lowText));
    for (int col = 2; col <= 16; ++col) {
        EXPECT_EQ(grid().TextMatrix(0, col), QString::number(low + 5 * (col - 1)));
    }
    EXPECT_EQ(whiteColumns(), columns(c.whiteFrom, c.whiteTo));
    EXPECT_EQ(RadioData, before);
}

// With 400 to 450, column 10 is 445 and white, while column 11 is 450 itself and grey. A 1 to 0
// range means no white column, as when the limits are equal or reversed. 0xFF, 0xFF reads as 1500
// + 150 + 15 = 1665.
INSTANTIATE_TEST_SUITE_P(
    Bands, BandRefresh,
    ::testing::Values(BandCase{{0x40, 0x00}, {0x48, 0x00}, "400", "480", 1, 16},
                      BandCase{{0x40, 0x00}, {0x45, 0x00}, "400", "450", 1, 10},
                      BandCase{{0x40, 0x00}, {0x40, 0x10}, "400", "401", 1, 1},
                      BandCase{{0x40, 0x00}, {0x47, 0x50}, "400", "475", 1, 15},
                      BandCase{{0x48, 0x00}, {0x40, 0x00}, "480", "400", 1, 0},
                      BandCase{{0x48, 0x00}, {0x48, 0x00}, "480", "480", 1, 0},
                      BandCase{{0x43, 0x5F}, {0x48, 0x00}, "435", "480", 1, 9},
                      BandCase{{0x1A, 0x00}, {0x20, 0x50}, "200", "205", 1, 1},
                      BandCase{{0xFF, 0xFF}, {0x40, 0x00}, "1665", "400", 1, 0},
                      BandCase{{0x40, 0x00}, {0xFF, 0xFF}, "400", "1665", 1, 16}),
    tavrel::test::namedBy([](const BandCase& c) {
        // The two texts make the test name, so every band needs a different pair of limits:
        // googletest requires unique names.
        return std::string(c.lowText) + "_" + c.highText;
    }));

// AnalyseTuneData is called alone, because AnalyseBandData would first replace the typed text with
// the stored limit. Column 1 copies the text with its leading zero, while the others count from
// its value: 45 + 5 * 15 = 120 in column 16.
TEST_F(MainWindow, AxisStartsWithTheLowFieldTextAsTyped) {
    form->TextFreqLow->setText(QStringLiteral("045"));
    form->AnalyseTuneData();
    EXPECT_EQ(grid().TextMatrix(0, 1), QStringLiteral("045"));
    for (int col = 2; col <= 16; ++col) {
        EXPECT_EQ(grid().TextMatrix(0, col), QString::number(45 + 5 * (col - 1)));
    }
    EXPECT_EQ(grid().TextMatrix(0, 16), QStringLiteral("120"));
    EXPECT_EQ(whiteColumns(), columns(1, 16));
}

// The texts go straight into the fields, not through the image, which can hold only numbers. An
// empty white range is again written as 1 to 0.
struct PastedCase {
    const char* low;
    const char* high;
    const char* secondPoint;  // row 0, column 2
    int whiteFrom;
    int whiteTo;
};

// Gives each pair of pasted texts a form of its own, so no text left by one case reaches the next.
class PastedBandText : public MainWindow, public ::testing::WithParamInterface<PastedCase> {};

// Only pasting puts such texts into the band fields; a point that cannot be compared with the
// upper limit is greyed, and nothing fails.
TEST_P(PastedBandText, RefreshCopesAndGreysWhatCannotBeCompared) {
    const PastedCase& c = GetParam();
    form->TextFreqLow->setText(QString::fromUtf8(c.low));
    form->TextFreqHigh->setText(QString::fromUtf8(c.high));
    form->AnalyseTuneData();
    // The flag must be cleared even after text that is no number; left set, it would keep the
    // check box handlers from writing to the image.
    EXPECT_FALSE(form->Refreshing);
    EXPECT_EQ(grid().TextMatrix(0, 1), QString::fromUtf8(c.low));
    EXPECT_EQ(grid().TextMatrix(0, 2), QString::fromUtf8(c.secondPoint));
    EXPECT_EQ(whiteColumns(), columns(c.whiteFrom, c.whiteTo));
    for (int col = 1; col <= 16; ++col) {
        // The rule behind the colours is asked directly as well, so the grey cells and
        // pointBelowUpperLimit cannot drift apart.
        EXPECT_EQ(form->pointBelowUpperLimit(col), col >= c.whiteFrom && col <= c.whiteTo);
    }
}

// Column 1 is compared as text and the rest as numbers, so "abc" greys only column 1 while column
// 2 counts on from 0 to 5. "4 0" counts as 4, giving 9; "-5" counts as 0; "99999" is held to
// 32767, giving 32772, above the limit. An upper limit that is no plain number, or is as large as
// 99999, leaves no column white.
INSTANTIATE_TEST_SUITE_P(
    Pasted, PastedBandText,
    ::testing::Values(PastedCase{"abc", "480", "5", 2, 16}, PastedCase{"", "480", "5", 2, 16},
                      PastedCase{"4 0", "480", "9", 2, 16}, PastedCase{"-5", "480", "5", 2, 16},
                      PastedCase{"99999", "480", "32772", 1, 0},
                      PastedCase{"400", "abc", "405", 1, 0}, PastedCase{"400", "", "405", 1, 0},
                      PastedCase{"400", "4８0", "405", 1, 0},
                      PastedCase{"400", "99999", "405", 1, 0}),
    tavrel::test::namedBy([](const PastedCase& c) { return std::string(c.low) + "_" + c.high; }));

// Nearly every byte gets a value of its own, so a field wired to a neighbour's address shows the
// wrong number.
TEST_F(MainWindow, RefreshShowsEveryFieldFromItsBytes) {
    using namespace layout;
    // Points count from 1 like the grid's columns, addresses from 0, hence the minus one. The
    // largest value, 200 + 16, still fits in a byte.
    for (int point = 1; point <= 16; ++point) {
        RadioData.set(kSensitivity + point - 1, static_cast<std::uint8_t>(point * 3));
        RadioData.set(kSensitivityNarrow + point - 1, static_cast<std::uint8_t>(200 + point));
    }
    const int bytes[][2] = {{kTxDeviationTotal, 200},  // out of range: shown as stored
                            {kTxDeviationAudio, 12},
                            {kTxDeviationAnalogSub, 13},
                            {kTxDeviationDigitalSub, 14},
                            {kMaxAudioDeviation, 0x12},
                            {kMaxAudioDeviation + 1, 0x34},
                            {kSquelchRssi, 99},
                            {kNoiseWidth, 250},
                            {kMicTargetGain, 3},
                            {kMicMaxGain, 61},
                            {kRxAgc, 0x18},
                            {kSmallSignalRssi, 7},
                            {kPaValue, 200},
                            {kMicThr, 255}};
    for (const auto& [address, value] : bytes) {
        RadioData.set(address, static_cast<std::uint8_t>(value));
    }
    test::setBand(RadioData, kBandLow, 435);
    test::setBand(RadioData, kBandHigh, 470);
    // Holds because the mic target gain stored here is 3: a value above 7 would be rewritten by
    // the refresh, and the image would differ.
    const TuneImage before = RadioData;
    refresh();

    EXPECT_EQ(form->TextFreqLow->text(), QStringLiteral("435"));
    EXPECT_EQ(form->TextFreqHigh->text(), QStringLiteral("470"));
    for (int col = 1; col <= 16; ++col) {
        EXPECT_EQ(grid().TextMatrix(1, col), QString::number(col * 3));
        EXPECT_EQ(grid().TextMatrix(2, col), QString::number(200 + col));
    }
    EXPECT_EQ(whiteColumns(), columns(1, 7));  // 435 .. 465 lie below 470
    // The last text joins two bytes, high one first: 0x12 * 256 + 0x34 = 4660. Its high byte, 18,
    // lies just within what is shown as stored.
    const char* const deviations[] = {"200", "12", "13", "14", "4660"};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(form->TextTxDeviation[i]->text(), QString::fromUtf8(deviations[i])) << i;
    }
    EXPECT_EQ(form->TextRssi->text(), QStringLiteral("99"));
    EXPECT_EQ(form->TextNoiseWidth->text(), QStringLiteral("250"));
    // The stored 3 is shown inverted, as 7 - 3 = 4.
    EXPECT_EQ(form->TextMicAgc[0]->text(), QStringLiteral("4"));
    EXPECT_EQ(form->TextMicAgc[1]->text(), QStringLiteral("61"));
    // The first entry is 0x18 in decimal; that same byte has both check box bits set, which is why
    // both boxes are ticked below.
    const char* const tests[] = {"24", "7", "200", "255"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(form->TextTest[i]->text(), QString::fromUtf8(tests[i])) << i;
    }
    EXPECT_TRUE(form->CheckRxAgc->isChecked());
    EXPECT_TRUE(form->CheckHighGain->isChecked());
    EXPECT_EQ(RadioData, before);
    EXPECT_FALSE(form->Refreshing);
}

// Only the high byte decides: up to 19 the pair is shown as it is, 19 * 256 + 255 = 5119, and from
// 20 on the field shows 2208 whatever the low byte holds. 0x1F, 0xFF would be 8191 and still shows
// 2208.
TEST_F(MainWindow, MaxAudioDeviationShowsTheFallbackFromHighByteTwentyOn) {
    struct Case {
        std::uint8_t high;
        std::uint8_t low;
        const char* shown;
    };
    for (const Case& c : {Case{19, 255, "5119"}, Case{0x13, 0xFF, "5119"}, Case{20, 0, "2208"},
                          Case{0x1F, 0xFF, "2208"}, Case{0xFF, 0xFF, "2208"}, Case{0, 0, "0"},
                          Case{0x01, 0x00, "256"}}) {
        SCOPED_TRACE(c.shown);
        RadioData.set(layout::kMaxAudioDeviation, c.high);
        RadioData.set(layout::kMaxAudioDeviation + 1, c.low);
        form->AnalyseTuneData();
        EXPECT_EQ(form->TextTxDeviation[4]->text(), QString::fromUtf8(c.shown));
        // The fallback is for display only: the bytes in the image keep the value that was not
        // shown.
        EXPECT_EQ(RadioData.at(layout::kMaxAudioDeviation), c.high);
        EXPECT_EQ(RadioData.at(layout::kMaxAudioDeviation + 1), c.low);
    }
}

// The field shows 7 minus the byte, so 0 appears as 7 and 1 as 6. A byte above 7 has no such
// value; it becomes 5 in the image and appears as 2. This is a case where a refresh writes to
// RadioData, so callers cannot treat it as read-only.
TEST_F(MainWindow, MicTargetGainIsShownInvertedAndResetAboveSeven) {
    struct Case {
        std::uint8_t stored;
        const char* shown;
        std::uint8_t after;
    };
    for (const Case& c : {Case{9, "2", 5}, Case{0, "7", 0}, Case{7, "0", 7}, Case{8, "2", 5},
                          Case{255, "2", 5}, Case{5, "2", 5}, Case{1, "6", 1}}) {
        SCOPED_TRACE(static_cast<int>(c.stored));
        RadioData.set(layout::kMicTargetGain, c.stored);
        // Copied after the byte is stored, so the expected image below differs from it in that one
        // address at most.
        const TuneImage before = RadioData;
        form->AnalyseTuneData();
        EXPECT_EQ(form->TextMicAgc[0]->text(), QString::fromUtf8(c.shown));
        EXPECT_EQ(RadioData.at(layout::kMicTargetGain), c.after);
        // Nothing else in the image moves.
        TuneImage expected = before;
        expected.set(layout::kMicTargetGain, c.after);
        EXPECT_EQ(RadioData, expected);
    }
}

// The field takes two characters, so 255 appears as 25 and 100 as 10. The image keeps the full
// byte: what the field shows is then not what is stored.
TEST_F(MainWindow, MicMaxGainKeepsItsFirstTwoDigits) {
    struct Case {
        std::uint8_t stored;
        const char* shown;
    };
    for (const Case& c : {Case{255, "25"}, Case{100, "10"}, Case{63, "63"}, Case{0, "0"}}) {
        RadioData.set(layout::kMicMaxGain, c.stored);
        form->AnalyseTuneData();
        EXPECT_EQ(form->TextMicAgc[1]->text(), QString::fromUtf8(c.shown));
        EXPECT_EQ(RadioData.at(layout::kMicMaxGain), c.stored);
    }
}

// Bit 0x08 drives CheckRxAgc and bit 0x10 CheckHighGain; the other bits only show in the number.
// 0xF7 lacks just 0x08, so only the high gain box is ticked, and 0xE7 lacks both.
TEST_F(MainWindow, RxAgcByteTicksTheBoxesWithoutTheirHandlersWriting) {
    std::vector<bool> refreshingInHandlers;
    // Ticking a box from code emits stateChanged just as a click does, so Refreshing is the only
    // thing by which a handler can tell the two apart.
    for (QCheckBox* box : {form->CheckRxAgc, form->CheckHighGain}) {
        QObject::connect(box, &QCheckBox::stateChanged, form.get(),
                         [&] { refreshingInHandlers.push_back(form->Refreshing); });
    }
    struct Case {
        std::uint8_t stored;
        bool rxAgc;
        bool highGain;
        const char* shown;
    };
    // In this order every box changes its value at least twice.
    for (const Case& c :
         {Case{0x08, true, false, "8"}, Case{0x10, false, true, "16"}, Case{0x18, true, true, "24"},
          Case{0x00, false, false, "0"}, Case{0xF7, false, true, "247"},
          Case{0xFF, true, true, "255"}, Case{0xE7, false, false, "231"}}) {
        SCOPED_TRACE(c.shown);
        RadioData.set(layout::kRxAgc, c.stored);
        form->AnalyseTuneData();
        EXPECT_EQ(form->CheckRxAgc->isChecked(), c.rxAgc);
        EXPECT_EQ(form->CheckHighGain->isChecked(), c.highGain);
        EXPECT_EQ(form->TextTest[0]->text(), QString::fromUtf8(c.shown));
        // 0xF7 and 0xE7 would come back altered if the refresh rebuilt the byte from the two
        // boxes.
        EXPECT_EQ(RadioData.at(layout::kRxAgc), c.stored);
        EXPECT_FALSE(form->Refreshing);
    }
    // Guards the loop below against passing on an empty list. From two unticked boxes the cases
    // bring 6 changes of the first and 4 of the second, 10 in all.
    EXPECT_GE(refreshingInHandlers.size(), 8u);
    for (const bool refreshing : refreshingInHandlers) {
        EXPECT_TRUE(refreshing);
    }
}

// One field is watched for each method: TextFreqLow is filled by AnalyseBandData and TextTest[3]
// by AnalyseTuneData.
TEST_F(MainWindow, RefreshingIsSetWhileEitherMethodFillsTheControls) {
    std::vector<bool> seen;
    QObject::connect(form->TextFreqLow, &QLineEdit::textChanged, form.get(),
                     [&] { seen.push_back(form->Refreshing); });
    QObject::connect(form->TextTest[3], &QLineEdit::textChanged, form.get(),
                     [&] { seen.push_back(form->Refreshing); });
    // Both bytes must differ from what is on screen, since textChanged is emitted only when the
    // text really changes.
    RadioData.set(layout::kBandLow, 0x41);
    RadioData.set(layout::kMicThr, 9);
    form->AnalyseBandData();
    EXPECT_FALSE(form->Refreshing);
    form->AnalyseTuneData();
    EXPECT_FALSE(form->Refreshing);
    // Exactly two entries: each field changed once, and the flag was set both times.
    EXPECT_EQ(seen, (std::vector<bool>{true, true}));
}

// 0x47 has both boxes' bits clear and others set, so a handler that overwrites the byte would
// show. The steps add 0x10 for 0x57 and 0x08 for 0x5F, then take them away again, back to 0x47.
TEST_F(MainWindow, CheckBoxHandlersSetOnlyTheirOwnBitOutsideTheRefresh) {
    RadioData.set(layout::kRxAgc, 0x47);
    form->CheckHighGain->setChecked(true);
    EXPECT_EQ(RadioData.at(layout::kRxAgc), 0x57);
    form->CheckRxAgc->setChecked(true);
    EXPECT_EQ(RadioData.at(layout::kRxAgc), 0x5F);
    form->CheckHighGain->setChecked(false);
    EXPECT_EQ(RadioData.at(layout::kRxAgc), 0x4F);
    form->CheckRxAgc->setChecked(false);
    EXPECT_EQ(RadioData.at(layout::kRxAgc), 0x47);

    // Both boxes are unticked at this point, so setChecked(true) does emit the signal; only the
    // flag keeps the byte as it was.
    form->Refreshing = true;
    form->CheckHighGain->setChecked(true);
    form->CheckRxAgc->setChecked(true);
    EXPECT_EQ(RadioData.at(layout::kRxAgc), 0x47);
    form->Refreshing = false;
}

// ---- Focus and commands ----

TEST_F(MainWindow, AFieldLosesTheFocusBeforeAButtonCommandRuns) {
    // Focus events arrive only in an active window, so the form is shown and activated first.
    showActive();
    // Has to exist before the click: mouseClick returns only when the command's modal windows have
    // closed.
    test::ModalAnswerer answerer;
    for (QPushButton* button : {form->CommandRead, form->CommandWrite}) {
        SCOPED_TRACE(button->text().toStdString());
        std::vector<QString> events;
        const auto lost = QObject::connect(form->TextRssi, &TextField::LostFocus, form.get(), [&] {
            // Recording the mode along with the event shows whether the command had already begun
            // when the field lost the focus. A field commits its text on leaving, so that has to
            // come first.
            events.push_back(QStringLiteral("lost, ReadMode %1").arg(ReadMode));
        });
        const auto clicked = QObject::connect(button, &QPushButton::clicked, form.get(),
                                              [&] { events.push_back(QStringLiteral("command")); });
        form->TextRssi->SetFocus();
        ASSERT_EQ(QApplication::focusWidget(), form->TextRssi);
        ReadMode = false;
        QTest::mouseClick(button, Qt::LeftButton);
        // An exact match also rules out a second loss of focus or a second run of the command.
        EXPECT_EQ(events, (std::vector<QString>{"lost, ReadMode 0", "command"}));
        // The transfer window has come and gone; the window gets its focus back on the button.
        EXPECT_EQ(form->focusWidget(), button);
        // After a modal window the form may not be active yet, and until it is, the application's
        // focus widget says nothing about it. form->focusWidget() above needs no activation.
        showActive();
        EXPECT_EQ(QApplication::focusWidget(), button);
        // The handlers hold a reference to this round's events, which ends with the round. Left
        // connected, they would write to a dead vector when the next round moves the focus.
        QObject::disconnect(lost);
        QObject::disconnect(clicked);
    }
}

// An access key has to move the focus to its button before pressing it. Otherwise the field would
// keep the focus and its text would not be committed when the command starts.
TEST_F(MainWindow, AccessKeysPressTheButtonsAfterTheFieldLostTheFocus) {
    showActive();
    test::ModalAnswerer answerer;
    struct Case {
        QPushButton* button;
        Qt::Key key;
    };
    for (const Case& c :
         {Case{form->CommandRead, Qt::Key_R}, Case{form->CommandWrite, Qt::Key_W}}) {
        SCOPED_TRACE(c.button->text().toStdString());
        std::vector<QString> events;
        const auto lost = QObject::connect(form->TextNoiseWidth, &TextField::LostFocus, form.get(),
                                           [&] { events.push_back(QStringLiteral("lost")); });
        const auto clicked = QObject::connect(c.button, &QPushButton::clicked, form.get(),
                                              [&] { events.push_back(QStringLiteral("command")); });
        form->TextNoiseWidth->SetFocus();
        ASSERT_EQ(QApplication::focusWidget(), form->TextNoiseWidth);
        QTest::keyClick(form->TextNoiseWidth, c.key, Qt::AltModifier);
        // The press may come after keyClick has returned, so the test waits for both events
        // instead of checking at once.
        ASSERT_TRUE(test::eventually([&] { return events.size() == 2; }, 5000, "the command"));
        EXPECT_EQ(events, (std::vector<QString>{"lost", "command"}));
        EXPECT_EQ(form->focusWidget(), c.button);
        showActive();
        // As in the test before, the handlers must not outlive the vector they write to.
        QObject::disconnect(lost);
        QObject::disconnect(clicked);
    }
}

TEST_F(MainWindow, AFailedTransferShowsNothingAndChangesNothingOnScreen) {
    showActive();
    // Leaving the band field would commit it, and a band commit refreshes the display.
    form->CommandRead->setFocus();
    // Blocks that arrived before a failure may already be in the image: not shown yet.
    RadioData.set(layout::kSquelchRssi, 99);
    // All three values differ from what the window shows, 99 against 37 for one, so any refresh
    // after the failed command would change the copy taken below.
    RadioData.set(layout::kSensitivity, 77);
    RadioData.set(layout::kBandLow, 0x41);
    const QStringList before = shown();
    for (QPushButton* command : {form->CommandRead, form->CommandWrite}) {
        // A new answerer for each command, so the texts it holds belong to that command alone.
        test::ModalAnswerer answerer;
        TransferOk = false;
        QTest::mouseClick(command, Qt::LeftButton);
        EXPECT_FALSE(answerer.boxTexts().contains(QStringLiteral("读取成功")));
        EXPECT_FALSE(answerer.boxTexts().contains(QStringLiteral("写入成功")));
        EXPECT_EQ(shown(), before);
        EXPECT_FALSE(TransferOk);
    }
    // A failure does not roll the image back either: screen and image stay apart until the next
    // refresh.
    EXPECT_EQ(RadioData.at(layout::kSquelchRssi), 99);
}

TEST_F(MainWindow, PortButtonShowsThePortDialogModally) {
    showActive();
    test::ModalAnswerer answerer;
    // Rejecting stands for the user's Cancel, so the choice in the dialog must not reach
    // ComPortNumber.
    answerer.setRejectDialogs(true);
    QTest::keyClick(form->TextFreqLow, Qt::Key_P, Qt::AltModifier);
    ASSERT_TRUE(
        test::eventually([&] { return answerer.dialogClasses().contains("tavrel::FormComPort"); },
                         10000, "the port dialog"));
    ASSERT_TRUE(test::eventually([] { return QApplication::activeModalWidget() == nullptr; }, 5000,
                                 "the dialog's closing"));
    EXPECT_EQ(ComPortNumber, 1);  // cancelled: the port stays
}

// ---- The grid stand-in ----

TEST_F(MainWindow, GridClickComesAfterTheFieldLostTheFocusAndTheCellBecameCurrent) {
    // The handler of Click works on the grid's current cell, so the cell under the mouse must be
    // current before the signal is sent, and the field that is left must be done before that.
    showActive();
    std::vector<QString> events;
    QObject::connect(form->TextTxDeviation[2], &TextField::LostFocus, form.get(),
                     [&] { events.push_back(QStringLiteral("lost")); });
    QObject::connect(&grid(), &FlexGrid::Click, form.get(), [&] {
        events.push_back(QStringLiteral("click %1,%2").arg(grid().Row()).arg(grid().Col()));
    });
    form->TextTxDeviation[2]->SetFocus();
    // The current cell starts somewhere other than the target; otherwise "click 2,5" could pass
    // without the click having moved it.
    grid().setRow(1);
    grid().setCol(1);
    // The middle of the cell in viewport coordinates, which is why the click below goes to the
    // viewport and not to the grid, whose frame would shift it.
    const int cellX = grid().columnViewportPosition(5) + grid().columnWidth(5) / 2;
    const int cellY = grid().rowViewportPosition(2) + grid().rowHeight(2) / 2;
    QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, QPoint(cellX, cellY));
    EXPECT_EQ(events, (std::vector<QString>{"lost", "click 2,5"}));
    EXPECT_EQ(QApplication::focusWidget(), form->Text1);  // the cell editor opened there

    // Keys move nothing into a cell: the grid edits nothing itself.
    QTest::keyClicks(&grid(), QStringLiteral("12"));
    QTest::keyClick(&grid(), Qt::Key_F2);
    QTest::mouseDClick(grid().viewport(), Qt::LeftButton, {}, QPoint(cellX, cellY));
    EXPECT_EQ(grid().TextMatrix(2, 5), QStringLiteral("35"));
    // The form's own editor does not count here: Text1 is a child of the form, while an editor
    // opened by the grid itself would be a child of its viewport.
    EXPECT_TRUE(grid().viewport()->findChildren<QWidget*>().isEmpty());  // no cell editor
}

// Cell positions are worked out from whole pixels times 15, so they differ a little from the twips
// the columns were given: a 500 twip column is 33 pixels wide and reports 495, and the first one
// 975 instead of 970.
TEST_F(MainWindow, GridCellGeometryIsInTwipsInsideTheGrid) {
    showActive();
    FlexGrid& g = grid();
    EXPECT_EQ(g.Left(), 480);
    EXPECT_EQ(g.Top(), 960);
    // The viewport starts inside the grid's frame, and CellLeft and CellTop count from the grid's
    // outer corner, so this offset goes into each expected position.
    const int frame = g.viewport()->x();
    struct Case {
        int row;
        int col;
        int leftPixels;
        int widthPixels;
    };
    // Column 0 is 65 pixels wide, the others 33; rows are 18 pixels high.
    for (const Case& c : {Case{1, 1, 65, 33}, Case{2, 3, 65 + 2 * 33, 33}, Case{0, 0, 0, 65},
                          Case{2, 16, 65 + 15 * 33, 33}}) {
        g.setRow(c.row);
        g.setCol(c.col);
        // Column 3 begins after the header column and two others, 65 + 2 * 33 = 131 pixels, plus
        // the frame.
        EXPECT_EQ(g.CellLeft(), (frame + c.leftPixels) * 15) << c.row << "," << c.col;
        EXPECT_EQ(g.CellTop(), (g.viewport()->y() + c.row * 18) * 15) << c.row << "," << c.col;
        EXPECT_EQ(g.CellWidth(), c.widthPixels * 15);
        EXPECT_EQ(g.CellHeight(), 270);
    }
    // All cells show at once: no scroll bars, nothing cut off.
    EXPECT_FALSE(g.horizontalScrollBar()->isVisible());
    EXPECT_FALSE(g.verticalScrollBar()->isVisible());
    // The last column starts at 65 + 15 * 33 = 560 and ends at 593 pixels, which the viewport has
    // to hold.
    EXPECT_LE(g.columnViewportPosition(16) + g.columnWidth(16), g.viewport()->width());
    EXPECT_LE(g.rowViewportPosition(2) + g.rowHeight(2), g.viewport()->height());
}

// Row and Col together choose the cell that Text and the colour calls act on, and setting one
// leaves the other alone. Code that colours a cell must set both first.
TEST_F(MainWindow, GridCellOperationsActOnTheCurrentCellOnly) {
    FlexGrid& g = grid();
    g.setRow(1);
    g.setCol(4);
    EXPECT_EQ(g.Text(), QStringLiteral("35"));
    const QColor marker(12, 34, 56);
    g.setCellBackColor(marker);
    g.setTextMatrix(0, 0, QStringLiteral("x"));  // any cell, wherever the current one is
    EXPECT_EQ(g.Row(), 1);
    EXPECT_EQ(g.Col(), 4);
    EXPECT_EQ(g.TextMatrix(0, 0), QStringLiteral("x"));
    EXPECT_EQ(g.CellBackColor(), marker);
    // Moves to 2,4 and then by way of 2,5 to 1,5, so the marker is looked for in the same column
    // and in the same row as the coloured cell.
    g.setRow(2);
    EXPECT_EQ(g.Col(), 4);
    EXPECT_NE(g.CellBackColor(), marker);
    g.setCol(5);
    g.setRow(1);
    EXPECT_NE(g.CellBackColor(), marker);

    // Valid rows are 0 to 2 and columns 0 to 16. An index outside them throws, and a refused
    // setRow or setCol leaves the current cell where it was, as the last two lines check.
    EXPECT_THROW(g.TextMatrix(3, 0), std::out_of_range);
    EXPECT_THROW(g.setTextMatrix(0, 17, {}), std::out_of_range);
    EXPECT_THROW(g.setRow(-1), std::out_of_range);
    EXPECT_THROW(g.setCol(17), std::out_of_range);
    EXPECT_EQ(g.Row(), 1);
    EXPECT_EQ(g.Col(), 5);
}

}  // namespace
}  // namespace tavrel
