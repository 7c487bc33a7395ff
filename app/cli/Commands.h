#pragma once

#include <QDateTime>
#include <QStringList>
#include <QTextStream>
#include <functional>

#include "CommandLine.h"
#include "ExitCode.h"
#include "StopSignals.h"
#include "TransferRun.h"

namespace tavrel::cli {

/** Where tavrel-cli talks: results to out, progress and errors to err. */
struct Console {
    QTextStream& out;
    QTextStream& err;
    /** err is a terminal: progress as a bar redrawn in place. */
    bool terminal = false;
};

/** What a test may change about a run; the program runs with the defaults. */
struct RunSettings {
    int watchdogInterval = TransferRun::kWatchdogInterval;
    /** The time that names a backup. */
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    /** Ctrl+C and SIGTERM, which stop a transfer cleanly; null: the default handling. */
    StopSignals* stop = nullptr;
};

/** Carries out a parsed request and reports on console; the exit status. */
ExitCode runRequest(const CliRequest& request, Console& console, const RunSettings& settings = {});

/** The whole program: parses arguments (the program's name first), runs, reports. */
int runCli(const QStringList& arguments, Console& console, const RunSettings& settings = {});

}  // namespace tavrel::cli
