#pragma once

#include <QJsonObject>
#include <QString>
#include <QTextStream>
#include <vector>

#include "CommError.h"
#include "PortInfo.h"
#include "PortMapping.h"

namespace tavrel::cli {

/** One COM number as "tavrel-cli ports" reports it. */
struct PortReport {
    enum class State { Absent, Free, Busy, NoPermission, Unusable };

    int number = 0;
    QString name;    // "COM33"
    QString device;  // the device the number maps to
    State state = State::Absent;
    PortFault fault;  // why it cannot be opened now, as the serial layer found it
    QString reason;   // the fault worded; empty when free
    QString advice;   // what to do about it; may be empty
    UsbIdentity usb;
    StableNames stableNames;
};

/** Tries every COM number's device as the port dialog does (changing nothing of it). */
std::vector<PortReport> surveyPorts(const PortInventory& inventory,
                                    const PortNaming& naming = PortNaming{});

/** "free", "absent", "busy", "no permission" or "unusable". */
QString stateText(PortReport::State state);

/** The table: the numbers whose device exists, then a line on how many have none. */
QString formatPortTable(const std::vector<PortReport>& reports);
/** The names of the numbers whose device exists, one a line: what --port offers to complete. */
QString formatPortNames(const std::vector<PortReport>& reports);
/** An adapter's USB identity for programs; null for a device that is no USB adapter. */
QJsonValue usbToJson(const UsbIdentity& usb);
/** Every number, for programs. */
QJsonObject portsToJson(const std::vector<PortReport>& reports);

}  // namespace tavrel::cli
