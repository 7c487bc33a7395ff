/*
 * Gives the shared transfer globals their single definition and start-up values.
 */
#include "TransferGlobals.h"

namespace tavrel {

bool ReadMode = false;
bool TransferOk = false;
std::int16_t ComPortNumber = 1;
PortNaming WindowPortNaming;

}  // namespace tavrel
