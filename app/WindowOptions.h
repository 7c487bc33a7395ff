#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "PortMapping.h"

namespace tavrel {

/** What the window's command line asks, read before any window opens. */
struct WindowOptions {
    enum class Answer {
        Run,      // open the window
        Help,     // --help: the help on standard output
        Version,  // --version
    };
    Answer answer = Answer::Run;
    /** --port: the number the window starts on in place of COM1. */
    std::optional<int> port;
    /** --report: a line on standard output for every transfer as it ends (tavrel-cli session). */
    bool report = false;
};

/**
 * The port number of --port's PORT under naming: "COMn" in any case with n 1..99, or a device
 * path or stable name that a number leads to (portNumberOf). Nothing, with error set, for any
 * other PORT.
 */
std::optional<int> windowPortNumber(const QString& port, const PortNaming& naming, QString& error);

/**
 * Reads the window's arguments (without the program's name) in order. --help and --version
 * answer at once, as they are met; --port PORT (or --port=PORT) and --report are taken. Every
 * other argument is left to Qt, which takes its own and passes over the rest, as the window
 * always has. Nothing, with error set, for --port without a PORT, twice, or with a PORT that
 * leads to no port number.
 */
std::optional<WindowOptions> parseWindowOptions(const QStringList& arguments,
                                                const PortNaming& naming, QString& error);

/**
 * What is wrong with the arguments Qt left once it took its own (-platform, -style, ...): the
 * first that is not one of the window's own, as a usage error's message; nothing when all are.
 */
std::optional<QString> leftoverArgumentError(const QStringList& arguments);

}  // namespace tavrel
