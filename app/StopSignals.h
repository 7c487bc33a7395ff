#pragma once

#include <QObject>

class QSocketNotifier;

namespace tavrel {

/**
 * Ctrl+C (SIGINT) and SIGTERM as a request to stop, for tavrel-cli and the window alike, delivered
 * through the event loop: the handler itself only notes the signal, so a frame that is being
 * written goes out whole and the transfer stops between frames. One object per process; the default
 * handling comes back when it goes. On platforms without POSIX signals it never asks to stop.
 */
class StopSignals : public QObject {
    Q_OBJECT
public:
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    /** A signal has come (it may not have been delivered through the event loop yet). */
    bool requested() const;
    /** "SIGINT" or "SIGTERM", once requested. */
    QString signalName() const;
    /** The number of the signal that came; 0 before. */
    int signalNumber() const;

signals:
    /** From the event loop, once, when the first signal has come. */
    void stopRequested();

private:
    void onNotified();

    QSocketNotifier* notifier_ = nullptr;
    bool announced_ = false;
};

}  // namespace tavrel
