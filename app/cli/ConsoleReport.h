#pragma once

#include <QJsonObject>
#include <QString>

#include "Console.h"
#include "ExitCode.h"

// How every command of tavrel-cli talks to the technician: results on standard output, failures
// on standard error, paths as a shell takes them back.
namespace tavrel::cli {

/**
 * A path as every message names it: as it would be typed into a shell command, quoted unless
 * every character is one the shell takes literally, so that pasting it back names the same file.
 */
QString shown(const QString& path);
/** The same word as shown(), where a command line is printed for pasting. */
QString quoted(const QString& path);

/** A path as a value (in JSON, a record, a picture): as typed, never quoted. */
QString nameValue(const QString& path);

/** "tavrel-cli: " + message on standard error; returns code, the command's exit status. */
ExitCode fail(Console& console, ExitCode code, const QString& message);

/** A result line on standard output; one that cannot be written is kept for finishOutput(). */
void say(Console& console, const QString& text);

/** A JSON report on standard output; outputStatus() tells whether it went out. */
void printJson(Console& console, const QJsonObject& json);

/**
 * A verdict's lines (check's rules, verify's match) that standard output could not take: kept
 * for finishOutput() to tell on standard error, so the verdict is not lost with the output.
 */
void keepVerdict(Console& console, const QString& lines);

/**
 * Ok when everything written to standard output has gone out; a file error otherwise, so a
 * script never takes a cut-off report for a whole one.
 */
ExitCode outputStatus(Console& console);

/**
 * The end of every command: when standard output could not be written, says so once, tells
 * again on standard error the result lines that were lost (a backup's name among them), and
 * makes a command that succeeded a file error; a command that failed keeps its status.
 */
ExitCode finishOutput(Console& console, ExitCode code);

}  // namespace tavrel::cli
