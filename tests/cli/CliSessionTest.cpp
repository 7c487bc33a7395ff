// tavrel-cli session refusing to start, without any display: what it refuses is refused before
// a byte goes to the radio and before anything is recorded.
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "CliTestSupport.h"
#include "ExitCode.h"
#include "RecordStore.h"
#include "RecordsLocation.h"
#include "VirtualRadio.h"

namespace tavrel::cli {
namespace {

using tavrel::test::VirtualRadio;

/** The records at path: none when there is no database there. */
qint64 recordCount(const QString& path) {
    const auto location = records::parseRecordsLocation(path);
    if (!location.ok()) {
        return -1;
    }
    records::RecordStore::Options options;
    options.create = false;
    auto store = records::RecordStore::open(location.value(), options);
    if (!store.ok()) {
        return 0;
    }
    const auto head = store.value()->head();
    return head.ok() ? head.value().number : -1;
}

TEST(CliSession, ADevicePathWithoutAComNumberIsRefusedBeforeTheRadioIsRead) {
    const QTemporaryDir folder;
    VirtualRadio radio;
    const QString records = folder.filePath(QStringLiteral("records.sqlite"));
    // The test main forgets TAVREL_PORT_DEVICES: nothing gives the device a number.
    const test::CliRun run =
        test::runCli(folder.path(), {QStringLiteral("session"), QStringLiteral("--port"),
                                     radio.devicePath(), QStringLiteral("--unit"),
                                     QStringLiteral("U-1"), QStringLiteral("--records"), records});
    EXPECT_EQ(run.code, toInt(ExitCode::Usage)) << run.describe();
    EXPECT_TRUE(run.err.contains(QStringLiteral("has no COM number"))) << run.describe();
    EXPECT_TRUE(run.err.contains(QStringLiteral("nothing was read"))) << run.describe();
    EXPECT_EQ(radio.received(), QByteArray());
    EXPECT_EQ(recordCount(records), 0);
}

TEST(CliSession, AMissingWindowProgramIsAClearErrorBeforeTheRadioIsRead) {
    // tavrel-cli alone in a folder of the build tree: no window beside it nor one floor up,
    // and a PATH that leads to none.
    QTemporaryDir alone(QCoreApplication::applicationDirPath() +
                        QStringLiteral("/session-no-window-XXXXXX"));
    ASSERT_TRUE(alone.isValid());
    const QString cli = alone.filePath(QStringLiteral("tavrel-cli"));
    ASSERT_TRUE(::link(TAVREL_CLI_PATH, QFile::encodeName(cli).constData()) == 0 ||
                QFile::copy(QStringLiteral(TAVREL_CLI_PATH), cli));
    ASSERT_FALSE(QFile::exists(alone.filePath(QStringLiteral("../tavrel"))));

    VirtualRadio radio;
    const QTemporaryDir folder;
    const QString records = folder.filePath(QStringLiteral("records.sqlite"));
    QProcess process;
    process.setWorkingDirectory(folder.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), alone.path());
    environment.insert(QStringLiteral("TAVREL_PORT_DEVICES"),
                       QStringLiteral("COM5=") + radio.devicePath());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
    process.setProcessEnvironment(environment);
    process.start(cli, {QStringLiteral("session"), QStringLiteral("--port"), QStringLiteral("COM5"),
                        QStringLiteral("--unit"), QStringLiteral("U-1"),
                        QStringLiteral("--records"), records});
    ASSERT_TRUE(process.waitForStarted(10000)) << process.errorString().toStdString();
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), toInt(ExitCode::File)) << err.toStdString();
    EXPECT_TRUE(
        err.contains(QStringLiteral("the window program tavrel is neither beside "
                                    "tavrel-cli nor on PATH; nothing was read")))
        << err.toStdString();
    EXPECT_EQ(radio.received(), QByteArray());
    EXPECT_EQ(recordCount(records), 0);
}

}  // namespace
}  // namespace tavrel::cli
