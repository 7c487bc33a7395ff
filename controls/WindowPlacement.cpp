#include "WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <optional>

namespace tavrel {

namespace {

int centredStart(int overStart, int overLength, int length, int areaStart, int areaLength) {
    const int start = overStart + (overLength - length) / 2;
    if (length > areaLength) {
        return areaStart;
    }
    return std::clamp(start, areaStart, areaStart + areaLength - length);
}

/** The frame margins the window system reports for a top-level window, null when unknown. */
QMargins knownFrameMargins(const QWidget& window) {
    if (!window.isWindow()) {
        return {};
    }
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    if (frame.size() == client.size()) {
        return {};
    }
    // Only the sizes are relied on: some platforms report the frame's corner at the client's.
    const int horizontal = frame.width() - client.width();
    const int vertical = frame.height() - client.height();
    const int side = horizontal / 2;
    return {side, vertical - side, horizontal - side, side};
}

/**
 * The window's own frame, else that of another shown window of the program (decorations are
 * alike for the windows of one program); none when shown windows have no frame. Nothing when
 * no window has been shown yet.
 */
std::optional<QMargins> seenFrameMargins(const QWidget& window) {
    if (const QMargins own = knownFrameMargins(window); !own.isNull()) {
        return own;
    }
    bool anyShown = window.windowHandle() != nullptr && window.windowHandle()->isVisible();
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other != &window && other->isVisible()) {
            anyShown = true;
            if (const QMargins seen = knownFrameMargins(*other); !seen.isNull()) {
                return seen;
            }
        }
    }
    if (anyShown) {
        return QMargins();
    }
    return std::nullopt;
}

QSize outerSize(const QWidget& window) {
    // Centred on what is known: a frame the window system has not told yet counts as none.
    return window.size().grownBy(seenFrameMargins(window).value_or(QMargins()));
}

QRect availableArea(const QWidget& window) {
    const QScreen* screen = window.screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

void place(QWidget& window, const QRect& over, const QRect& area) {
    if (!area.isValid()) {
        return;
    }
    window.move(centredFramePosition(over, outerSize(window), area));
}

class CentreOverOwner : public QObject {
public:
    explicit CentreOverOwner(QWidget& window) : QObject(&window), window_(window) {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Before the window's own show handling: a window that has been moved keeps its place
        // there instead of being put where the toolkit would put it.
        if (watched == &window_ && event->type() == QEvent::Show && !event->spontaneous()) {
            const QWidget* owner =
                window_.parentWidget() != nullptr ? window_.parentWidget()->window() : nullptr;
            if (owner != nullptr && owner->isVisible()) {
                place(window_, owner->frameGeometry(), availableArea(*owner));
            } else {
                const QRect area = availableArea(window_);
                place(window_, area, area);
            }
        }
        return false;
    }

private:
    QWidget& window_;
};

}  // namespace

QPoint centredFramePosition(const QRect& over, const QSize& outer, const QRect& area) {
    return {centredStart(over.x(), over.width(), outer.width(), area.x(), area.width()),
            centredStart(over.y(), over.height(), outer.height(), area.y(), area.height())};
}

double fittingLayoutScale(const QSize& client, const QMargins& frame, const QRect& area) {
    if (client.isEmpty() || area.isEmpty()) {
        return 1.0;
    }
    const double across = static_cast<double>(area.width() - frame.left() - frame.right()) /
                          static_cast<double>(client.width());
    const double down = static_cast<double>(area.height() - frame.top() - frame.bottom()) /
                        static_cast<double>(client.height());
    return std::clamp(std::min(across, down), 0.1, 1.0);
}

QMargins expectedFrameMargins(const QWidget& window) {
    if (const std::optional<QMargins> seen = seenFrameMargins(window)) {
        return *seen;
    }
    const QStyle* style = window.style();
    const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &window);
    const int title = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    return {border, title + border, border, border};
}

void centreOnScreen(QWidget& window) {
    const QRect area = availableArea(window);
    place(window, area, area);
}

void centreOverOwnerWhenShown(QWidget& window) { new CentreOverOwner(window); }

}  // namespace tavrel
