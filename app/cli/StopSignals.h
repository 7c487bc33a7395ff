#pragma once

#include <QObject>

class QSocketNotifier;

namespace tavrel::cli {

/**
 * Ctrl+C (SIGINT) and SIGTERM while a radio command runs (setDeferred): a request to stop,
 * delivered through the event loop. The handler itself only notes the signal, so a frame that
 * is being written goes out whole and the transfer stops between frames. At any other time, or
 * at a second signal, the program ends at once, as any program does, after removing the
 * temporary files of writes not yet done. One object per process; the default handling comes
 * back when it goes. On platforms without POSIX signals it never asks to stop.
 */
class StopSignals : public QObject {
    Q_OBJECT
public:
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    /** On while a radio command runs: a signal then asks the transfer to stop. */
    void setDeferred(bool on);

    /** A signal has come (it may not have been delivered through the event loop yet). */
    bool requested() const;
    /** "SIGINT" or "SIGTERM", once requested. */
    QString signalName() const;

signals:
    /** From the event loop, once, when the first signal has come. */
    void stopRequested();

private:
    void onNotified();

    QSocketNotifier* notifier_ = nullptr;
    bool announced_ = false;
};

}  // namespace tavrel::cli
