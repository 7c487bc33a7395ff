#include <gtest/gtest.h>

#include <QCoreApplication>

#include "PlainEventLoop.h"

int main(int argc, char** argv) {
    tavrel::preferPlainEventLoop();  // the programs' own event loop
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
