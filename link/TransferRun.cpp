#include "TransferRun.h"
