#include "Progress.h"

#include <algorithm>

#include "TransferRun.h"

#ifdef Q_OS_WIN
#include <io.h>
#include <cstdio>
#else
#include <unistd.h>
#endif

namespace tavrel::cli {

namespace {
constexpr int kPhaseWidth = 10;
// Carriage return, then erase to the end of the line: the bar is redrawn where it stood.
constexpr char kRedraw[] = "\r\x1b[K";
}  // namespace

QString Progress::barLine(const QString& phase, int percent) {
    const int clamped = std::clamp(percent, 0, 100);
    const int filled = clamped * kBarWidth / 100;
    return QStringLiteral("%1 [%2%3] %4%")
        .arg(phase, -kPhaseWidth)
        .arg(QString(filled, QLatin1Char('#')), QString(kBarWidth - filled, QLatin1Char(' ')))
        .arg(clamped, 3);
}

void Progress::begin(const QString& phase) {
    end();
    phase_ = phase;
    percent_ = -1;
    begun_ = true;
}

void Progress::update(double fraction) {
    // The same rounding as the window's label, so both tell the same percentages.
    const int percent = TransferRun::progressPercent(fraction);
    if (percent == percent_) {
        return;
    }
    percent_ = percent;
    if (style_ != Style::Bar) {
        return;  // a line a phase, told at its end; or nothing
    }
    stream_ << kRedraw << barLine(phase_, percent);
    barDrawn_ = true;
    stream_.flush();
}

void Progress::note(const QString& text) {
    if (barDrawn_) {
        stream_ << kRedraw << text << '\n' << barLine(phase_, std::max(percent_, 0));
    } else {
        stream_ << text << '\n';
    }
    stream_.flush();
}

void Progress::end() {
    if (!begun_) {
        return;
    }
    begun_ = false;
    if (barDrawn_) {
        stream_ << '\n';
        barDrawn_ = false;
    } else if (style_ == Style::Lines) {
        // How far it came: 100% for a phase done, less for one that failed or was stopped.
        stream_ << phase_ << ": " << std::max(percent_, 0) << "%\n";
    }
    stream_.flush();
}

Progress::Style Progress::styleFor(bool redraws, bool quiet) {
    if (quiet) {
        return Style::None;
    }
    return redraws ? Style::Bar : Style::Lines;
}

bool terminalRedraws(bool isTerminal, const QByteArray& term) {
    return isTerminal && !term.isEmpty() && term != "dumb";
}

bool stderrRedraws() {
#ifdef Q_OS_WIN
    const bool isTerminal = _isatty(_fileno(stderr)) != 0;
#else
    const bool isTerminal = ::isatty(STDERR_FILENO) == 1;
#endif
    return terminalRedraws(isTerminal, qgetenv("TERM"));
}

}  // namespace tavrel::cli
