#pragma once

#include <QString>
#include <stdexcept>
#include <utility>

namespace tavrel {

/**
 * Who owns a device node and who may open it, as the system told when an open failed. known
 * is false where it could not be told (no such node, or a system without owners).
 */
struct DeviceAccess {
    bool known = false;
    QString owner;              // user name, or the user id in digits
    QString group;              // group name, or the group id in digits
    bool ownerMayUse = false;   // the owner may read and write it
    bool groupMayUse = false;   // members of group may read and write it
    bool othersMayUse = false;  // everyone may read and write it
};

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

    CommError(Kind kind, QString device, QString reason, DeviceAccess access = {})
        : std::runtime_error(reason.toStdString()),
          kind_(kind),
          device_(std::move(device)),
          reason_(std::move(reason)),
          access_(std::move(access)) {}

    Kind kind() const { return kind_; }
    const QString& device() const { return device_; }
    const QString& reason() const { return reason_; }
    /** Who owns the device and who may open it; looked up once, for a refused open. */
    const DeviceAccess& access() const { return access_; }

private:
    Kind kind_;
    QString device_;
    QString reason_;
    DeviceAccess access_;
};

}  // namespace tavrel
