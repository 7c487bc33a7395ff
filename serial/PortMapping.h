#pragma once

#include <QString>
#include <functional>

namespace tavrel {

/** The port numbers the program knows, COM1..COM99: the dialog probes them, PORT takes them. */
inline constexpr int kFirstPort = 1;
inline constexpr int kLastPort = 99;

/** Whether number is one of COM1..COM99. */
constexpr bool isPortNumber(int number) { return number >= kFirstPort && number <= kLastPort; }

/** How the window, the command line and every message name a port: "COM" + number. */
inline constexpr char kPortNamePrefix[] = "COM";
QString portName(int number);

/**
 * The serial device behind port number `number` (COM1..COM99). On Windows it is "COMn". On
 * Linux and other Unix systems the mapping is fixed by kind and index of the device:
 *   COM1-32  /dev/ttyS0-31     COM33-64  /dev/ttyUSB0-31
 *   COM65-96 /dev/ttyACM0-31   COM97-99  /dev/ttyAMA0-2
 * A number outside 1..99 has no device: the result is empty.
 */
QString portDeviceName(int number);

/**
 * The fixed mapping in words, for help texts: "COM1-32 are /dev/ttyS0-31, COM33-64
 * /dev/ttyUSB0-31, ..."; empty where the device name is the port name (Windows).
 */
QString portMappingSummary();

/**
 * Replaces the mapping above, for tests that put pseudo-terminals behind port numbers. An
 * empty function restores the fixed mapping, as does resetPortMappingForTests(). The program
 * itself never calls these: it reads no configuration.
 */
void setPortMappingForTests(std::function<QString(int)> mapping);
void resetPortMappingForTests();

}  // namespace tavrel
