#include "CommandButton.h"

#include <QKeyEvent>

namespace tavrel {

CommandButton::CommandButton(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent) {}

void CommandButton::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers held =
        event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (!enter || held != Qt::NoModifier) {
        QPushButton::keyPressEvent(event);
        return;
    }
    event->accept();
    // One press for one Enter: a key held down does not start the command again and again.
    if (!event->isAutoRepeat() && isEnabled()) {
        click();
    }
}

}  // namespace tavrel
