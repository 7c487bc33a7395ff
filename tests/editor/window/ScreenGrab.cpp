#include <QColor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

// Grabs what an X server shows and saves the part that differs from the empty root window
// (one flat colour) as a PNG: a picture of the one program window on an otherwise bare
// screen, taken from outside the program. Waits until the window has settled.
// Usage: tavrel_screen_grab OUTPUT.png [timeout-seconds]
namespace {

QRect contentBounds(const QImage& image) {
    const QRgb background = image.pixel(0, 0);
    int left = image.width();
    int top = image.height();
    int right = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] != background) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png [timeout-seconds]\n", argv[0]);
        return 2;
    }
    const int timeoutMs = (argc > 2 ? std::atoi(argv[2]) : 20) * 1000;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        std::fprintf(stderr, "no screen\n");
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    QRect previous;
    int stableGrabs = 0;
    while (clock.elapsed() < timeoutMs) {
        const QImage shot = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        const QRect bounds = contentBounds(shot);
        if (!bounds.isEmpty()) {
            // The caret blinks, so the window's place and size tell when it has settled.
            stableGrabs = bounds == previous ? stableGrabs + 1 : 0;
            previous = bounds;
            if (stableGrabs >= 3) {  // unchanged over a second and a half
                const QImage window = shot.copy(bounds);
                if (!window.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
                    std::fprintf(stderr, "cannot write %s\n", argv[1]);
                    return 1;
                }
                std::printf("%s: %dx%d at %d,%d\n", argv[1], window.width(), window.height(),
                            bounds.x(), bounds.y());
                return 0;
            }
        }
        QThread::msleep(500);
    }
    std::fprintf(stderr, "no window appeared within the timeout\n");
    return 1;
}
