#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <string>
#include <vector>

#include "DialogDriver.h"
#include "FormComPort.h"
#include "PortBench.h"
#include "PortMapping.h"
#include "TransferGlobals.h"

namespace tavrel::test {
namespace {

// GoogleTest builds a new fixture object for each test, so every test starts with its own bench
// and an empty call log.
class FormComPortTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = ComPortNumber; }
    // Both are globals that outlive the test, so a port number or a device mapping left behind
    // would change what later tests see.
    void TearDown() override {
        ComPortNumber = saved_;
        WindowPortNaming = PortNaming{};
    }

    /** Checks what every showing must leave behind while the technician chooses. */
    void expectNothingHeld() const {
        // The two counts differ: a control can be alive with its port closed, so a zero here does
        // not yet prove that the control is gone.
        EXPECT_EQ(bench.heldOpen, 0) << "a probed port is still open";
        EXPECT_EQ(bench.controlsAlive, 0) << "the probe's control outlived the load";
    }

    /** Checks that one load selected 1..99 in ascending order and closed each port it opened. */
    void expectOneFullProbe() const {
        std::vector<int> all;
        for (int n = 1; n <= 99; ++n) {
            all.push_back(n);
        }
        // The bench logs a selection before the open is tried, so busy numbers count as well. A
        // second load would append 1 to 99 again and break the equality.
        EXPECT_EQ(bench.selected(), all);
        for (std::size_t i = 0; i < bench.calls.size(); ++i) {
            const PortBench::Call& call = bench.calls[i];
            EXPECT_NE(call.step, PortBench::Step::Other) << "the probe set more than the port";
            if (call.step == PortBench::Step::Open) {
                // Keeps the index below in range: an open that is the last call of the log has no
                // close after it.
                ASSERT_LT(i + 1, bench.calls.size());
                // Nothing may come between an open and its close. With port 3 openable the log has
                // to read Select 3, Open 3, Close 3, Select 4.
                EXPECT_EQ(bench.calls[i + 1],
                          (PortBench::Call{PortBench::Step::Close, call.number}))
                    << "port " << call.number << " was not closed at once";
            }
        }
    }

    // The factory hands out controls that refer back to this bench. As a fixture member it
    // outlives the dialogs, which are locals of the test bodies.
    PortBench bench;

private:
    std::int16_t saved_ = 1;
};

// ---- Layout and wiring ---------------------------------------------------------------------

TEST_F(FormComPortTest, LaysOutTheDialogInTwipsWithItsTexts) {
    QWidget owner;
    owner.setGeometry(200, 150, 600, 400);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    bench.openable = {1};

    // The owner is already on screen at this point, because the centring check below compares the
    // two frames.
    FormComPort dialog(bench.factory(), &owner);
    execWhileShown(dialog, [&](QDialog&) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("串口设置"));
        EXPECT_EQ(dialog.LabelComPort->text(), QStringLiteral("串口"));
        EXPECT_EQ(dialog.CommandOk->text(), QStringLiteral("确定(&O)"));
        EXPECT_EQ(dialog.CommandCancel->text(), QStringLiteral("取消(&C)"));
        EXPECT_TRUE(dialog.LabelComPort->alignment() & Qt::AlignRight);

        // 3885 x 1755 twips, controls at their places: 15 twips to a pixel.
        EXPECT_EQ(dialog.size(), QSize(259, 117));
        EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "the border must be fixed";
        EXPECT_EQ(dialog.LabelComPort->geometry(), QRect(56, 32, 57, 17));
        EXPECT_EQ(dialog.ComboComPort->geometry(), QRect(120, 32, 81, 20));
        EXPECT_EQ(dialog.CommandOk->geometry(), QRect(40, 72, 73, 25));
        EXPECT_EQ(dialog.CommandCancel->geometry(), QRect(128, 72, 73, 25));

        const Qt::WindowFlags flags = dialog.windowFlags();
        EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);

        EXPECT_FALSE(dialog.ComboComPort->isEditable()) << "the technician may only pick";
        EXPECT_TRUE(dialog.CommandOk->isDefault());
        EXPECT_EQ(QApplication::focusWidget(), dialog.ComboComPort);

        // Centres are whole pixels and the dialog's sides are odd, 259 by 117, so rounding may
        // shift them a little. The tolerance is 2 pixels, horizontal and vertical offsets added
        // together.
        const QPoint offset = dialog.frameGeometry().center() - owner.frameGeometry().center();
        EXPECT_LE(offset.manhattanLength(), 2) << "not centred on the owner";
        dialog.CommandCancel_Click();
    });
}

