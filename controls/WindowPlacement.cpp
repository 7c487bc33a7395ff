#include "WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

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
    const QWindow* handle = window.isWindow() ? window.windowHandle() : nullptr;
    if (handle == nullptr) {
        return {};
    }
    // Asked of the window itself: the widget's copy is brought up to date only when the
    // client area moves, and a window manager may frame a window without moving its client.
    const QMargins frame = handle->frameMargins();
    if (frame.left() < 0 || frame.top() < 0 || frame.right() < 0 || frame.bottom() < 0) {
        return {};
    }
    return frame;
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

/**
 * Where a shown window's outer frame lies: its client area, known from the window system's
 * every report, grown by its frame. The frame's own corner is not asked for: while a window
 * manager is framing a window, the two are not always told together.
 */
QRect outerGeometry(const QWidget& window) {
    return window.geometry().marginsAdded(seenFrameMargins(window).value_or(QMargins()));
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
    const QMargins frame = seenFrameMargins(window).value_or(QMargins());
    const QPoint corner = centredFramePosition(over, window.size().grownBy(frame), area);
    // Placed by its client area: a window manager that has not framed the window yet puts
    // the client where it is asked to, where a frame corner asked for would be taken as the
    // client's and the frame would land one title bar too high.
    window.setGeometry(QRect(corner + QPoint(frame.left(), frame.top()), window.size()));
}

/**
 * Centres a window when it is shown, by the rule placeAt gives and the frame expected for it.
 * A window manager frames a new window only after it is mapped: once the real frame is known,
 * and if it is not the one expected, the window is centred again by it.
 */
class Centring : public QObject {
public:
    using Rule = std::function<void(QWidget& window)>;

    Centring(QWidget& window, bool everyShow, Rule placeAt)
        : QObject(&window), window_(window), everyShow_(everyShow), placeAt_(std::move(placeAt)) {
        window.installEventFilter(this);
        frameWatch_.setInterval(kFrameWatchInterval);
        connect(&frameWatch_, &QTimer::timeout, this, &Centring::lookForFrame);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Before the window's own show handling: a window that has been moved keeps its place
        // there instead of being put where the toolkit would put it.
        if (watched == &window_ && event->type() == QEvent::Show && !event->spontaneous() &&
            (everyShow_ || !shownOnce_)) {
            shownOnce_ = true;
            placeAt_(window_);
            watchedTicks_ = 0;
            lastFrame_ = QMargins();
            if (knownFrameMargins(window_).isNull()) {
                frameWatch_.start();
            }
        }
        return false;
    }

private:
    // How often, and how long, the window manager's frame is waited for (ms).
    static constexpr int kFrameWatchInterval = 10;
    static constexpr int kFrameWatchTicks = 300;

    void lookForFrame() {
        // Told once and the same a tick later: the window manager has settled on it.
        const QMargins frame = knownFrameMargins(window_);
        const bool settled = !frame.isNull() && frame == lastFrame_;
        lastFrame_ = frame;
        if (!settled && ++watchedTicks_ < kFrameWatchTicks) {
            return;
        }
        // Before the window can be dragged: an unframed window has no title bar to drag by.
        frameWatch_.stop();
        if (!frame.isNull()) {
            placeAt_(window_);
        }
    }

    QWidget& window_;
    const bool everyShow_;
    const Rule placeAt_;
    bool shownOnce_ = false;
    QTimer frameWatch_;
    int watchedTicks_ = 0;
    QMargins lastFrame_;
};

void centreOverOwner(QWidget& window) {
    const QWidget* owner =
        window.parentWidget() != nullptr ? window.parentWidget()->window() : nullptr;
    if (owner != nullptr && owner->isVisible()) {
        place(window, outerGeometry(*owner), availableArea(*owner));
    } else {
        const QRect area = availableArea(window);
        place(window, area, area);
    }
}

void centreOnArea(QWidget& window) {
    const QRect area = availableArea(window);
    place(window, area, area);
}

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

void centreOnScreenWhenFirstShown(QWidget& window) { new Centring(window, false, centreOnArea); }

void centreOverOwnerWhenShown(QWidget& window) { new Centring(window, true, centreOverOwner); }

void centreOverOwnerNow(QWidget& window) { centreOverOwner(window); }

}  // namespace tavrel
