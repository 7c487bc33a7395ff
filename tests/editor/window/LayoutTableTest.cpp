// The window follows its layout table row by row, so a row added for a new field is built,
// placed, put in the tab order and chained on Enter with no code of its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "FieldModel.h"
#include "FormLayout.h"
#include "FormMain.h"
#include "MainWindowFixture.h"
#include "Module1.h"
#include "Twips.h"

namespace tavrel {
namespace {

using test::MainWindow;

// Looks only among the window's direct children, so a widget nested inside a control is not taken
// for a row's control. The name is passed with its length, as a string_view need not end in a
// null. Returns null when no child has that name.
QWidget* controlNamed(FormMain& form, std::string_view name) {
    return form.findChild<QWidget*>(
        QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
        Qt::FindDirectChildrenOnly);
}

QString captionOf(fields::FieldId id) {
    return QString::fromStdString(fields::caption(fields::field(id)));
}

// Fails on a row that has no control as well as on one that is built differently. The window must
// be shown first, because isVisible() is false for every child of a hidden window.
TEST_F(MainWindow, EveryRowOfTheLayoutTableIsAControlAtItsPlace) {
    showActive();
    for (const form::Row& row : form::kRows) {
        SCOPED_TRACE(std::string(row.name));
        QWidget* control = controlNamed(*form, row.name);
        ASSERT_NE(control, nullptr);
        // The grid takes its working size at load.
        if (row.kind != form::Kind::Grid) {
            EXPECT_EQ(control->geometry(),
                      twipsRect(row.place.left, row.place.top, row.place.width, row.place.height));
        }
        // Set for a row whose field is not meant for the window: its control still has to exist at
        // its place, but hidden. Rows without a field are never kept.
        const bool kept = row.field && !fields::field(*row.field).inWindow;
        switch (row.kind) {
            case form::Kind::Field:
                EXPECT_EQ(form->controlOf(*row.field), control);
                EXPECT_EQ(control->isVisible(), !kept);
                break;
            case form::Kind::CellEditor:
                // One editor serves all the grid's cells, so controlOf must lead from each
                // grid-row field to this same control.
                for (const fields::Field& f : fields::kFields) {
                    if (fields::isGridRow(f)) {
                        EXPECT_EQ(form->controlOf(f.id), control) << f.name;
                    }
                }
                EXPECT_FALSE(control->isVisible());
                break;
            case form::Kind::CheckBox:
                EXPECT_EQ(form->boxOf(*row.field), control);
                EXPECT_EQ(qobject_cast<QCheckBox*>(control)->text(), captionOf(*row.field));
                EXPECT_EQ(control->isVisible(), !kept);
                break;
            case form::Kind::Label: {
                const auto* label = qobject_cast<QLabel*>(control);
                ASSERT_NE(label, nullptr);
                EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
                if (row.field) {
                    // A label may join the captions of two fields; without a second one the first
                    // stands alone.
                    EXPECT_EQ(label->text(),
                              captionOf(*row.field) +
                                  (row.thenCaption ? captionOf(*row.thenCaption) : QString()));
                }
                EXPECT_EQ(control->isVisible(), !kept && !row.hidden);
                break;
            }
            case form::Kind::Button:
            case form::Kind::Grid:
                EXPECT_TRUE(control->isVisible());
                break;
        }
    }
}

TEST_F(MainWindow, TabOrderIsTheLayoutTablesTabColumn) {
    std::vector<const form::Row*> rows;
    for (const form::Row& row : form::kRows) {
        if (row.tab != form::kNoTab) {
            rows.push_back(&row);
        }
    }
    // Table order need not be tab order, so the rows are sorted by their tab number. Pointers are
    // sorted because kRows itself is const.
    std::sort(rows.begin(), rows.end(),
              [](const form::Row* a, const form::Row* b) { return a->tab < b->tab; });
    std::vector<QWidget*> expected;
    for (const form::Row* row : rows) {
        expected.push_back(controlNamed(*form, row->name));
    }
    // The walk below starts from the first entry, so an empty list must stop the test here.
    ASSERT_FALSE(expected.empty());

    std::vector<QWidget*> chain;
    QWidget* widget = expected.front();
    do {
        // The focus chain also runs through labels and the inner widgets of controls; only the
        // window's own tab stops count. Hidden controls stay in the chain.
        if ((widget->focusPolicy() & Qt::TabFocus) != 0 && widget->parentWidget() == form.get()) {
            chain.push_back(widget);
        }
        // The chain is a ring, so the walk ends back at its start. The limit of 100 ends it if the
        // start never comes round again.
        widget = widget->nextInFocusChain();
    } while (widget != expected.front() && chain.size() < 100);
    EXPECT_EQ(chain, expected);
}

// Enter in a shown field as a technician presses it; a hidden one only through its handler.
TEST_F(MainWindow, EnterInEachFieldGoesWhereItsRowSays) {
    showActive();
    for (const form::Row& row : form::kRows) {
        if (row.kind != form::Kind::Field || !row.enterTo) {
            continue;
        }
        SCOPED_TRACE(std::string(row.name));
        TextField* field = form->controlOf(*row.field);
        TextField* target = form->controlOf(*row.enterTo);
        // A hidden field cannot hold the keyboard focus, so a key sent by focus would not reach
        // it; its handler is called directly.
        if (field->isHidden()) {
            std::int16_t key = kKeyEnter;
            field->KeyPress(key);
        } else {
            field->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == field; }));
            QTest::keyClick(field, Qt::Key_Return);
        }
        if (!target->isHidden()) {
            EXPECT_EQ(QApplication::focusWidget(), target);
        }
        // Arriving by Enter selects the whole text, so typing replaces it. This holds for hidden
        // targets too, unlike the focus check above.
        EXPECT_EQ(target->selectedText(), target->text());
        EXPECT_FALSE(form->EnterPressed);
    }
}

}  // namespace
}  // namespace tavrel
