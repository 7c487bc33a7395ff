#include "CommandGuard.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace tavrel {

namespace {

bool isInput(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
    }
}

}  // namespace

CommandGuard::CommandGuard(QWidget& window, bool& running) : window_(window), running_(running) {
    running_ = true;
    qApp->installEventFilter(this);
}

CommandGuard::~CommandGuard() {
    qApp->removeEventFilter(this);
    running_ = false;
}

bool CommandGuard::eventFilter(QObject* watched, QEvent* event) {
    if (!isInput(event->type()) || !watched->isWidgetType()) {
        return false;
    }
    // A widget's window() stops at the first window, so a dialog of the command is not ours.
    const auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != &window_) {
        return false;
    }
    event->accept();  // taken, so no shortcut or parent acts on it either
    return true;
}

}  // namespace tavrel
