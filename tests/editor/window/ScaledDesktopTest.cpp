// The main window on a desktop scaled by 2 on a 1280 x 1024 screen: 640 x 512 device-independent
// pixels, less than the window's design needs. The whole layout shrinks to fit, and keeps
// working.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "FormComPort.h"
#include "FormMain.h"
#include "MainWindowFixture.h"
#include "Twips.h"

namespace tavrel {
namespace {

using test::MainWindow;

class ScaledDesktop : public MainWindow {
protected:
    void SetUp() override {
        MainWindow::SetUp();
        showActive();
    }

    // Measured in device-independent pixels, like the widget geometry it is compared with, and
    // without the space reserved for things such as a taskbar.
    QRect area() const { return form->screen()->availableGeometry(); }
};

// Checks the setup the other tests rest on: 656 is the design width, 9840 twips at 15 twips to the
// pixel. On a wider screen nothing would need to shrink.
TEST_F(ScaledDesktop, TheScreenIsTooSmallForTheWindowsDesign) {
    EXPECT_EQ(form->screen()->devicePixelRatio(), 2.0);
    EXPECT_LT(area().width(), 656);
}

TEST_F(ScaledDesktop, TheMainWindowLiesWhollyOnTheScreen) {
    // frameGeometry() includes the title bar and borders, so fitting only the client area is not
    // enough.
    EXPECT_TRUE(area().contains(form->frameGeometry()))
        << form->frameGeometry().x() << "," << form->frameGeometry().y() << " "
        << form->frameGeometry().width() << "x" << form->frameGeometry().height();
    EXPECT_LT(layoutScale(), 1.0);
    EXPECT_EQ(form->size(), QSize(twips(9840), twips(5985)));
    EXPECT_EQ(form->minimumSize(), form->maximumSize()) << "still a fixed border";
}

TEST_F(ScaledDesktop, EveryControlShrinksWithTheWindowAndStaysInside) {
    const QRect client = form->rect();
    // Only direct children are taken, because a widget's geometry is relative to its parent; a
    // deeper one could not be compared with the form's rectangle.
    for (QWidget* control : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // The version label reaches past the right edge by design.
        if (control == form->LabelVersion || control->isHidden()) {
            continue;
        }
        SCOPED_TRACE(control->metaObject()->className());
        EXPECT_TRUE(client.contains(control->geometry()));
    }
    EXPECT_EQ(form->TextRssi->geometry(), twipsRect(2520, 1920, 1455, 375));
    EXPECT_EQ(form->CommandRead->geometry(), twipsRect(5160, 4440, 1215, 375));
    // The texts shrink with the layout, and a little further where they would be cut.
    EXPECT_LE(form->font().pointSizeF(), 9.0 * layoutScale());
    // The range allows up to one point of extra shrinking: at a scale of 0.9 the font may be 7.1
    // to 8.1 points. The grid's font gets no such allowance.
    EXPECT_GE(form->font().pointSizeF(), 9.0 * layoutScale() - 1.0);
    EXPECT_DOUBLE_EQ(grid().font().pointSizeF(), 9.0 * layoutScale());
}

TEST_F(ScaledDesktop, TheCellEditorStillCoversTheClickedCell) {
    FlexGrid& g = grid();
    const QPoint centre(g.columnViewportPosition(5) + g.columnWidth(5) / 2,
                        g.rowViewportPosition(2) + g.rowHeight(2) / 2);
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, centre);
    ASSERT_TRUE(form->Text1->isVisible());
    // The cell's position is relative to the viewport, so the offsets of the grid and its viewport
    // are added to reach the coordinates in which the editor's geometry is given.
    const QRect cell(g.pos() + g.viewport()->pos() +
                         QPoint(g.columnViewportPosition(5), g.rowViewportPosition(2)),
                     QSize(g.columnWidth(5), g.rowHeight(2)));
    const QRect editor = form->Text1->geometry();
    EXPECT_EQ(editor.topLeft(), cell.topLeft());
    EXPECT_TRUE(cell.contains(editor));
    // The editor may be up to 2 pixels smaller than the cell but, by the check above, must not
    // stick out of it.
    EXPECT_GE(editor.width(), cell.width() - 2);
    EXPECT_GE(editor.height(), cell.height() - 2);
}

TEST_F(ScaledDesktop, ThePortDialogComesUpOnTheScreenOverTheMainWindow) {
    QRect placed;
    // Queued before the click because the dialog's modal loop holds up the call below; the lambda
    // runs inside that loop, records the position and closes the dialog so the call can return.
    QTimer::singleShot(0, form.get(), [&] {
        ASSERT_TRUE(test::eventually(
            [] { return qobject_cast<FormComPort*>(QApplication::activeModalWidget()) != nullptr; },
            test::kDefaultWaitMs, "the port dialog"));
        QWidget* dialog = QApplication::activeModalWidget();
        placed = dialog->frameGeometry();
        qobject_cast<QDialog*>(dialog)->reject();
    });
    form->CommandComPort_Click();
    // A null rectangle is not contained in any other, so this also fails if the lambda recorded
    // nothing.
    EXPECT_TRUE(area().contains(placed));
    const QPoint offset = placed.center() - form->frameGeometry().center();
    // Centres are whole pixels, so an odd difference in size can leave them one pixel apart.
    EXPECT_LE(offset.manhattanLength(), 1);
}

}  // namespace
}  // namespace tavrel
