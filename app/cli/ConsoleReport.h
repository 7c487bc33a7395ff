#pragma once

#include <QJsonObject>
#include <QString>

#include "Console.h"
#include "ExitCode.h"

// How every command of tavrel-cli talks to the technician: results on standard output, failures
// on standard error, paths as they are typed.
namespace tavrel::cli {

/** A path as the technician reads it, its control characters written out (\x1B). */
QString shown(const QString& path);

/**
 * A path as it would be typed into a shell command: quoted unless every character is one the
 * shell takes literally, so that pasting the command back names the same file.
 */
QString quoted(const QString& path);

/** "tavrel-cli: " + message on standard error; returns code, the command's exit status. */
ExitCode fail(Console& console, ExitCode code, const QString& message);

/** A result line on standard output; one that cannot be written is kept for finishOutput(). */
void say(Console& console, const QString& text);

/** A JSON report on standard output; outputStatus() tells whether it went out. */
void printJson(Console& console, const QJsonObject& json);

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