// ---- What a load lists and preselects ------------------------------------------------------

struct ProbeCase {
    std::string name;
    std::int16_t portInUse;
    // A set, so the order in which a case writes its numbers has no effect; the expected list must
    // follow from the ascending probe.
    std::set<int> openable;
    QStringList listed;
    QString selectedText;  // empty: nothing selected
    // The value ComPortNumber must have once the load is done. It is checked again after Cancel,
    // so it is also the final value.
    std::int16_t inUseWhileShown;

    // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its
    // raw bytes.
    friend void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }
};

class ProbeCases : public FormComPortTest, public ::testing::WithParamInterface<ProbeCase> {};

// The port in use and the openable set must be in place before the dialog is shown, since the load
// reads them then. The full probe is checked after the dialog has closed, so a second load during
// the showing would be noticed too.
TEST_P(ProbeCases, ListsWhatOpensAndPreselectsBeforeTheTechnicianActs) {
    const ProbeCase& c = GetParam();
    bench.openable = c.openable;
    ComPortNumber = c.portInUse;

    FormComPort dialog(bench.factory());
    execWhileShown(dialog, [&](QDialog&) {
        EXPECT_EQ(entries(*dialog.ComboComPort), c.listed);
        EXPECT_EQ(dialog.ComboComPort->currentText(), c.selectedText);
        // An empty text alone could also come from an entry without text; index -1 proves that
        // nothing is selected.
        if (c.selectedText.isEmpty()) {
            EXPECT_EQ(dialog.ComboComPort->currentIndex(), -1);
        }
        EXPECT_EQ(ComPortNumber, c.inUseWhileShown);
        expectNothingHeld();
        QTest::mouseClick(dialog.CommandCancel, Qt::LeftButton);
    });
    EXPECT_EQ(ComPortNumber, c.inUseWhileShown) << "Cancel must not undo the preselection";
    expectOneFullProbe();
}

// When the port in use opens, it stays selected: port 3 among 1, 3 and 4 gives COM3. When it does
// not, the first entry takes over: port 2 with 1 and 3 open gives COM1, and ComPortNumber becomes
// 1. With nothing listed there is no first entry, so ComPortNumber keeps its value, 4 in
// NoneOpens. Numbers above 99 are not probed even if they would open.
INSTANTIATE_TEST_SUITE_P(
    Ports, ProbeCases,
    ::testing::Values(
        ProbeCase{"InUseListed", 3, {1, 3, 4}, {"COM1", "COM3", "COM4"}, "COM3", 3},
        ProbeCase{"InUseBusyTakesTheFirst", 2, {1, 3}, {"COM1", "COM3"}, "COM1", 1},
        ProbeCase{"InUseIsTheLast", 99, {1, 99}, {"COM1", "COM99"}, "COM99", 99},
        ProbeCase{"NothingAbove99", 50, {7, 99, 100, 150}, {"COM7", "COM99"}, "COM7", 7},
        ProbeCase{"TwoDigitOrder", 1, {12, 9, 10}, {"COM9", "COM10", "COM12"}, "COM9", 9},
        ProbeCase{"NoneOpens", 4, {}, {}, "", 4},
        ProbeCase{"OnlyAbove99Open", 5, {100, 255}, {}, "", 5}),
    [](const auto& test) { return test.param.name; });

// ---- Leaving without OK --------------------------------------------------------------------

enum class Dismiss { ClickCancel, AltC, Escape, CloseBox, TabToCancelThenEnter };

// Serves both as the printed value and as the test name suffix, so each result must be distinct
// and use only characters that GoogleTest allows in names.
std::string dismissName(Dismiss way) {
    switch (way) {
        case Dismiss::ClickCancel:
            return "ClickCancel";
        case Dismiss::AltC:
            return "AltC";
        case Dismiss::Escape:
            return "Escape";
        case Dismiss::CloseBox:
            return "CloseBox";
        case Dismiss::TabToCancelThenEnter:
            return "TabToCancelThenEnter";
    }
    return "?";
}

void PrintTo(Dismiss way, std::ostream* os) { *os << dismissName(way); }

class Dismissals : public FormComPortTest, public ::testing::WithParamInterface<Dismiss> {};

