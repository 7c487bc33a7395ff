// The grid's cell editor: opening over a white cell, the commit, and the walk on Enter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <vector>

#include "EditFixture.h"
#include "Twips.h"

namespace tavrel {
namespace {

using test::EditWindow;
using test::ImageWrite;
using test::ImageWriteLog;

// Drives the grid's cell editor, the single text field Text1 laid over the clicked cell, with real
// clicks and keys, then compares editor, grid text, image bytes and the log of image writes. A
// commit carries the typed text from the editor to the byte in RadioData and to the grid cell.
// CurRow and CurCol name the cell being edited and are shared with the grid refresh, which leaves
// CurCol at 17. The helpers here check the open and the closed state, so a test mostly lists
// clicks, keys and the resulting bytes. A write log is created after the clicks and setup whose
// writes it should not record.
class CellEditor : public EditWindow {
protected:
    /** Gives every value cell its own byte, so a wrong address shows. */
    void patternGrid() {
        for (int col = 1; col <= 16; ++col) {
            // Row 1 becomes 101 to 116 and row 2 becomes 201 to 216. No value repeats and the
            // largest still fits a byte, so a swapped row or a column off by one shows up in the
            // number itself.
            RadioData.set(layout::gridAddress(1, col), static_cast<std::uint8_t>(100 + col));
            RadioData.set(layout::gridAddress(2, col), static_cast<std::uint8_t>(200 + col));
        }
        // The bytes were set behind the grid's back; only the refresh brings them into the cell
        // texts that expectOpenOn() compares with.
        refresh();
    }

    /** The editor is open on (row, col): shown, focused, over the cell, its text selected. */
    void expectOpenOn(int row, int col) {
        EXPECT_EQ(CurRow, row);
        EXPECT_EQ(CurCol, col);
        EXPECT_EQ(grid().Row(), row);
        EXPECT_EQ(grid().Col(), col);
        TextField* editor = form->Text1;
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), editor);
        EXPECT_EQ(editor->text(), grid().TextMatrix(row, col));
        EXPECT_TRUE(wholeTextSelected(editor));
        EXPECT_FALSE(form->EnterPressed);
        // Laid over the cell, 10 twips (a pixel, rounded) narrower and lower.
        FlexGrid& g = grid();
        // The cell's position is relative to the viewport, so the viewport's offset in the grid
        // and the grid's own position are added before comparing with the editor's geometry.
        const QPoint cell = g.pos() + g.viewport()->pos() +
                            QPoint(g.columnViewportPosition(col), g.rowViewportPosition(row));
        const int width = twips(g.columnWidth(col) * kTwipsPerPixel - 10);
        const int height = twips(g.rowHeight(row) * kTwipsPerPixel - 10);
        EXPECT_EQ(editor->geometry(), QRect(cell, QSize(width, height)));
        // States the size again in plain pixels, so a change in the twips rounding cannot shift
        // both sides of the check above unnoticed.
        EXPECT_EQ(editor->geometry().size(), QSize(g.columnWidth(col) - 1, g.rowHeight(row) - 1));
    }

    void expectClosed() {
        EXPECT_TRUE(form->Text1->isHidden());
        EXPECT_NE(QApplication::focusWidget(), form->Text1);
        EXPECT_FALSE(form->EnterPressed);
    }

    // Relies on the editor's whole text being selected, as it is after opening: the first digit
    // replaces the old value, and for an empty text a single Backspace deletes it whole.
    void typeInEditor(const QString& text) {
        if (text.isEmpty()) {
            QTest::keyClick(form->Text1, Qt::Key_Backspace);
        } else {
            QTest::keyClicks(form->Text1, text);
        }
    }
};

