#pragma once

#include <QObject>

class QWidget;

namespace tavrel {

/**
 * Holds a window to one command at a time. While a guard lives, the flag it was given is set
 * and every key, click, wheel turn and shortcut meant for the window or one of its controls is
 * dropped, including those already queued when the command began; the command's own modal
 * windows, which are windows of their own, get theirs as usual. The main window makes one at
 * the start of each command and starts nothing while its flag is set.
 */
class CommandGuard : public QObject {
public:
    CommandGuard(QWidget& window, bool& running);
    ~CommandGuard() override;
    CommandGuard(const CommandGuard&) = delete;
    CommandGuard& operator=(const CommandGuard&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    bool& running_;
};

}  // namespace tavrel
