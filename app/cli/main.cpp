// tavrel-cli: reads, writes, verifies and shows the radio's tuning block from the command
// line, with the window's link and run logic and without a window.

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

#include "CommandLine.h"
#include "Commands.h"
#include "FileName.h"
#include "Progress.h"
#include "SafeFile.h"
#include "StopSignals.h"

namespace {

// A standard descriptor that was closed (">&-") would be taken by the first file opened, and
// results meant for the terminal would go into a block file. Read-only /dev/null in its place
// makes every write to it fail, which the commands report.
void keepStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int null = ::open("/dev/null", O_RDONLY);
            if (null >= 0 && null != fd) {
                ::dup2(null, fd);
                ::close(null);
            }
        }
    }
}

// The arguments as bytes, so that a file name that is not UTF-8 still names its file.
QStringList byteArguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << tavrel::decodeFileName(QByteArray(argv[i]));
    }
    return arguments;
}

// Qt Gui wants a runtime folder of the user's own and, where XDG_RUNTIME_DIR names none (a
// login without a session: cron, ssh -T, a service), says so on standard error and makes one
// in /tmp that stays. A private one for this run, made as Qt expects it (the user's own, mode
// 0700), keeps the program's output its own and goes with the run; null where one is named.
std::optional<QTemporaryDir> privateRuntimeFolder() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        return std::nullopt;
    }
    std::optional<QTemporaryDir> folder(std::in_place,
                                        QDir::tempPath() + QStringLiteral("/tavrel-cli-XXXXXX"));
    if (!folder->isValid()) {
        // Qt then makes its own and says so: a warning, never a failure of the command.
        return std::nullopt;
    }
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder->path()));
    return folder;
}

}  // namespace

int main(int argc, char** argv) {
    keepStandardDescriptors();
    // A reader that went away makes a write fail (EPIPE), reported like any other.
    std::signal(SIGPIPE, SIG_IGN);
    const QStringList arguments = byteArguments(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    try {
        // Parsed before any application exists: only a command that paints needs Qt Gui, and
        // its help and its usage errors do not.
        const tavrel::cli::ParsedCommandLine parsed = tavrel::cli::parseCommandLine(arguments);
        // Pictures and reports need Qt Gui's fonts, not a screen: those commands paint
        // offscreen, and every other one runs on Qt Core alone, with or without a display.
        std::optional<QTemporaryDir> runtime;
        std::unique_ptr<QCoreApplication> app;
        if (tavrel::cli::runsPaintingCommand(parsed)) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            runtime = privateRuntimeFolder();
            app = std::make_unique<QGuiApplication>(argc, argv);
        } else {
            app = std::make_unique<QCoreApplication>(argc, argv);
        }
        QCoreApplication::setApplicationName(QStringLiteral("tavrel-cli"));
        tavrel::cli::Console console{out, err, tavrel::cli::stderrRedraws()};
        tavrel::StopSignals stop;
        tavrel::StopSignals::setEndHook(&tavrel::removePendingFiles);
        tavrel::cli::RunSettings settings;
        settings.stop = &stop;
        return tavrel::cli::runParsed(parsed, console, settings);
    } catch (const std::exception& error) {
        err << "tavrel-cli: internal error: " << error.what() << '\n';
        return tavrel::cli::toInt(tavrel::cli::ExitCode::Internal);
    }
}
