// A test main for a desktop of its own: one 1280 x 1024 screen, scaled by TAVREL_DESKTOP_SCALE
// and with or without window frames (TAVREL_DESKTOP_FRAMES), on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QTemporaryFile>

int main(int argc, char** argv) {
    QTemporaryFile config(QDir::tempPath() + QStringLiteral("/tavrel-desktop-XXXXXX.json"));
    if (!config.open()) {
        return 1;
    }
    config.write(QByteArrayLiteral(R"({"windowFrameMargins": )") +
                 QByteArray(TAVREL_DESKTOP_FRAMES) +
                 QByteArrayLiteral(R"(, "screens": [{"name": "Bench", "x": 0, "y": 0,)"
                                   R"( "width": 1280, "height": 1024, "logicalDpi": 96,)"
                                   R"( "logicalBaseDpi": 96, "dpr": 1}]})"));
    config.flush();
    // Set before the application object exists: both are read once, when it starts.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config.fileName()));
    qputenv("QT_SCALE_FACTOR", TAVREL_DESKTOP_SCALE);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
