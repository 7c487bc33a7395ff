#pragma once

#include <QDateTime>
#include <QTextStream>
#include <functional>
#include <optional>

#include "StopSignals.h"
#include "TransferRun.h"

namespace tavrel::cli {

/** Where tavrel-cli talks: results to out, progress and errors to err. */
struct Console {
    Console(QTextStream& output, QTextStream& errors, bool isTerminal = false)
        : out(output), err(errors), terminal(isTerminal) {}

    QTextStream& out;
    QTextStream& err;
    /** err is a terminal that can redraw a line (stderrRedraws()): progress as a bar. */
    bool terminal = false;
    /** Result lines that did not reach out, told again on err at the end. */
    QString lostOutput;
    /** The failure of out has been told. */
    bool outputFailureTold = false;
};

class CommandRecord;

/** One line of standard input without its end; none at its end. */
std::optional<QString> readStandardInputLine();
/** Standard input is a terminal: a technician (or a barcode scanner) types there. */
bool stdinIsTerminal();

/** What a test may change about a run; the program runs with the defaults. */
struct RunSettings {
    int watchdogInterval = TransferRun::kWatchdogInterval;
    /** The time that names a backup. */
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    /** Ctrl+C and SIGTERM, which stop a transfer cleanly; null: the default handling. */
    StopSignals* stop = nullptr;
    /** Where "--unit -" reads the unit's identity, and whether a person types it there. */
    std::function<std::optional<QString>()> readInputLine = readStandardInputLine;
    bool inputIsTerminal = stdinIsTerminal();
    /** The record of the radio command running, which its transfers fill in; null for none. */
    CommandRecord* record = nullptr;
};

}  // namespace tavrel::cli
