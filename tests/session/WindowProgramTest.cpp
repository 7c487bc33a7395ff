// The built window program's command line, run as a process: what it answers before any window
// opens. Its platform is one that does not exist, so a window that tried to open would fail.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace tavrel {
namespace {

// Starts the built program as a child process and compares its exit status, standard output and
// standard error with what the command line should give. runWindow prepares the environment, waits
// for the process and fills a Finished, which the tests then judge. A status still at -1 with
// empty texts means that the process never started, crashed or ran out of time, so a check for 0
// or 2 fails on it. Each run gets its own copy of the environment, so no variable set for one test
// reaches another.
struct Finished {
    int status = -1;
    QString out;
    QString err;
};

// Null portDevices and empty portDevices differ: null takes the variable out of the environment,
// while an empty but non-null string would set it to nothing.
Finished runWindow(const QStringList& arguments, const QString& portDevices = {},
                   const QString& platform = QStringLiteral("tavrel-no-display")) {
    QProcess window;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    // Removing the variable matters even though the test never set it: the copy of the system
    // environment may hold one from the shell that runs the tests.
    if (portDevices.isNull()) {
        environment.remove(QStringLiteral("TAVREL_PORT_DEVICES"));
    } else {
        environment.insert(QStringLiteral("TAVREL_PORT_DEVICES"), portDevices);
    }
    window.setProcessEnvironment(environment);
    window.start(QStringLiteral(TAVREL_WINDOW_PATH), arguments);
    Finished finished;
    // False after a minute or when the program could not be started. The exit status is asked for
    // as well, because the exit code of a crashed process means nothing.
    if (!window.waitForFinished(60000) || window.exitStatus() != QProcess::NormalExit) {
        // Kills a process that still runs and waits for its end, so that the QProcess is not
        // destroyed with a live child.
        window.kill();
        window.waitForFinished();
        return finished;
    }
    finished.status = window.exitCode();
    finished.out = QString::fromLocal8Bit(window.readAllStandardOutput());
    finished.err = QString::fromLocal8Bit(window.readAllStandardError());
    return finished;
}

TEST(WindowProgram, APortThatLeadsToNoNumberEndsWithStatusTwoBeforeAnyWindow) {
    const QTemporaryDir folder;
    // Only a path: nothing is created in the folder, so no such device exists.
    const QString device = folder.filePath(QStringLiteral("rfcomm0"));
    // Four ways to miss a number: a path that does not exist, a COM number of zero, the option
    // without its value, and the form joined by an equals sign.
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("--port"), device, QStringLiteral("--report")},
          QStringList{QStringLiteral("--port"), QStringLiteral("COM0")},
          QStringList{QStringLiteral("--port")}, QStringList{QStringLiteral("--port=ttyUSB0")}}) {
        const Finished finished = runWindow(arguments);
        EXPECT_EQ(finished.status, 2) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(finished.err.startsWith(QStringLiteral("tavrel: --port")))
            << finished.err.toStdString();
        EXPECT_EQ(finished.out, QString());
    }
    // Without --report the refusal is the same kind of text, and it must spell out the setting
    // that would map this very path.
    EXPECT_TRUE(runWindow({QStringLiteral("--port"), device})
                    .err.contains(QStringLiteral("TAVREL_PORT_DEVICES=COMn=") + device));
}

TEST(WindowProgram, TakesTheDeviceOfAnEntryAsItsPortAndTheHelpNamesTheEntries) {
    const QTemporaryDir folder;
    const QString device = folder.filePath(QStringLiteral("rfcomm0"));
    // An empty ordinary file is enough to give the link below an existing target.
    QFile file(device);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The variable names the link's target and not the link, so the run succeeds only if --port
    // accepts a link to a listed device.
    const QString link = folder.filePath(QStringLiteral("bluetooth-radio"));
    ASSERT_TRUE(QFile::link(device, link));

    // --help answers once the arguments before it are taken.
    const Finished finished = runWindow(
        {QStringLiteral("--port"), link, QStringLiteral("--report"), QStringLiteral("--help")},
        QStringLiteral("COM12=") + device + QStringLiteral(",rubbish,COM0=/dev/x"));
    EXPECT_EQ(finished.status, 0) << finished.err.toStdString();
    EXPECT_TRUE(finished.out.contains(QStringLiteral("--port PORT"))) << finished.out.toStdString();
    EXPECT_TRUE(finished.out.contains(QStringLiteral("--report     For tavrel-cli session")));
    EXPECT_TRUE(finished.out.contains(QStringLiteral("by TAVREL_PORT_DEVICES COM12 is ") + device))
        << finished.out.toStdString();
    // The entries that are not COMn=PATH: one warning, naming each.
    EXPECT_EQ(finished.err, QStringLiteral("TAVREL_PORT_DEVICES: ignored \"rubbish\" (not "
                                           "COMn=PATH); \"COM0=/dev/x\" (the number must be 1 "
                                           "to 99)\n"));
}

TEST(WindowProgram, WithoutTheVariableTheHelpShowsTheFixedMappingAlone) {
    const Finished finished = runWindow({QStringLiteral("--help")});
    EXPECT_EQ(finished.status, 0);
    EXPECT_FALSE(finished.out.contains(QStringLiteral("by TAVREL_PORT_DEVICES")));
    EXPECT_EQ(finished.err, QString());
}

// Qt takes its own options (-platform, -style, ...) when the application is made; anything left
// that the window does not take is refused before a window opens, as every program does.
TEST(WindowProgram, RefusesWhatNeitherItNorQtTakesBeforeAnyWindow) {
    // The second case shows both halves: -platform and its value must be gone by the time the rest
    // is checked, and -x must be the one named.
    const struct {
        QStringList arguments;
        QString error;
    } cases[] = {
        {{QStringLiteral("--frob")}, QStringLiteral("tavrel: unknown option \"--frob\"\n")},
        {{QStringLiteral("--report"), QStringLiteral("-platform"), QStringLiteral("offscreen"),
          QStringLiteral("-x")},
         QStringLiteral("tavrel: unknown option \"-x\"\n")},
        {{QStringLiteral("--port"), QStringLiteral("COM3"), QStringLiteral("radio.bin")},
         QStringLiteral("tavrel: unexpected argument \"radio.bin\"\n")},
    };
    for (const auto& given : cases) {
        // These runs need a platform that exists, since the application has to be made before Qt
        // can take its own options. The offscreen one needs no display.
        const Finished finished =
            runWindow(given.arguments, QString(), QStringLiteral("offscreen"));
        EXPECT_EQ(finished.status, 2) << given.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(finished.err.contains(given.error)) << finished.err.toStdString();
        EXPECT_EQ(finished.out, QString());
    }
}

}  // namespace
}  // namespace tavrel
