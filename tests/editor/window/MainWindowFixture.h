#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <memory>
#include <vector>

#include "ChineseFonts.h"
#include "Eventually.h"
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
        mapNoPorts();
    }
    static void TearDownTestSuite() { WindowPortNaming = PortNaming{}; }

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

    /** Every port number leads to no device at all. */
    static void mapNoPorts() { WindowPortNaming.deviceOf = noDevice; }
    /** Port number port leads to device; every other number to no device. */
    static void mapPort(int port, const QString& device) {
        WindowPortNaming.deviceOf = [port, device](int number) {
            return number == port ? device : noDevice(number);
        };
    }
    static QString noDevice(int number) {
        return QStringLiteral("/nonexistent/tavrel-port-%1").arg(number);
    }

    /**
     * Clicks a command and waits until its handler, modal windows and all, has returned. A
     * command that has not returned within timeoutMs fails the test, and its modal windows
     * are then closed, so the handler returns before the window goes. The watch is a timer:
     * it fires inside the command's own modal loop, where a wait below it never would.
     */
    void run(QPushButton* command, int timeoutMs = kCommandTimeoutMs) {
        bool returned = false;
        bool overdue = false;
        QTimer watch;
        watch.setSingleShot(true);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            overdue = true;
            if (QWidget* modal = QApplication::activeModalWidget()) {
                modal->close();
            }
            watch.start(10);  // the next window the command opens goes too
        });
        QTimer::singleShot(0, form.get(), [&] {
            watch.start(timeoutMs);
            QTest::mouseClick(command, Qt::LeftButton);
            returned = true;
            watch.stop();
        });
        while (!returned) {
            QTest::qWait(10);
        }
        EXPECT_FALSE(overdue) << "the command did not return within " << timeoutMs << " ms";
    }

    /** What the window shows: every field and every grid cell. */
    QStringList shown() {
        QStringList all;
        for (QLineEdit* field : form->findChildren<QLineEdit*>()) {
            all << field->text();
        }
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 17; ++col) {
                all << grid().TextMatrix(row, col);
            }
        }
        return all;
    }

    static constexpr int kCommandTimeoutMs = 60000;

    std::unique_ptr<FormMain> form;
};

}  // namespace tavrel::test
