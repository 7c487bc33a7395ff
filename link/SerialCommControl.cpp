#include "SerialCommControl.h"
