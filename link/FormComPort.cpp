#include "FormComPort.h"
