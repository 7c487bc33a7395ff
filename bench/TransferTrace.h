#pragma once

#include <QElapsedTimer>
#include <QString>
#include <memory>

#include "LinkFailure.h"
#include "SafeFile.h"

namespace tavrel::bench {

/**
 * The trace file of --trace, for support: one line per frame that went out and per receive
 * event, each with the milliseconds since the trace began and its direction, the echo told
 * apart from the radio's answer; and a line per transfer and per failure. It is written as
 * every file of tavrel-cli is, beside its name, and put in place by close().
 */
class TransferTrace {
public:
    TransferTrace();
    ~TransferTrace();

    /** Begins the trace that close() puts at path; false with error when it cannot. */
    bool open(const QString& path, QString& error);
    /** Puts the trace in place; with Overwrite::Never a file there meanwhile is left alone. */
    FileResult close(Overwrite overwrite);
    bool isOpen() const;

    /** A transfer begins: its phase ("read", "backup", ...) on port. */
    void begin(const QString& phase, const QString& port);
    void sent(LinkStep step, int address, const QByteArray& frame);
    void received(const QByteArray& echo, const QByteArray& answer);
    /** Any other event: a failure, the end of a transfer. */
    void note(const QString& text);

private:
    void line(const char* direction, const QString& text);

    std::unique_ptr<SafeFile> file_;
    QElapsedTimer clock_;
};

}  // namespace tavrel::bench
