#pragma once

#include <QList>
#include <QString>
#include <memory>

#include "CommError.h"

namespace tavrel {

/**
 * Who else opens a device while a transfer holds it. A program that keeps the port open is
 * found by a look at the processes when the transfer fails; one that opens it, reads and
 * closes it again and again (a shell loop of cat) is gone by then. The watch hears of every
 * open of the device node from the system (inotify) and looks at the processes right then, in
 * a thread of its own, so that even such a program is named. Linux only; elsewhere it sees
 * nothing.
 */
class PortWatch {
public:
    /** What the watch saw of other programs within a while before now. */
    struct Seen {
        bool opened = false;        // another program opened the device
        QList<ProcessRef> openers;  // those of them named, and any seen holding it open
    };

    PortWatch();
    ~PortWatch();
    PortWatch(const PortWatch&) = delete;
    PortWatch& operator=(const PortWatch&) = delete;

    /** Watches device from now on, forgetting what was seen before; opens of our own are
     * never counted. */
    void start(const QString& device);
    /** Stops watching; what was seen is kept until the next start. */
    void stop();

    /** What was seen in the last withinMs milliseconds. */
    Seen recent(int withinMs) const;

    /** How long a failure looks back: the radio's answer may be taken a watchdog before. */
    static constexpr int kRecentMs = 2000;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tavrel
