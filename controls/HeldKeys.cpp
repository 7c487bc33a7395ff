#include "HeldKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QWidget>

namespace tavrel {

namespace {

/** Keys that press a button somewhere: Enter, Space, Esc, and letters and digits, which are
 *  access keys in a box (R, C) or with Alt anywhere. */
bool pressesButtons(const QKeyEvent& event) {
    switch (event.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
        case Qt::Key_Select:
        case Qt::Key_Escape:
            return true;
        default:
            break;
    }
    const bool letterOrDigit = (event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z) ||
                               (event.key() >= Qt::Key_0 && event.key() <= Qt::Key_9);
    return letterOrDigit;
}

/** Where a press of such a key would press something: a button, or anything in a dialog. */
bool reachesButtons(const QObject& watched, const QKeyEvent& event) {
    if (!watched.isWidgetType()) {
        return false;
    }
    const auto& widget = static_cast<const QWidget&>(watched);
    return qobject_cast<const QAbstractButton*>(&widget) != nullptr ||
           qobject_cast<const QDialog*>(widget.window()) != nullptr ||
           (event.modifiers() & Qt::AltModifier) != 0;
}

}  // namespace

HeldKeys::HeldKeys(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

HeldKeys::~HeldKeys() { qApp->removeEventFilter(this); }

bool HeldKeys::isRepeat(const QKeyEvent& event) {
    const int key = event.key();
    if (event.type() == QEvent::KeyRelease) {
        releasedAt_[key] = event.timestamp();
        return event.isAutoRepeat();
    }
    const quint64 released = releasedAt_.value(key, 0);
    releasedAt_.remove(key);
    return event.isAutoRepeat() || (released != 0 && released == event.timestamp());
}

bool HeldKeys::eventFilter(QObject* watched, QEvent* event) {
    // A key event is offered to the application's filters once for each widget it passes; the
    // focus widget's is the first, and the one that counts.
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease &&
        type != QEvent::ShortcutOverride) {
        return false;
    }
    const QWidget* focus = QApplication::focusWidget();
    if (!watched->isWidgetType() ||
        (focus != nullptr ? watched != focus : !static_cast<QWidget*>(watched)->isWindow())) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::KeyRelease) {
        isRepeat(*key);
        return false;
    }
    if (type == QEvent::ShortcutOverride) {
        // Offered before the press itself: judged without being remembered.
        const bool repeat = key->isAutoRepeat() ||
                            (releasedAt_.value(key->key(), 0) != 0 &&
                             releasedAt_.value(key->key(), 0) == key->timestamp());
        if (repeat && pressesButtons(*key) && reachesButtons(*watched, *key)) {
            key->accept();  // taken as an override, then dropped as a press below
        }
        return false;
    }
    if (isRepeat(*key) && pressesButtons(*key) && reachesButtons(*watched, *key)) {
        key->accept();
        return true;
    }
    return false;
}

}  // namespace tavrel
