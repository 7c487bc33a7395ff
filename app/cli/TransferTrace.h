#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTextStream>

#include "LinkFailure.h"

namespace tavrel::cli {

/**
 * The trace file of --trace, for support: one line per frame that went out and per receive
 * event, each with the milliseconds since the trace began and its direction, the echo told
 * apart from the radio's answer; and a line per transfer and per failure.
 */
class TransferTrace {
public:
    /** Creates or replaces path; false with error when it cannot be written. */
    bool open(const QString& path, QString& error);

    /** A transfer begins: its phase ("read", "backup", ...) on port. */
    void begin(const QString& phase, const QString& port);
    void sent(LinkStep step, int address, const QByteArray& frame);
    void received(const QByteArray& echo, const QByteArray& answer);
    /** Any other event: a failure, the end of a transfer. */
    void note(const QString& text);

private:
    void line(const char* direction, const QString& text);

    QFile file_;
    QTextStream out_;
    QElapsedTimer clock_;
};

}  // namespace tavrel::cli
