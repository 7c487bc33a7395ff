#pragma once

#include "TuneImage.h"

namespace tavrel {

/**
 * Writes the factory defaults of the tuning block into image, in their fixed order. Only the
 * listed bytes are written; nothing is cleared. The main window calls it once at load.
 */
void writeFactoryDefaults(TuneImage& image);

}  // namespace tavrel
