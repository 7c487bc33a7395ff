#pragma once

#include <QLineEdit>
#include <cstdint>
#include <functional>
#include <optional>

class QFocusEvent;
class QInputMethodEvent;
class QKeyEvent;

namespace tavrel {

/**
 * The text box of the old platform on a QLineEdit, for the main window's fields and the grid's
 * cell editor.
 *
 * Keys: a key that produces a character reaches KeyPress as its code (the UTF-16 unit read as
 * a 16-bit signed number, so characters from U+8000 arrive negative; a character beyond the
 * 16-bit plane arrives as its first unit). Backspace arrives as 8, Ctrl+Backspace as 127,
 * Return and keypad Enter as 13, Ctrl+Enter as 10, Ctrl+A..Ctrl+Z as 1..26 (Ctrl+V 22), as on
 * the old platform. Keys held with Alt (and not Ctrl) never reach KeyPress and type nothing.
 * Keys without a character (arrows, Home, End, Delete, Tab, Shift+Insert, ...) bypass
 * KeyPress. After the handler: 0 drops the key; the code left as it came does what the key
 * does in a line edit (10, 13 and 127 do nothing); a changed code inserts its character, 8
 * does a Backspace, and a control code does nothing.
 *
 * Focus: LostFocus is raised when the focus really moves to another control (Tab, a click, a
 * setFocus elsewhere, the field hiding itself), not when the window is deactivated or a popup
 * or menu bar takes the focus for a while (the field's own context menu, for instance).
 *
 * Input methods are off and composed text goes through KeyPress too; drops are refused. Text
 * set by code raises nothing. Pasting through the context menu or Shift+Insert still works.
 */
class TextField : public QLineEdit {
    Q_OBJECT
public:
    explicit TextField(QWidget* parent = nullptr);

    /** The key handler; receives the key code by reference. Unset: a plain line edit. */
    std::function<void(std::int16_t& keyAscii)> KeyPress;

    /** Gives this field the focus; activates no window. */
    void SetFocus();
    /** Puts the caret before character start (clamped to the text) and selects nothing. */
    void setSelStart(int start);
    /** Selects length characters from SelStart (clamped to the text); 0 selects nothing. */
    void setSelLength(int length);
    /** Start of the selection, or the caret position when nothing is selected. */
    int SelStart() const;
    /** Number of selected characters. */
    int SelLength() const;

    /** The code a key event reaches KeyPress with; nothing when the key produces none. */
    static std::optional<std::int16_t> keyCodeOf(const QKeyEvent& event);

    /** Hiding a focused field moves the focus on; with nowhere to go the field drops it. */
    void setVisible(bool visible) override;

signals:
    /** The focus moved to another control of the window. */
    void LostFocus();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void typeText(const QString& text);
    void applyChangedCode(std::int16_t code);
};

}  // namespace tavrel
