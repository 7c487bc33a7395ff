#pragma once

#include <QHash>
#include <QObject>

class QKeyEvent;

namespace tavrel {

/**
 * Keeps a key held down from pressing anything again: an auto-repeated press of a key that
 * presses buttons (Enter, Space, Esc, an access key) never reaches a button, a dialog or a
 * message box, so holding it neither starts a command again and again nor closes the boxes
 * the command opens before they are seen. Typing in a field, and moving in a list or the grid,
 * repeat as usual. Installed on the application by the window that owns it.
 *
 * A repeat is known by its flag, or (the flag is lost when the key's window changes between a
 * release and the press that follows it) by a press that comes with the same time as the
 * release of the same key just before it, as the X server sends its repeats.
 */
class HeldKeys : public QObject {
public:
    explicit HeldKeys(QObject* parent = nullptr);
    ~HeldKeys() override;
    HeldKeys(const HeldKeys&) = delete;
    HeldKeys& operator=(const HeldKeys&) = delete;

    /** Whether press repeats a key held down; remembers releases for the presses after them. */
    bool isRepeat(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QHash<int, quint64> releasedAt_;  // key: the time of its last release, 0 when not known
};

}  // namespace tavrel
