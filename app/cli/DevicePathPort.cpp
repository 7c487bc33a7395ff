#include "DevicePathPort.h"

#include <utility>

#include "PortMapping.h"

namespace tavrel::cli {

DevicePathPort::DevicePathPort(CommControl& serial, QString devicePath, QObject* parent)
    : ForwardingPort(serial, parent), devicePath_(std::move(devicePath)) {}

void DevicePathPort::setPortOpen(bool open) {
    if (!open || devicePath_.isEmpty()) {
        ForwardingPort::setPortOpen(open);
        return;
    }
    // The serial layer opens the device its port number maps to. For the length of this open
    // every number maps to the given path; the command line installs no other mapping, so
    // the fixed one is restored afterwards.
    struct RestoreMapping {
        ~RestoreMapping() { resetPortMappingForTests(); }
    } restore;
    setPortMappingForTests([path = devicePath_](int) { return path; });
    ForwardingPort::setPortOpen(true);
}

}  // namespace tavrel::cli
