#pragma once

namespace tavrel {

/**
 * Maps the window's Chinese face, SimSun ("宋体"), to an installed face with Simplified
 * Chinese glyphs when SimSun itself is not installed. Without it fontconfig would hand out a
 * Latin serif. Call once after the application object exists, before the first window.
 */
void installChineseFontFallbacks();

}  // namespace tavrel
