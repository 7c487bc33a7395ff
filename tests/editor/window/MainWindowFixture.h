#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>
#include <vector>

#include "ChineseFonts.h"
#include "FlexGrid.h"
#include "FormMain.h"
#include "Module1.h"
#include "PortMapping.h"
#include "TransferGlobals.h"
#include "TuneImage.h"

namespace tavrel::test {

// The main window as the program starts it: a zero image, then the window's load.
class MainWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        installChineseFontFallbacks();
        // No transfer may reach a real serial port from here.
        setPortMappingForTests(
            [](int number) { return QStringLiteral("/nonexistent/tavrel-port-%1").arg(number); });
    }
    static void TearDownTestSuite() { resetPortMappingForTests(); }

    void SetUp() override {
        RadioData = TuneImage{};
        ReadMode = false;
        TransferOk = false;
        ComPortNumber = 7;
        CurCol = 0;
        form = std::make_unique<FormMain>();
    }

    void showActive() {
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    void refresh() {
        form->AnalyseBandData();
        form->AnalyseTuneData();
    }

    FlexGrid& grid() { return *form->MSHFlexGridTuneData; }

    /** Background of a value cell, read through the grid's current cell. */
    QColor cellColour(int row, int col) {
        grid().setRow(row);
        grid().setCol(col);
        return grid().CellBackColor();
    }

    /** The columns 1..16 whose cells have the window background; both rows must agree. */
    std::vector<int> whiteColumns() {
        std::vector<int> white;
        const QColor window = systemColorWindow(grid());
        const QColor workspace = systemColorAppWorkspace(grid());
        for (int col = 1; col <= 16; ++col) {
            const QColor wide = cellColour(1, col);
            const QColor narrow = cellColour(2, col);
            EXPECT_EQ(wide, narrow) << "column " << col;
            EXPECT_TRUE(wide == window || wide == workspace) << "column " << col;
            if (wide == window) {
                white.push_back(col);
            }
        }
        return white;
    }

    static std::vector<int> columns(int from, int to) {
        std::vector<int> result;
        for (int col = from; col <= to; ++col) {
            result.push_back(col);
        }
        return result;
    }

    std::unique_ptr<FormMain> form;
};

}  // namespace tavrel::test
