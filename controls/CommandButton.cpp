#include "CommandButton.h"

#include <QKeyEvent>
#include <QShortcutEvent>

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

namespace tavrel {

bool CommandButton::event(QEvent* event) {
    if (event->type() == QEvent::Shortcut && !static_cast<QShortcutEvent*>(event)->isAmbiguous() &&
        isEnabled()) {
        event->accept();
        click();
        return true;
    }
    return QPushButton::event(event);
}

}  // namespace tavrel
