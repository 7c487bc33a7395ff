#include <gtest/gtest.h>

#include "PrivateDataHome.h"

#include <QApplication>

int main(int argc, char** argv) {
    // Widget tests run headless unless the caller chose a platform (Xvfb, say).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const tavrel::test::PrivateDataHome dataHome;
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
