#pragma once

#include <QPushButton>

class QKeyEvent;

namespace tavrel {

/**
 * The command button of the old platform: a push button that a focused Enter presses as Space
 * does (Qt leaves Enter to a dialog's default button). Ctrl+Enter and Alt+Enter press nothing.
 */
class CommandButton : public QPushButton {
    Q_OBJECT
public:
    explicit CommandButton(const QString& caption, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    /**
     * Its access key presses it at once, as a click does: Qt's animated press would leave the
     * command waiting a tenth of a second, and a click on another button meanwhile would run
     * first.
     */
    bool event(QEvent* event) override;
};

}  // namespace tavrel
