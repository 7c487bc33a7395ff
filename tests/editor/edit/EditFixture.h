#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <array>
#include <cstdint>

#include "FormMain.h"
#include "ImageWriteLog.h"
#include "MainWindowFixture.h"
#include "Module1.h"
#include "TuneImage.h"
#include "TuneLayout.h"

namespace tavrel::test {

// The main window as the program starts it, shown and active so the focus moves as it does for
// the technician. Helpers type and click with real events.
class EditWindow : public MainWindow {
protected:
    void SetUp() override {
        MainWindow::SetUp();
        CurRow = 0;
        showActive();
    }

    /** Gives the field the focus and selects its whole text, as a technician would. */
    static void focusAll(TextField* field) {
        field->SetFocus();
        ASSERT_EQ(QApplication::focusWidget(), field);
        field->selectAll();
    }

    /** Replaces the field's text with real keys: the whole text selected, then typed over. */
    static void retype(TextField* field, const QString& text) {
        focusAll(field);
        if (text.isEmpty()) {
            QTest::keyClick(field, Qt::Key_Backspace);
        } else {
            QTest::keyClicks(field, text);
        }
    }

    static void pressEnter(QWidget* widget) { QTest::keyClick(widget, Qt::Key_Return); }
    static void pressTab(QWidget* widget) { QTest::keyClick(widget, Qt::Key_Tab); }
    /** Leaves a field as a technician does: by Enter, or by Tab. */
    static void leaveBy(QWidget* widget, bool enter) {
        enter ? pressEnter(widget) : pressTab(widget);
    }

    /** A real mouse click in the middle of a grid cell. */
    void clickCell(int row, int col) {
        FlexGrid& g = grid();
        const QPoint centre(g.columnViewportPosition(col) + g.columnWidth(col) / 2,
                            g.rowViewportPosition(row) + g.rowHeight(row) / 2);
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, centre);
    }

    /**
     * Sets both band limits in the image and shows them, as a read would. The focus goes to a
     * button first: leaving a band field later would commit it and put the limits in order.
     */
    void setBand(int low, int high) {
        focusAway();
        const auto encode = [](int address, int value) {
            RadioData.set(address,
                          static_cast<std::uint8_t>((value / 100) * 16 + (value / 10) % 10));
            RadioData.set(address + 1, static_cast<std::uint8_t>((value % 10) * 16));
        };
        encode(layout::kBandLow, low);
        encode(layout::kBandHigh, high);
        refresh();
    }

    /** Moves the focus to a control without a commit (the Read button). */
    void focusAway() {
        form->CommandRead->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), form->CommandRead);
    }

    static bool wholeTextSelected(const TextField* field) {
        return field->selectedText() == field->text() && field->SelStart() == 0;
    }

    static QString selection(const TextField* field) { return field->selectedText(); }

    /** The 256 bytes of the tuning block as they stand now. */
    static std::array<std::uint8_t, layout::kTuneBlockLength> tuneBlock() {
        std::array<std::uint8_t, layout::kTuneBlockLength> block{};
        for (int i = 0; i < layout::kTuneBlockLength; ++i) {
            block[static_cast<std::size_t>(i)] = RadioData.at(layout::kTuneBlockStart + i);
        }
        return block;
    }
};

}  // namespace tavrel::test
