#pragma once

#include <QObject>

class QSocketNotifier;

namespace tavrel {

/**
 * Ctrl+C (SIGINT) and SIGTERM, for tavrel-cli and the window alike. While deferred (a radio
 * command of tavrel-cli; the window's whole life) a signal is a request to stop, delivered
 * through the event loop: the handler itself only notes it, so a frame that is being written
 * goes out whole and the transfer stops between frames. At any other time, or at a second
 * signal, the program ends at once, as any program does, after the end hook (tavrel-cli's
 * removal of temporary files). One object per process; the default handling comes back when it
 * goes. On platforms without POSIX signals it never asks to stop.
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
    bool deferred() const;

    /**
     * Keeps signals deferred while it lives and puts back what was before, so scopes nest: a
     * radio command's transfers inside the keeping of its record. stop may be null.
     */
    class Deferral {
    public:
        explicit Deferral(StopSignals* stop);
        ~Deferral();
        Deferral(const Deferral&) = delete;
        Deferral& operator=(const Deferral&) = delete;

    private:
        StopSignals* stop_;
        bool before_ = false;
    };

    /**
     * Ends the program now as the signal that came ends it (after the end hook), for a signal
     * that was deferred until the work it came in was kept. Returns only when none came.
     */
    void endByRequestedSignal();

    /**
     * Runs in the signal handler before a signal ends the program at once; it must be
     * async-signal-safe. Null: nothing runs.
     */
    using EndHook = void (*)() noexcept;
    static void setEndHook(EndHook hook);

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
