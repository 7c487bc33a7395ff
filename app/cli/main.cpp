// tavrel-cli: reads, writes, verifies and shows the radio's tuning block from the command
// line, with the window's link and run logic and without a window.

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>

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

}  // namespace

int main(int argc, char** argv) {
    keepStandardDescriptors();
    // A reader that went away makes a write fail (EPIPE), reported like any other.
    std::signal(SIGPIPE, SIG_IGN);
    const QStringList arguments = byteArguments(argc, argv);
    // Pictures and reports need Qt Gui's fonts, not a screen: those commands paint offscreen,
    // and every other one runs on Qt Core alone, with or without a display.
    std::unique_ptr<QCoreApplication> app;
    if (tavrel::cli::commandPaints(arguments)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("tavrel-cli"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    tavrel::cli::Console console{out, err, tavrel::cli::stderrRedraws()};
    tavrel::StopSignals stop;
    tavrel::StopSignals::setEndHook(&tavrel::removePendingFiles);
    tavrel::cli::RunSettings settings;
    settings.stop = &stop;
    try {
        return tavrel::cli::runCli(arguments, console, settings);
    } catch (const std::exception& error) {
        err << "tavrel-cli: internal error: " << error.what() << '\n';
        return tavrel::cli::toInt(tavrel::cli::ExitCode::Internal);
    }
}
