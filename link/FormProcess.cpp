#include "FormProcess.h"
