#pragma once

#include <QDateTime>
#include <QTextStream>
#include <functional>

#include "StopSignals.h"
#include "TransferRun.h"

namespace tavrel::cli {

/** Where tavrel-cli talks: results to out, progress and errors to err. */
struct Console {
    Console(QTextStream& output, QTextStream& errors, bool isTerminal = false)
        : out(output), err(errors), terminal(isTerminal) {}

    QTextStream& out;
    QTextStream& err;
    /** err is a terminal: progress as a bar redrawn in place. */
    bool terminal = false;
    /** Result lines that did not reach out, told again on err at the end. */
    QString lostOutput;
    /** The failure of out has been told. */
    bool outputFailureTold = false;
};

/** What a test may change about a run; the program runs with the defaults. */
struct RunSettings {
    int watchdogInterval = TransferRun::kWatchdogInterval;
    /** The time that names a backup. */
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    /** Ctrl+C and SIGTERM, which stop a transfer cleanly; null: the default handling. */
    StopSignals* stop = nullptr;
};

}  // namespace tavrel::cli