TEST_F(CellEditor, OpensOverTheClickedWhiteCellAndEnterStoresAndMovesRight) {
    clickCell(2, 3);
    expectOpenOn(2, 3);
    EXPECT_FALSE(form->Text1->hasFrame());
    EXPECT_EQ(form->Text1->text(), QStringLiteral("35"));

    ImageWriteLog log;
    typeInEditor(QStringLiteral("40"));
    // 1826 is written out instead of calling layout::gridAddress(2, 3), which also pins the
    // address itself.
    EXPECT_EQ(RadioData.at(1826), 35);  // typing changes the editor only
    EXPECT_EQ(grid().TextMatrix(2, 3), QStringLiteral("35"));
    pressEnter(form->Text1);
    EXPECT_EQ(log.writes(), (std::vector<ImageWrite>{{1826, 40}}));
    EXPECT_EQ(grid().TextMatrix(2, 3), QStringLiteral("40"));
    expectOpenOn(2, 4);
}

TEST_F(CellEditor, HeaderCellsOpenTheFirstValueCellOfTheirRowOrColumn) {
    patternGrid();
    clickCell(2, 0);
    expectOpenOn(2, 1);
    clickCell(0, 7);
    expectOpenOn(1, 7);
    clickCell(0, 0);
    expectOpenOn(1, 1);
}

TEST_F(CellEditor, GreyCellsRefuseTheEditorAndClickingOneOnlyCloses) {
    // Column 10 stands for 400 + 5 * 9 = 445 and is the last white one; column 11 is 450, which is
    // not below the upper limit.
    setBand(400, 450);  // points 450 to 475 are grey
    const auto before = tuneBlock();
    clickCell(1, 11);
    EXPECT_TRUE(form->Text1->isHidden());
    EXPECT_EQ(QApplication::focusWidget(), &grid());

    clickCell(1, 10);
    expectOpenOn(1, 10);
    typeInEditor(QStringLiteral("77"));
    clickCell(2, 16);  // grey: the old cell is committed, nothing opens
    expectClosed();
    EXPECT_EQ(grid().TextMatrix(1, 10), QStringLiteral("77"));
    EXPECT_EQ(RadioData.at(layout::gridAddress(1, 10)), 77);
    auto after = tuneBlock();
    // Index 9 is the byte of row 1, column 10. With the one expected change taken back, the
    // comparison shows that the rest of the block is untouched.
    after[9] = before[9];
    EXPECT_EQ(after, before);
}

TEST_F(CellEditor, NoCellOpensWhenTheLowerLimitIsNotBelowTheUpper) {
    // The first point, 480, is already not below 400 and the later ones are higher, so no column
    // is white. The click on (0, 0) shows that a header's detour to (1, 1) meets the same refusal.
    setBand(480, 400);
    for (const auto& [row, col] :
         {std::pair{1, 1}, std::pair{2, 1}, std::pair{0, 0}, std::pair{2, 16}}) {
        clickCell(row, col);
        EXPECT_TRUE(form->Text1->isHidden()) << row << "," << col;
    }
}

TEST_F(CellEditor, AClickOnAnotherWhiteCellCommitsWithoutWalkingAndReopensThere) {
    patternGrid();
    clickCell(1, 2);
    typeInEditor(QStringLiteral("9"));
    ImageWriteLog log;
    clickCell(2, 9);
    EXPECT_EQ(log.writes(), (std::vector<ImageWrite>{{layout::gridAddress(1, 2), 9}}));
    EXPECT_EQ(grid().TextMatrix(1, 2), QStringLiteral("9"));
    // The neighbour that Enter would have moved to still holds its pattern value, 100 + 3.
    EXPECT_EQ(grid().TextMatrix(1, 3), QStringLiteral("103"));
    expectOpenOn(2, 9);
    EXPECT_EQ(form->Text1->text(), QStringLiteral("209"));
}

struct CommitCase {
    const char* typed;
    bool enter;         // Enter, else Tab
    const char* shown;  // editor and cell afterwards
    int stored;         // the byte afterwards
    // False when the number equals the stored byte, even if the text differs from it.
    bool written;       // whether the commit wrote the byte
};

