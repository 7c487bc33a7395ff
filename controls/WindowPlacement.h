#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace tavrel {

/**
 * Where the outer frame of a window of outer size `outer` goes (its top-left corner) when it
 * is centred over `over`, as the old platform centres: outer frame over outer frame, the
 * halves rounded down. Kept inside `area` where it fits there; a frame larger than the area
 * starts at the area's top-left corner, so the title bar and the close box stay reachable.
 */
QPoint centredFramePosition(const QRect& over, const QSize& outer, const QRect& area);

/**
 * The largest layout scale, at most 1, at which a window whose client area is `client` at
 * scale 1 fits `area` with its frame around it.
 */
double fittingLayoutScale(const QSize& client, const QMargins& frame, const QRect& area);

/**
 * The frame a top-level window has or will have around its client area: its own once the
 * window system has told it, else that of another shown top-level window of the program, else
 * (nothing shown yet) an estimate from the style's title bar and frame.
 */
QMargins expectedFrameMargins(const QWidget& window);

/**
 * The first time the window is shown, centres its outer frame on the available area of its
 * screen; it then stays where it is put.
 */
void centreOnScreenWhenFirstShown(QWidget& window);

/**
 * Every time the window is shown, centres its outer frame over the outer frame of its owner
 * (the window of its parent), kept on the owner's screen; without an owner, on its screen.
 * Either is centred by the frame the window manager gives it, once it is known.
 */
void centreOverOwnerWhenShown(QWidget& window);

/**
 * Centres the window's outer frame over its owner's now, as centreOverOwnerWhenShown does on
 * showing: for a window that settles its own size while it is being shown (a message box).
 */
void centreOverOwnerNow(QWidget& window);

}  // namespace tavrel
