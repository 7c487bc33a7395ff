/*
 * Writes the trace of transfers as text lines through a SafeFile. open() opens the file and starts
 * the clock, begin(), sent(), received() and note() each format one event and hand it to line(),
 * and close() commits the file. While no trace is open, events are dropped silently.
 */
#include "TransferTrace.h"

#include "FailureText.h"

namespace tavrel::bench {

TransferTrace::TransferTrace() = default;
TransferTrace::~TransferTrace() = default;

bool TransferTrace::open(const QString& path, QString& error) {
    auto file = std::make_unique<SafeFile>(path, QStringLiteral("the trace"));
    if (FileResult opened = file->open(); !opened.ok()) {
        error = opened.error;
        return false;
    }
    // Kept only once it has opened, so a failed open() leaves file_ and the clock as they were.
    file_ = std::move(file);
    clock_.start();
    return true;
}

FileResult TransferTrace::close(Overwrite overwrite) {
    if (!file_) {
        return {};
    }
    FileResult result = file_->commit(overwrite);
    // Let go even when the commit failed: later lines are dropped and a second close() returns an
    // empty result.
    file_.reset();
    if (result.exists) {
        result.error = QStringLiteral("cannot write the trace: ") + result.error;
    }
    return result;
}

bool TransferTrace::isOpen() const { return file_ != nullptr; }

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

// At 42 ms an outgoing frame's line starts with 42 right-aligned to 8 places, then "ms" and "out".
// The text is joined after the arg() calls, so a %1 inside it stays as it is.
void TransferTrace::line(const char* direction, const QString& text) {
    if (!file_) {
        return;
    }
    // Straight to the file, line by line: a run that ends abruptly keeps what it traced in
    // the temporary file. A failure is kept by the file and told by close().
    file_->write(QStringLiteral("%1 ms  %2  ")
                     .arg(clock_.elapsed(), 8)
                     .arg(QLatin1String(direction), -3)
                     .toUtf8() +
                 text.toUtf8() + '\n');
}

}  // namespace tavrel::bench
