#pragma once

#include <QString>
#include <stdexcept>

namespace tavrel {

/**
 * A failed operation of the serial layer. Carries the device it concerned and the system's
 * own reason, so the one place that talks to the technician can say what to fix.
 */
class CommError : public std::runtime_error {
public:
    enum class Kind {
        NotFound,    // no such device
        Busy,        // held by another program
        Permission,  // the user may not open it
        BadSetting,  // a settings text or port number the layer cannot use
        NotOpen,     // an operation that needs an open port
        Io,          // reading, writing or the device itself failed
    };

    CommError(Kind kind, QString device, QString reason)
        : std::runtime_error(reason.toStdString()),
          kind_(kind),
          device_(std::move(device)),
          reason_(std::move(reason)) {}

    Kind kind() const { return kind_; }
    const QString& device() const { return device_; }
    const QString& reason() const { return reason_; }

private:
    Kind kind_;
    QString device_;
    QString reason_;
};

}  // namespace tavrel
