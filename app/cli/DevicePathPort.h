#pragma once

#include <QString>

#include "ForwardingPort.h"

namespace tavrel::cli {

/**
 * A serial port opened by its device path rather than by a port number, for a PORT argument
 * such as /dev/ttyUSB0 or the device of the virtual radio. With an empty path it is the
 * port number's device, as in the window.
 */
class DevicePathPort : public ForwardingPort {
public:
    /** serial is the real comm control (SerialCommControl); it must outlive this port. */
    DevicePathPort(CommControl& serial, QString devicePath, QObject* parent = nullptr);

    const QString& devicePath() const { return devicePath_; }

    void setPortOpen(bool open) override;

private:
    QString devicePath_;
};

}  // namespace tavrel::cli
