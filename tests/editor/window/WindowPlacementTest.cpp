// Where the windows come up: the main window centred on the screen, the port dialog and the
// transfer window centred on the main window, outer frame over outer frame. Runs on a desktop
// whose windows have no frames, where Qt's own guess of a frame puts a dialog 40 pixels high.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <ostream>
#include <string>

#include "FormComPort.h"
#include "FormMain.h"
#include "FormProcess.h"
#include "MainWindowFixture.h"
#include "WindowPlacement.h"

// Points and sizes read as numbers in the failure messages.
inline void PrintTo(const QPoint& point, std::ostream* os) {
    *os << "(" << point.x() << ", " << point.y() << ")";
}

namespace tavrel {
namespace {

using test::MainWindow;

// ---- The rule, without windows ----

struct PlacementCase {
    const char* name;
    QRect over;
    QSize outer;
    QRect area;
    QPoint expected;

    friend void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }
};

class CentredFramePosition : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(CentredFramePosition, CentresOuterFrameOverOuterFrameAndStaysOnTheArea) {
    const PlacementCase& c = GetParam();
    EXPECT_EQ(centredFramePosition(c.over, c.outer, c.area), c.expected);
}

const QRect kScreen(0, 0, 1280, 1024);

INSTANTIATE_TEST_SUITE_P(
    Cases, CentredFramePosition,
    ::testing::Values(
        // A main window of 656 x 399 with a 30-pixel title bar and 4-pixel borders at 100, 50;
        // the transfer window 312 x 112 with the same frame.
        PlacementCase{"OverTheOwner", {100, 50, 664, 433}, {320, 146}, kScreen, {272, 193}},
        PlacementCase{"HalvesRoundDown", {0, 0, 101, 101}, {50, 50}, kScreen, {25, 25}},
        PlacementCase{
            "OwnerPastTheRightEdge", {1000, 50, 664, 433}, {320, 146}, kScreen, {960, 193}},
        PlacementCase{
            "OwnerPastTheTopLeftCorner", {-500, -300, 664, 433}, {320, 146}, kScreen, {0, 0}},
        PlacementCase{
            "OwnerUnderAPanel", {0, 0, 664, 100}, {664, 433}, {0, 40, 1280, 984}, {0, 40}},
        PlacementCase{"LargerThanTheArea", {0, 0, 640, 512}, {700, 600}, {0, 0, 640, 512}, {0, 0}}),
    [](const ::testing::TestParamInfo<PlacementCase>& tested) {
        return std::string(tested.param.name);
    });

TEST(FittingLayoutScale, ShrinksOnlyAWindowThatDoesNotFit) {
    const QSize client(656, 399);
    const QMargins frame(4, 30, 4, 4);
    EXPECT_EQ(fittingLayoutScale(client, frame, kScreen), 1.0);
    EXPECT_EQ(fittingLayoutScale(client, frame, {0, 0, 664, 433}), 1.0);
    EXPECT_DOUBLE_EQ(fittingLayoutScale(client, frame, {0, 0, 640, 512}), 632.0 / 656.0);
    EXPECT_DOUBLE_EQ(fittingLayoutScale(client, frame, {0, 0, 1024, 400}), 366.0 / 399.0);
}

// ---- The program's windows ----

/** The expected corner of a window's outer frame centred over over, kept on the screen. */
QPoint centredOver(const QRect& over, const QWidget& window) {
    const QRect area = window.screen()->availableGeometry();
    const QSize outer = window.frameGeometry().size();
    QPoint corner(over.x() + (over.width() - outer.width()) / 2,
                  over.y() + (over.height() - outer.height()) / 2);
    corner.setX(std::clamp(corner.x(), area.left(), area.right() + 1 - outer.width()));
    corner.setY(std::clamp(corner.y(), area.top(), area.bottom() + 1 - outer.height()));
    return corner;
}

class Placement : public MainWindow {
protected:
    void SetUp() override {
        MainWindow::SetUp();
        showActive();
    }

    /**
     * Runs command and, while the first modal window of the kind found is open, records where
     * it lies and where it should; then closes it.
     */
    void whileOpen(const std::function<void()>& command,
                   const std::function<QWidget*(QWidget& modal)>& find) {
        bool seen = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || !modal->isVisible()) {
                return;
            }
            if (QWidget* window = find(*modal); window != nullptr && !seen) {
                seen = true;
                placed = window->frameGeometry().topLeft();
                expected = centredOver(form->frameGeometry(), *window);
                onScreen = window->screen()->availableGeometry().contains(window->frameGeometry());
            }
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                box->button(QMessageBox::Ok)->click();
            } else if (qobject_cast<FormProcess*>(modal) != nullptr) {
                // Up before its port error: it closes by itself once that is answered, and
                // closing it now would end it before the box is seen.
            } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->reject();
            }
        });
        poll.start();
        command();
        EXPECT_TRUE(seen);
    }

    void openPortDialog() {
        whileOpen([this] { form->CommandComPort_Click(); },
                  [](QWidget& modal) { return qobject_cast<FormComPort*>(&modal); });
    }

    /** A read on a port that is not there: the transfer window is up behind its port error. */
    void openTransferWindow() {
        whileOpen([this] { form->CommandRead_Click(); },
                  [](QWidget& modal) -> QWidget* {
                      return qobject_cast<QMessageBox*>(&modal) != nullptr
                                 ? qobject_cast<FormProcess*>(modal.parentWidget())
                                 : nullptr;
                  });
    }

    /** Waits until the window system has put the main window's frame at corner. */
    ::testing::AssertionResult movedTo(QPoint corner) {
        return test::eventually([&] { return form->frameGeometry().topLeft() == corner; },
                                test::kDefaultWaitMs, "the main window's move");
    }

    QPoint placed;
    QPoint expected;
    bool onScreen = false;
};

TEST_F(Placement, TheMainWindowComesUpCentredOnTheScreen) {
    const QRect area = form->screen()->availableGeometry();
    EXPECT_EQ(form->frameGeometry().topLeft(), centredOver(area, *form));
}

TEST_F(Placement, ThePortDialogIsCentredOverTheMainWindow) {
    openPortDialog();
    EXPECT_EQ(placed, expected);
    // Shown again after the main window has moved: centred over its new place.
    form->move(40, 500);
    ASSERT_TRUE(movedTo({40, 500}));
    openPortDialog();
    EXPECT_EQ(placed, expected);
}

TEST_F(Placement, TheTransferWindowIsCentredOverTheMainWindow) {
    openTransferWindow();
    EXPECT_EQ(placed, expected);
}

TEST_F(Placement, ADialogOverAMainWindowPastTheScreenEdgeStaysOnTheScreen) {
    form->move(1100, 900);
    ASSERT_TRUE(movedTo({1100, 900}));
    openPortDialog();
    EXPECT_EQ(placed, expected);
    EXPECT_TRUE(onScreen);
    openTransferWindow();
    EXPECT_EQ(placed, expected);
    EXPECT_TRUE(onScreen);
}

}  // namespace
}  // namespace tavrel
