#pragma once

#include <QTimer>
#include <functional>
#include <memory>

namespace tavrel {

/**
 * The one timer of a transfer run (its watchdog, then its close timer). Each switching on
 * gives at most one tick, after the interval it was switched on with; switching it on again
 * starts the interval anew. A run takes the real one unless it is given another clock.
 */
class RunTimer {
public:
    virtual ~RunTimer() = default;

    /** Switches the timer on for interval milliseconds; it ticks once unless stopped first. */
    virtual void start(int interval) = 0;
    /** Switches it on again with the interval it was last given. */
    void restart() { start(interval()); }
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    /** The interval it was last switched on with. */
    virtual int interval() const = 0;

    /** What a tick runs. */
    void setHandler(std::function<void()> handler) { handler_ = std::move(handler); }

protected:
    /** A tick: the timer is already off when the handler runs. */
    void tick() {
        if (handler_) {
            handler_();
        }
    }

private:
    std::function<void()> handler_;
};

/** The real clock: a precise QTimer on the run's thread. */
class QtRunTimer : public RunTimer {
public:
    QtRunTimer() {
        // A coarse timer may tick up to 5% early, and an answer due within 1000 ms must not
        // be taken for silence at 950.
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }

    void start(int interval) override { timer_.start(interval); }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }
    int interval() const override { return timer_.interval(); }

private:
    QTimer timer_;
};

/** How a run is timed. The program runs with the defaults. */
struct TransferTiming {
    static constexpr int kWatchdogInterval = 1000;  // ms of silence before an answer is missed

    int watchdogInterval = kWatchdogInterval;
    /** Makes the run's timer; empty: the real clock. */
    std::function<std::unique_ptr<RunTimer>()> makeTimer;
};

}  // namespace tavrel