TEST_P(Dismissals, LeaveThePortInUseEvenAfterAnotherEntryWasPicked) {
    bench.openable = {1, 3, 4};
    ComPortNumber = 3;

    FormComPort dialog(bench.factory());
    const int result = execWhileShown(dialog, [&](QDialog&) {
        // Moves the selection from the preselected COM3 to COM4. Without a changed selection, a
        // dismissal that wrongly took the entry would still leave 3 and go unnoticed.
        QTest::keyClick(dialog.ComboComPort, Qt::Key_Down);
        // A failed ASSERT leaves only this lambda. The dialog is then still open, and
        // execWhileShown closes it after its wait and fails the test.
        ASSERT_EQ(dialog.ComboComPort->currentText(), "COM4");
        switch (GetParam()) {
            case Dismiss::ClickCancel:
                QTest::mouseClick(dialog.CommandCancel, Qt::LeftButton);
                break;
            case Dismiss::AltC:
                QTest::keyClick(&dialog, Qt::Key_C, Qt::AltModifier);
                break;
            case Dismiss::Escape:
                // The key goes to the combo box, which has the focus, so it has to travel from
                // there up to the dialog as it would for a user.
                QTest::keyClick(dialog.ComboComPort, Qt::Key_Escape);
                break;
            case Dismiss::CloseBox:
                dialog.windowHandle()->close();  // what the window manager's close box does
                break;
            case Dismiss::TabToCancelThenEnter:
                // Two tabs lead from the combo box to Cancel. Return must then press the focused
                // Cancel, although OK is the default button when the dialog appears.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                ASSERT_EQ(QApplication::focusWidget(), dialog.CommandCancel);
                QTest::keyClick(dialog.CommandCancel, Qt::Key_Return);
                break;
        }
    });
    // execWhileShown ends a dialog that stays open with -1, so that forced close cannot pass for a
    // rejection.
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(ComPortNumber, 3);
}

INSTANTIATE_TEST_SUITE_P(Ports, Dismissals,
                         ::testing::Values(Dismiss::ClickCancel, Dismiss::AltC, Dismiss::Escape,
                                           Dismiss::CloseBox, Dismiss::TabToCancelThenEnter),
                         [](const auto& test) { return dismissName(test.param); });

// ---- Choosing with OK ----------------------------------------------------------------------

enum class Pick { None, DownKey, MousePopup };
// Enter is sent to the combo box rather than to a button, so it tests that the default button
// receives it.
enum class Confirm { AltO, ClickOk, Enter };

struct OkCase {
    std::string name;
    std::set<int> openable;
    Pick pick;
    Confirm confirm;
    std::int16_t expected;

    friend void PrintTo(const OkCase& c, std::ostream* os) { *os << c.name; }
};

class OkCases : public FormComPortTest, public ::testing::WithParamInterface<OkCase> {};

/** Picks COM12 from the open list with the mouse, as a technician would. */
void pickWithMouse(QComboBox& combo, const QString& text) {
    // The ASSERT macros below return from this helper alone, which is why it returns void; the
    // calling test goes on after a failure here.
    QTest::mouseClick(&combo, Qt::LeftButton);
    QAbstractItemView* list = combo.view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 5000)) << "no drop-down";
    // The list ignores a release that comes within a double-click time of opening it, so the
    // click that opened it cannot pick an entry too.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    const int row = combo.findText(text);
    ASSERT_GE(row, 0);
    // visualRect answers in viewport coordinates, so the click has to go to the list's viewport
    // and not to the list itself.
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    // Waits for the drop-down to disappear, so that the caller's next click reaches the dialog and
    // not the popup.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isVisible(); }, 5000));
}