TEST_F(CellEditor, CommitBoundsEmptyAndUnchangedValues) {
    // The pattern value under test is 107. "300" is cut to 255, "012" stores 12 but keeps its
    // leading zero on screen, and "0107" changes the cell's text without a write because its
    // number is still 107. An empty text brings 107 back.
    const CommitCase cases[] = {
        {"300", false, "255", 255, true},    {"9999", true, "255", 255, true},
        {"255", false, "255", 255, true},    {"0", true, "0", 0, true},
        {"012", false, "012", 12, true},     {"", true, "107", 107, false},
        {"", false, "107", 107, false},      {"107", true, "107", 107, false},
        {"0107", false, "0107", 107, false},
    };
    for (const CommitCase& c : cases) {
        SCOPED_TRACE(std::string("typed \"") + c.typed + (c.enter ? "\" Enter" : "\" Tab"));
        patternGrid();
        clickCell(1, 7);
        ASSERT_TRUE(form->Text1->isVisible());
        ImageWriteLog log;
        typeInEditor(QString::fromUtf8(c.typed));
        if (c.enter) {
            pressEnter(form->Text1);
        } else {
            pressTab(form->Text1);
        }
        EXPECT_EQ(grid().TextMatrix(1, 7), QString::fromUtf8(c.shown));
        EXPECT_EQ(RadioData.at(layout::gridAddress(1, 7)), c.stored);
        const std::vector<ImageWrite> expected =
            c.written ? std::vector<ImageWrite>{{layout::gridAddress(1, 7),
                                                 static_cast<std::uint8_t>(c.stored)}}
                      : std::vector<ImageWrite>{};
        EXPECT_EQ(log.writes(), expected);
        if (c.enter) {
            expectOpenOn(1, 8);
        } else {
            expectClosed();
            EXPECT_EQ(form->Text1->text(), QString::fromUtf8(c.shown));
        }
        // After Enter the editor is open on (1, 8). It has to be closed before the next round,
        // because patternGrid() refreshes and so moves CurCol to 17 under an open editor.
        if (form->Text1->isVisible()) {
            pressTab(form->Text1);
        }
    }
}

TEST_F(CellEditor, AnEmptiedEditorRestoresWhatTheImageHoldsAtTheCommit) {
    clickCell(2, 5);
    // No refresh follows, so the grid and the editor still have the old value; 77 can reach the
    // cell only if the commit reads the image.
    RadioData.set(layout::gridAddress(2, 5), 77);  // a sentinel behind the open editor
    ImageWriteLog log;
    typeInEditor({});
    pressTab(form->Text1);
    EXPECT_EQ(grid().TextMatrix(2, 5), QStringLiteral("77"));
    EXPECT_TRUE(log.writes().empty());
}

TEST_F(CellEditor, EnterWalksRowOneThenRowTwoAndClosesAtTheEnd) {
    patternGrid();
    clickCell(1, 1);
    ImageWriteLog log;
    std::vector<ImageWrite> expected;
    for (int row = 1; row <= 2; ++row) {
        for (int col = 1; col <= 16; ++col) {
            SCOPED_TRACE(testing::Message() << row << "," << col);
            // From the second round on, this also checks where the previous Enter went, including
            // the step from (1, 16) to (2, 1).
            expectOpenOn(row, col);
            // Gives 17 to 32 in row 1 and 33 to 48 in row 2. None equals the pattern value of its
            // cell, so each Enter must write exactly once.
            const int value = row * 16 + col;
            typeInEditor(QString::number(value));
            pressEnter(form->Text1);
            expected.push_back({layout::gridAddress(row, col), static_cast<std::uint8_t>(value)});
        }
    }
    expectClosed();
    // The focus follows the window's order from the editor on.
    EXPECT_EQ(QApplication::focusWidget(), form->TextRssi);
    EXPECT_EQ(log.writes(), expected);
    for (int col = 1; col <= 16; ++col) {
        EXPECT_EQ(grid().TextMatrix(1, col), QString::number(16 + col));
        EXPECT_EQ(grid().TextMatrix(2, col), QString::number(32 + col));
    }
}

