#pragma once

#include <QString>
#include <functional>

namespace tavrel {

/**
 * The serial device behind port number `number` (COM1..COM99). On Windows it is "COMn". On
 * Linux and other Unix systems the mapping is fixed, so a number keeps meaning the same device
 * while adapters come and go:
 *   COM1-32  /dev/ttyS0-31     COM33-64  /dev/ttyUSB0-31
 *   COM65-96 /dev/ttyACM0-31   COM97-99  /dev/ttyAMA0-2
 * A number outside 1..99 has no device: the result is empty.
 */
QString portDeviceName(int number);

/**
 * Replaces the mapping above, for tests that put pseudo-terminals behind port numbers. An
 * empty function restores the fixed mapping, as does resetPortMappingForTests(). The program
 * itself never calls these: it reads no configuration.
 */
void setPortMappingForTests(std::function<QString(int)> mapping);
void resetPortMappingForTests();

}  // namespace tavrel