TEST_P(OkCases, TakesTheSelectedEntryIntoThePortInUse) {
    const OkCase& c = GetParam();
    bench.openable = c.openable;
    // Port 5 is the lowest number in each case that lists anything, so it is preselected and one
    // Down key leads to the second entry.
    ComPortNumber = 5;

    FormComPort dialog(bench.factory());
    const int result = execWhileShown(dialog, [&](QDialog&) {
        switch (c.pick) {
            case Pick::None:
                break;
            case Pick::DownKey:
                QTest::keyClick(dialog.ComboComPort, Qt::Key_Down);
                break;
            case Pick::MousePopup:
                pickWithMouse(*dialog.ComboComPort, "COM12");
                break;
        }
        // Still 5 after COM12 was picked: the number is taken over by OK and not by the change of
        // selection.
        EXPECT_EQ(ComPortNumber, 5) << "picking alone must not change the port in use";
        switch (c.confirm) {
            case Confirm::AltO:
                QTest::keyClick(&dialog, Qt::Key_O, Qt::AltModifier);
                break;
            case Confirm::ClickOk:
                QTest::mouseClick(dialog.CommandOk, Qt::LeftButton);
                break;
            case Confirm::Enter:
                QTest::keyClick(dialog.ComboComPort, Qt::Key_Return);
                break;
        }
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(ComPortNumber, c.expected);
}

// With 5, 12 and 40 listed, 5 is preselected and every way of picking leads to 12. With an empty
// list OK still accepts the dialog, but there is no entry to take a number from, so 5 remains.
INSTANTIATE_TEST_SUITE_P(
    Ports, OkCases,
    ::testing::Values(OkCase{"DownThenAltO", {5, 12, 40}, Pick::DownKey, Confirm::AltO, 12},
                      OkCase{"DownThenClick", {5, 12, 40}, Pick::DownKey, Confirm::ClickOk, 12},
                      OkCase{"DownThenEnter", {5, 12, 40}, Pick::DownKey, Confirm::Enter, 12},
                      OkCase{"MouseOnly", {5, 12, 40}, Pick::MousePopup, Confirm::ClickOk, 12},
                      OkCase{"KeepsThePreselected", {5, 12}, Pick::None, Confirm::AltO, 5},
                      OkCase{"EmptyListAltO", {}, Pick::None, Confirm::AltO, 5},
                      OkCase{"EmptyListEnter", {}, Pick::None, Confirm::Enter, 5},
                      OkCase{"EmptyListClick", {}, Pick::None, Confirm::ClickOk, 5}),
    [](const auto& test) { return test.param.name; });

TEST_F(FormComPortTest, OkTakesTheNumberTheEntryCarriesNotItsText) {
    bench.openable = {5, 12};
    ComPortNumber = 5;
    FormComPort dialog(bench.factory());
    // Runs the load without showing the dialog; the list can then be changed by hand before the OK
    // handler is called.
    dialog.Form_Load();
    ASSERT_EQ(dialog.ComboComPort->itemData(1).toInt(), 12);
    // The text is only shown: an entry whose text says otherwise still stands for its port.
    dialog.ComboComPort->setItemText(1, QStringLiteral("COM99"));
    // Selects the entry that now reads COM99 but still carries 12, so the final check shows which
    // of the two OK uses.
    dialog.ComboComPort->setCurrentIndex(1);
    dialog.CommandOk_Click();
    EXPECT_EQ(ComPortNumber, 12);
}

// ---- Every showing probes afresh -----------------------------------------------------------

TEST_F(FormComPortTest, EachShowingProbesAfresh) {
    bench.openable = {1, 3};
    ComPortNumber = 4;  // held by another program for now

    {
        FormComPort dialog(bench.factory());
        execWhileShown(dialog, [&](QDialog&) {
            EXPECT_EQ(entries(*dialog.ComboComPort), QStringList({"COM1", "COM3"}));
            QTest::keyClick(&dialog, Qt::Key_C, Qt::AltModifier);
        });
    }
    // Port 4 was not listed, so the load moved the port in use to COM1, and Cancel leaves it
    // there.
    EXPECT_EQ(ComPortNumber, 1);

    bench.openable.insert(4);  // the other program let go of it
    {
        FormComPort dialog(bench.factory());
        execWhileShown(dialog, [&](QDialog&) {
            EXPECT_EQ(entries(*dialog.ComboComPort), QStringList({"COM1", "COM3", "COM4"}));
            // End jumps to the last entry, COM4, while COM1 is the preselected one.
            QTest::keyClick(dialog.ComboComPort, Qt::Key_End);
            QTest::keyClick(&dialog, Qt::Key_O, Qt::AltModifier);
        });
    }
    EXPECT_EQ(ComPortNumber, 4);
    // The bench keeps counting across both dialogs: one control for each load, and 99 selections
    // for each, 198 in all.
    EXPECT_EQ(bench.controlsMade, 2);
    EXPECT_EQ(bench.selected().size(), 2u * 99u);

    // The same object shown again loads again, and does not keep the old entries.
    bench.openable = {2};
    FormComPort dialog(bench.factory());
    // The first pass lists port 2 alone. Port 7 is added after it, so the second pass over the
    // same dialog must list both, with COM2 appearing once.
    for (const QStringList& expected : {QStringList{"COM2"}, QStringList{"COM2", "COM7"}}) {
        execWhileShown(dialog, [&](QDialog&) {
            EXPECT_EQ(entries(*dialog.ComboComPort), expected);
            QTest::keyClick(&dialog, Qt::Key_O, Qt::AltModifier);
        });
        bench.openable.insert(7);
    }
    // Two more showings bring the total from 2 to 4, so the control is made for each showing and
    // not once per dialog object.
    EXPECT_EQ(bench.controlsMade, 4);
    expectNothingHeld();
}

// ---- A port that will not close ------------------------------------------------------------

TEST_F(FormComPortTest, APortThatFailsToCloseDoesNotGetTheNextNumberListed) {
    // Port 1 opens, but its first close fails. Port 2 is busy: trying it through a control that
    // still holds port 1 must not list it untried.
    bench.openable = {1, 3};
    // The bench forgets this entry when the close fails, so another attempt to close port 1
    // succeeds. Until then the control refuses to select port 2.
    bench.closeFailsOnce = {1};
    ComPortNumber = 3;

    FormComPort dialog(bench.factory());
    execWhileShown(dialog, [&](QDialog&) {
        EXPECT_EQ(entries(*dialog.ComboComPort), QStringList({"COM1", "COM3"}));
        EXPECT_EQ(dialog.ComboComPort->currentText(), "COM3");
        EXPECT_EQ(ComPortNumber, 3);
        expectNothingHeld();
        QTest::keyClick(dialog.ComboComPort, Qt::Key_Escape);
    });
    // Port 1 appears once: getting past the failed close must not open it a second time.
    EXPECT_EQ(bench.opened(), (std::vector<int>{1, 3}));
    EXPECT_NE(std::find(bench.selected().begin(), bench.selected().end(), 2),
              bench.selected().end())
        << "port 2 was never tried";
}

// Port 2 opens and is listed, but its control then refuses every further selection, so port 3 is
// never opened. Port 3 was the port in use; as it is not listed, the first entry takes over and
// ComPortNumber becomes 1.
TEST_F(FormComPortTest, APortThatNeverClosesIsLetGoWhenTheLoadEnds) {
    // A control stuck on one port cannot try the others; they are left out, and the control is
    // dropped at the end of the load so the port is free while the technician chooses.
    bench.openable = {1, 2, 3};
    bench.closeAlwaysFails = {2};
    ComPortNumber = 3;

    FormComPort dialog(bench.factory());
    dialog.Form_Load();
    EXPECT_EQ(entries(*dialog.ComboComPort), QStringList({"COM1", "COM2"}));
    EXPECT_EQ(dialog.ComboComPort->currentText(), "COM1");
    EXPECT_EQ(ComPortNumber, 1);
    EXPECT_EQ(bench.opened(), (std::vector<int>{1, 2}));
    // Every close of port 2 fails, so only the control's destructor can bring heldOpen back to 0.
    expectNothingHeld();
}

// ---- Tooltips ------------------------------------------------------------------------------

TEST_F(FormComPortTest, EachEntryNamesItsDeviceInTheTooltip) {
    WindowPortNaming.deviceOf = [](int n) { return QStringLiteral("/dev/adapter%1").arg(n * 10); };
    bench.openable = {1, 33, 99};
    FormComPort dialog(bench.factory());
    dialog.Form_Load();
    ASSERT_EQ(entries(*dialog.ComboComPort), QStringList({"COM1", "COM33", "COM99"}));
    EXPECT_EQ(dialog.ComboComPort->itemData(0, Qt::ToolTipRole), "/dev/adapter10");
    EXPECT_EQ(dialog.ComboComPort->itemData(1, Qt::ToolTipRole), "/dev/adapter330");
    EXPECT_EQ(dialog.ComboComPort->itemData(2, Qt::ToolTipRole), "/dev/adapter990");

    // With the program's own mapping a technician sees which adapter a number stands for. The
    // device is the tooltip's first line; what follows is what this PC knows of an adapter
    // there, if one is plugged in.
    WindowPortNaming = PortNaming{};
    dialog.Form_Load();
    EXPECT_EQ(dialog.ComboComPort->itemData(1, Qt::ToolTipRole).toString().section(u'\n', 0, 0),
              portDeviceName(33));
    EXPECT_FALSE(portDeviceName(33).isEmpty());
}

}  // namespace
}  // namespace tavrel::test
