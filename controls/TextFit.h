#pragma once

#include <QString>
#include <utility>
#include <vector>

class QWidget;

namespace tavrel {

/** A control and the widest text it will have to show, beyond the one it shows now. */
using WidestText = std::pair<const QWidget*, QString>;

/**
 * A dialog's font for the layout's scale: the font it would have, scaled as the main window's
 * layout is. Unchanged at full size.
 */
void scaleFontWithLayout(QWidget& window);

/**
 * Lowers the font of window, never raising it, until the texts of its own labels, check
 * boxes, buttons and lists fit their controls whole, the widest texts given included. Fixed
 * layouts shrunk for a small or scaled screen keep their places; their texts shrink a little
 * further where the font's sizes do not shrink in step.
 */
void shrinkFontToFit(QWidget& window, const std::vector<WidestText>& widest = {});

}  // namespace tavrel
