#pragma once

#include <QLineEdit>
#include <cstdint>
#include <functional>

namespace tavrel {

/**
 * The text box of the old platform on a QLineEdit: key presses reach KeyPress as character
 * codes (8 Backspace, 13 Enter, 22 Ctrl+V) that the handler may change or drop (0), and a
 * real loss of focus raises LostFocus. The main window's fields and the grid's cell editor.
 */
class TextField : public QLineEdit {
    Q_OBJECT
public:
    explicit TextField(QWidget* parent = nullptr);

    /** The key handler; receives the key code by reference. Unset: keys pass unchanged. */
    std::function<void(std::int16_t& keyAscii)> KeyPress;

    void SetFocus();
    void setSelStart(int start);
    void setSelLength(int length);
    int SelLength() const;

signals:
    /** The focus moved to another control of the window. */
    void LostFocus();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

}  // namespace tavrel
