#include "FormMain.h"
