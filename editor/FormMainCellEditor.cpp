#include <algorithm>

#include "FormMain.h"
#include "Module1.h"
#include "TuneImage.h"
#include "TuneLayout.h"
#include "Twips.h"

// The grid's cell editor: Text1 laid over a clicked cell, its keys, its commit and the walk
// along the two rows on Enter.
namespace tavrel {

namespace {

// The editor is this much narrower and lower than its cell, so the grid lines stay visible.
constexpr int kEditorInsetTwips = 10;
constexpr int kWideRow = 1;
constexpr int kNarrowRow = 2;

bool isValueCell(int row, int col) {
    return row >= kWideRow && row <= kNarrowRow && col >= 1 && col <= layout::kFrequencyPoints;
}

}  // namespace

void FormMain::MSHFlexGridTuneData_Click() {
    FlexGrid& grid = *MSHFlexGridTuneData;
    if (grid.Row() < 0 || grid.Col() < 0) {
        return;  // no current cell
    }
    // The header column stands for the first point; grey points refuse the editor.
    if (!pointBelowUpperLimit(std::max(grid.Col(), 1))) {
        return;
    }
    CurCol = static_cast<std::int16_t>(grid.Col());
    CurRow = static_cast<std::int16_t>(grid.Row());
    EnterPressed = false;
    if (CurCol == 0) {
        CurCol = 1;
        grid.setCol(1);
    }
    if (CurRow == 0) {
        CurRow = kWideRow;
        grid.setRow(kWideRow);
    }

    Text1->setGeometry(twipsRect(grid.Left() + grid.CellLeft(), grid.Top() + grid.CellTop(),
                                 grid.CellWidth() - kEditorInsetTwips,
                                 grid.CellHeight() - kEditorInsetTwips));
    Text1->setText(grid.Text());
    Text1->setVisible(true);
    // The first digit typed replaces the old value.
    focusWithWholeText(*Text1);
}

void FormMain::Text1_KeyPress(std::int16_t& keyAscii) {
    if (filterKey(*Text1, keyAscii, filterMode(layout::gridRowField(1)))) {
        Text1_LostFocus();
    }
}

void FormMain::Text1_LostFocus() {
    if (!isValueCell(CurRow, CurCol)) {
        // Never opened on a cell: there is nothing to store.
        EnterPressed = false;
        Text1->setVisible(false);
        return;
    }
    // An emptied cell, or pasted text that is no number, gets its stored value back and stores
    // nothing; a value is stored only when it differs from the byte.
    commitControl(*Text1, layout::gridRowField(CurRow).id, CurCol);
    // As typed: "012" is stored as 12 but shows as "012" until the next refresh.
    FlexGrid& grid = *MSHFlexGridTuneData;
    grid.setTextMatrix(CurRow, CurCol, Text1->text());

    if (!EnterPressed) {
        Text1->setVisible(false);
        return;
    }
    // Enter walks right along the row to its last white cell, then from row 1 on to row 2.
    const int next = CurCol + 1;
    if (CurCol == layout::kFrequencyPoints || !pointBelowUpperLimit(next)) {
        if (CurRow == kNarrowRow) {
            // Cleared before the editor hides: the commit its loss of focus sets off must
            // not walk on.
            EnterPressed = false;
            Text1->setVisible(false);
            return;
        }
        grid.setRow(kNarrowRow);
        grid.setCol(1);
    } else {
        grid.setRow(CurRow);
        grid.setCol(next);
    }
    MSHFlexGridTuneData_Click();
    if (EnterPressed) {
        // The next cell refused the editor after all: close instead of leaving Enter pending.
        EnterPressed = false;
        Text1->setVisible(false);
    }
}

}  // namespace tavrel
