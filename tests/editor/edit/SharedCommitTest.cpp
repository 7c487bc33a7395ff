// The model's commit cases typed into the window's own controls, and its display cases shown
// by the window's refresh: the window stores and shows what the model's test and the
// command-line tests say.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <string>

#include "EditFixture.h"
#include "FieldCommitCases.h"
#include "FieldShowCases.h"
#include "FieldRules.h"

namespace tavrel {
namespace {

using fields::FieldId;
using fields::test::CommitCase;
using test::EditWindow;

class WindowCommits : public EditWindow, public ::testing::WithParamInterface<CommitCase> {
protected:
    /** The text field that shows the field, as the window's layout table builds it; nullptr
     *  for the flag boxes. */
    TextField* control(FieldId id) { return form->controlOf(id); }

    /** The field's commit as the window raises it when the focus leaves the field. */
    static void commit(TextField& field) { emit field.LostFocus(); }
};

TEST_P(WindowCommits, StoreWhatTheTableSays) {
    const CommitCase& c = GetParam();
    TextField* field = control(c.id);
    const fields::Field& f = fields::field(c.id);
    if (field == nullptr) {
        // A flag is a check box: "1" ticks it, "0" clears it, from the other state.
        QCheckBox* box = form->boxOf(c.id);
        ASSERT_NE(box, nullptr);
        const bool tick = std::string(c.typed) == "1";
        RadioData.set(fields::addressOf(f), c.before.at(0));
        form->Refreshing = true;
        box->setChecked(!tick);
        form->Refreshing = false;
        box->setChecked(tick);
        EXPECT_EQ(RadioData.at(fields::addressOf(f)), c.after.at(0));
        return;
    }
    focusAway();  // no band field commits behind the case's back
    for (std::size_t i = 0; i < c.before.size(); ++i) {
        RadioData.set(fields::addressOf(f, c.point) + static_cast<int>(i), c.before[i]);
    }
    if (fields::isGridRow(f)) {
        CurRow = static_cast<std::int16_t>(c.id == FieldId::Sensitivity ? 1 : 2);
        CurCol = static_cast<std::int16_t>(c.point);
    }
    field->setText(QString::fromUtf8(c.typed));
    commit(*field);
    EXPECT_EQ(field->text(), QString::fromUtf8(c.text != nullptr ? c.text : c.typed));
    for (std::size_t i = 0; i < c.after.size(); ++i) {
        EXPECT_EQ(RadioData.at(fields::addressOf(f, c.point) + static_cast<int>(i)), c.after[i])
            << i;
    }
}

// The case name becomes part of the test name, so names in the table must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Fields, WindowCommits, ::testing::ValuesIn(fields::test::kCommitCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

using fields::test::ShowCase;

// The opposite direction to WindowCommits: here the image is given and the controls are read.
class WindowShows : public EditWindow, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(WindowShows, WhatTheModelShows) {
    const ShowCase& c = GetParam();
    RadioData = fields::test::imageFor(c);
    // The controls follow the image through these two calls, so both come after it has been
    // replaced.
    form->AnalyseBandData();
    form->AnalyseTuneData();
    const fields::Field& f = fields::field(c.id);
    if (fields::isGridRow(f)) {
        const int row = c.id == FieldId::Sensitivity ? 1 : 2;
        FlexGrid& grid = *form->MSHFlexGridTuneData;
        EXPECT_EQ(grid.TextMatrix(row, c.point), QString::fromUtf8(c.text));
        // TextMatrix takes its cell as arguments, but CellBackColor reads the current cell, so row
        // and column have to be set first.
        grid.setRow(row);
        grid.setCol(c.point);
        // Compared for equality with greyed, so a cell that is grey without reason fails just as
        // one that should be grey and is not. The form's own limit check must give the matching
        // answer.
        EXPECT_EQ(grid.CellBackColor() == systemColorAppWorkspace(grid), c.greyed);
        EXPECT_EQ(form->pointBelowUpperLimit(c.point), !c.greyed);
    } else if (QCheckBox* box = form->boxOf(c.id)) {
        EXPECT_EQ(box->isChecked(), std::string(c.text) == "1");
    } else {
        // Stops the test here for an id with no control, before the pointer is used below.
        ASSERT_NE(form->controlOf(c.id), nullptr);
        EXPECT_EQ(form->controlOf(c.id)->text(), QString::fromUtf8(c.text));
    }
    // Some refreshes write a value back into the image. Such a case names the value the field must
    // then hold; for the others the whole image must still equal a freshly built one, so a refresh
    // that changes a byte elsewhere is noticed.
    if (c.refreshStores) {
        EXPECT_EQ(fields::storedValue(RadioData, f), *c.refreshStores);
    } else {
        EXPECT_EQ(RadioData, fields::test::imageFor(c));
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, WindowShows, ::testing::ValuesIn(fields::test::kShowCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace tavrel
