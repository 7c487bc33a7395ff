#include "ProgressBar.h"

#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace tavrel {

ProgressBar::ProgressBar(QWidget* parent) : QWidget(parent), bar_(new QProgressBar(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar_);
    bar_->setRange(0, kSteps);
    bar_->setTextVisible(false);  // the label beneath tells the percentage
    redraw();
}

void ProgressBar::setMin(float min) {
    min_ = min;
    redraw();
}

void ProgressBar::setMax(float max) {
    max_ = max;
    redraw();
}

void ProgressBar::setValue(float value) {
    value_ = value;
    redraw();
}

void ProgressBar::redraw() {
    const double span = static_cast<double>(max_) - static_cast<double>(min_);
    double share = span > 0.0 ? (static_cast<double>(value_) - min_) / span : 0.0;
    share = std::clamp(share, 0.0, 1.0);
    // QProgressBar repaints at once when its value changes. The value is set from the receive
    // handler before the next frame goes out, so the drawing is left to the event loop.
    bar_->setUpdatesEnabled(false);
    bar_->setValue(static_cast<int>(std::lround(share * kSteps)));
    bar_->setUpdatesEnabled(true);  // schedules the repaint
}

}  // namespace tavrel
