#pragma once

#include <QRect>
#include <cmath>

namespace tavrel {

// Window layouts are given in twips, 1440 to the inch: 15 to a pixel at 96 dpi. Widgets are
// placed in device-independent pixels, so Qt's own scaling takes care of dense screens.
inline constexpr int kTwipsPerPixel = 15;

namespace detail {
inline double layoutScale = 1.0;
}  // namespace detail

/**
 * Device-independent pixels of the layout per pixel of the design: 1, or less while the main
 * window is shrunk to fit a screen too small for it (a small screen, or a strongly scaled
 * desktop). Every conversion below and the fonts of the layout follow it.
 */
inline double layoutScale() { return detail::layoutScale; }
inline void setLayoutScale(double scale) { detail::layoutScale = scale; }

inline int twips(int value) {
    return static_cast<int>(
        std::lround(static_cast<double>(value) * layoutScale() / kTwipsPerPixel));
}

inline QRect twipsRect(int left, int top, int width, int height) {
    return {twips(left), twips(top), twips(width), twips(height)};
}

/** Pixels of the layout back in twips; twips(pixelsInTwips(p)) is p again. */
inline int pixelsInTwips(int pixels) {
    return static_cast<int>(
        std::lround(static_cast<double>(pixels) * kTwipsPerPixel / layoutScale()));
}

/** A font size of the layout, in points. */
inline double layoutPoints(double points) { return points * layoutScale(); }

}  // namespace tavrel