TEST_F(CellEditor, AGreyColumnEndsTheWalkOfEitherRow) {
    // Column 9 is 440 and column 10 is 445, so Enter in (1, 9) goes on to (2, 1) and Enter in (2,
    // 9) closes the editor.
    setBand(400, 445);  // columns 1 to 9 are white
    clickCell(1, 9);
    pressEnter(form->Text1);
    expectOpenOn(2, 1);
    clickCell(2, 8);
    pressEnter(form->Text1);
    expectOpenOn(2, 9);
    ImageWriteLog log;
    pressEnter(form->Text1);
    expectClosed();
    EXPECT_TRUE(log.writes().empty());  // the values typed were the ones stored
    // Closing leaves the current cell where the walk ended.
    EXPECT_EQ(CurRow, 2);
    EXPECT_EQ(CurCol, 9);
}

TEST_F(CellEditor, OnlyThePointBelowTheUpperLimitIsEditableInANarrowBand) {
    // The narrowest band a commit of the limits leaves, lower plus one: 400 is below 401, while
    // column 2 at 405 is already grey.
    setBand(400, 401);
    clickCell(1, 1);
    expectOpenOn(1, 1);
    pressEnter(form->Text1);
    expectOpenOn(2, 1);
    pressEnter(form->Text1);
    expectClosed();
    clickCell(1, 2);
    EXPECT_TRUE(form->Text1->isHidden());
}

TEST_F(CellEditor, TheEditorTakesFourDigitsAndNothingElse) {
    clickCell(1, 4);
    // The filter drops x, the minus, the point and the space; the 5 is a digit but comes fifth and
    // no longer fits.
    typeInEditor(QStringLiteral("1x2-3.4 5"));
    EXPECT_EQ(form->Text1->text(), QStringLiteral("1234"));
    pressTab(form->Text1);
    EXPECT_EQ(RadioData.at(layout::gridAddress(1, 4)), 255);
    EXPECT_EQ(grid().TextMatrix(1, 4), QStringLiteral("255"));
}

TEST_F(CellEditor, ABandFieldTakingTheFocusFindsTheCellCommittedBeforeItsRefresh) {
    patternGrid();
    clickCell(1, 5);
    typeInEditor(QStringLiteral("66"));
    // The band commit refreshes the grid from the image, which must hold the cell by then.
    QTest::mouseClick(form->TextFreqHigh, Qt::LeftButton);
    expectClosed();
    EXPECT_EQ(RadioData.at(layout::gridAddress(1, 5)), 66);
    // End drops any selection, so Backspace removes only the last digit: 480 becomes 48, then 481.
    QTest::keyClick(form->TextFreqHigh, Qt::Key_End);
    QTest::keyClick(form->TextFreqHigh, Qt::Key_Backspace);
    QTest::keyClicks(form->TextFreqHigh, QStringLiteral("1"));  // 481
    pressTab(form->TextFreqHigh);
    EXPECT_EQ(grid().TextMatrix(1, 5), QStringLiteral("66"));
    EXPECT_EQ(CurCol, 17);  // the refresh's counter; the editor is closed
    // Leaving the band field commits nothing into the grid.
    EXPECT_EQ(RadioData.at(layout::gridAddress(1, 5)), 66);
    // The cell to the right keeps 100 + 6, so neither commit spilled into it.
    EXPECT_EQ(RadioData.at(layout::gridAddress(1, 6)), 106);
}

TEST_F(CellEditor, ACommitWithoutAnOpenedCellStoresNothing) {
    // The editor was never opened; CurCol is the refresh's counter (17).
    ASSERT_EQ(CurCol, 17);
    const auto before = tuneBlock();
    ImageWriteLog log;
    form->Text1->setText(QStringLiteral("99"));
    std::int16_t key = kKeyEnter;
    // Both handlers are called directly, without a click to set a cell. Column 17 lies outside the
    // value columns 1 to 16, so neither the Enter path nor the focus path may turn the 99 into a
    // write.
    form->Text1_KeyPress(key);
    form->Text1_LostFocus();
    EXPECT_TRUE(log.writes().empty());
    EXPECT_EQ(tuneBlock(), before);
    EXPECT_FALSE(form->EnterPressed);
    EXPECT_TRUE(form->Text1->isHidden());
}

}  // namespace
}  // namespace tavrel
