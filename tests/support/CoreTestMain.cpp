/*
 * Runs the linked GoogleTest cases inside a QCoreApplication, after PrivateDataHome has redirected
 * the data directory.
 */
#include <gtest/gtest.h>

#include "PrivateDataHome.h"

#include <QCoreApplication>

// dataHome is declared first, so its folder is removed last, after app is gone.
int main(int argc, char** argv) {
    const tavrel::test::PrivateDataHome dataHome;
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
