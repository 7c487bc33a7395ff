// tavrel-cli: reads, writes, verifies and shows the radio's tuning block from the command
// line, with the window's link and run logic and without a window.

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <exception>

#include "Commands.h"
#include "Progress.h"
#include "StopSignals.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavrel-cli"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    tavrel::cli::Console console{out, err, tavrel::cli::stderrIsTerminal()};
    tavrel::StopSignals stop;
    tavrel::cli::RunSettings settings;
    settings.stop = &stop;
    try {
        return tavrel::cli::runCli(QCoreApplication::arguments(), console, settings);
    } catch (const std::exception& error) {
        err << "tavrel-cli: internal error: " << error.what() << '\n';
        return tavrel::cli::toInt(tavrel::cli::ExitCode::Internal);
    }
}
