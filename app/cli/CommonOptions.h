#pragma once

#include <QString>

#include "CliCommand.h"

// The options and argument shapes that several commands share, each declared once; a command
// lists those it takes among its facts.
namespace tavrel::cli {

/** -p, --port PORT, which the command needs; its help tells what PORT takes. */
CliOption portOption();
/** --json: the command prints what help says as JSON. */
CliOption jsonOption(
    const QString& help = QStringLiteral("Print the fields as JSON, for programs."));
/** -f, --force: help says what it lets the command do. */
CliOption forceOption(const QString& help);
/** --trace TRACE: a trace of the transfers, for support. */
CliOption traceOption();

/** An option without a value that sets member of the request. */
CliOption flagOption(const QCommandLineOption& option, bool CliRequest::*member);

/** What PORT takes, as every help that names PORT tells it. */
QString portText();

/** A single FILE, into the request's file. */
ArgumentTake oneFile();
/** Two files A and B, into the request's file and otherFile. */
ArgumentTake twoFiles();
/** Nothing at all; command names the command in the error. */
ArgumentTake noFile(const QString& command);

}  // namespace tavrel::cli
