#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace tavrel::bench {

/**
 * What stops a transfer between two frames: Ctrl+C and SIGTERM as a face catches them. The
 * transfer asks it before it starts and hears from it through the event loop while it runs.
 */
class TransferStop {
public:
    virtual ~TransferStop() = default;
    /** A stop has been asked for. */
    virtual bool requested() const = 0;
    /** What asked for it, as the technician reads it: "SIGINT". */
    virtual QString signalName() const = 0;
    /** Calls stop, from the event loop, when a stop is asked for while context lives. */
    virtual void whenRequested(QObject* context, std::function<void()> stop) = 0;
};

}  // namespace tavrel::bench
