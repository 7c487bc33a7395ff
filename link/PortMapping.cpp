#include "PortMapping.h"
