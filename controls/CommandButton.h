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
};

}  // namespace tavrel
