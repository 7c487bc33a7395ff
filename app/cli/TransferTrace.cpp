/*
 * Writes the events of radio transfers to a text file, one line each. open creates the file and
 * starts the clock; the event methods only build their text and hand it to line, which adds time
 * and direction. Until open has succeeded, line drops what it gets, so events may be reported
 * without a trace.
 */
#include "TransferTrace.h"

#include "FailureText.h"

namespace tavrel::cli {

bool TransferTrace::open(const QString& path, QString& error) {
    file_.setFileName(path);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        error = QStringLiteral("cannot write the trace %1: %2").arg(path, file_.errorString());
        return false;
    }
    // The stream gets its device only once the file is open, and times count from here, not from
    // each transfer.
    out_.setDevice(&file_);
    clock_.start();
    return true;
}

void TransferTrace::begin(const QString& phase, const QString& port) {
    line("==", QStringLiteral("%1 on %2").arg(phase, port));
}

void TransferTrace::sent(LinkStep step, int address, const QByteArray& frame) {
    line("out", hexBytes(frame) + QStringLiteral("   ") + stepName(step, address));
}

void TransferTrace::received(const QByteArray& echo, const QByteArray& answer) {
    line("in", QStringLiteral("echo %1 | answer %2")
                   .arg(echo.isEmpty() ? QStringLiteral("(nothing)") : hexBytes(echo),
                        answer.isEmpty() ? QStringLiteral("(nothing)") : hexBytes(answer)));
}

void TransferTrace::note(const QString& text) { line("--", text); }

void TransferTrace::line(const char* direction, const QString& text) {
    if (!file_.isOpen()) {
        return;
    }
    // The time is right-aligned in 8 places and the direction padded to 3, so "in" and "out" line
    // up.
    out_ << QStringLiteral("%1 ms  %2  ").arg(clock_.elapsed(), 8).arg(QLatin1String(direction), -3)
         << text << '\n';
    out_.flush();  // a run that ends abruptly keeps what it traced
}

}  // namespace tavrel::cli
