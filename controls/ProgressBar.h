#pragma once

#include <QWidget>

class QProgressBar;

namespace tavrel {

/**
 * The transfer window's progress bar: Min, Max and a single-precision Value between them,
 * drawn by a QProgressBar whose integer range it maps onto.
 */
class ProgressBar : public QWidget {
public:
    explicit ProgressBar(QWidget* parent = nullptr);

    float Min() const { return min_; }
    float Max() const { return max_; }
    float Value() const { return value_; }
    void setMin(float min);
    void setMax(float max);
    /** Values outside Min..Max are drawn at the nearer end. */
    void setValue(float value);

    /** The widget that draws the bar. */
    QProgressBar* bar() const { return bar_; }

private:
    static constexpr int kSteps = 1000;
    void redraw();

    QProgressBar* bar_;
    float min_ = 0.0F;
    float max_ = 1.0F;
    float value_ = 0.0F;
};

}  // namespace tavrel
