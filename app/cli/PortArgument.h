#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace tavrel::cli {

/** The PORT argument: a port number as the window numbers them, or a serial device path. */
struct PortArgument {
    /** 1..99 for "COMn"; for a device path the number the transfer runs under (1). */
    std::int16_t number = 1;
    /** The device for a path; empty for "COMn", whose device the fixed port mapping gives. */
    QString devicePath;

    bool isDevicePath() const { return !devicePath.isEmpty(); }
    /** The device that will be opened: the path, or the mapped device of the number. */
    QString device() const;
    /** How messages name the port: "COM33 (/dev/ttyUSB0)", or the path. */
    QString describe() const;
    /** PORT as a command for this port types it into a shell: "COM33", or the path quoted. */
    QString typed() const;
};

/**
 * Reads PORT: "COMn" in any case with n from 1 to 99, or a device path (it holds a '/', such as
 * /dev/ttyUSB0 or ./pty). Anything else leaves error set and gives nothing.
 */
std::optional<PortArgument> parsePortArgument(const QString& text, QString& error);

}  // namespace tavrel::cli
