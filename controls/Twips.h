#pragma once

#include <QRect>
#include <cmath>

namespace tavrel {

// Window layouts are given in twips, 1440 to the inch: 15 to a pixel at 96 dpi. Widgets are
// placed in device-independent pixels, so Qt's own scaling takes care of dense screens.
inline constexpr int kTwipsPerPixel = 15;

inline int twips(int value) {
    return static_cast<int>(std::lround(static_cast<double>(value) / kTwipsPerPixel));
}

inline QRect twipsRect(int left, int top, int width, int height) {
    return {twips(left), twips(top), twips(width), twips(height)};
}

}  // namespace tavrel
