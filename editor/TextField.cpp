#include "TextField.h"

// A first cut; the key translation and focus rules are being written.
namespace tavrel {

TextField::TextField(QWidget* parent) : QLineEdit(parent) {}
void TextField::SetFocus() { setFocus(Qt::OtherFocusReason); }
void TextField::setSelStart(int start) { setCursorPosition(start); }
void TextField::setSelLength(int length) { setSelection(cursorPosition(), length); }
int TextField::SelLength() const { return static_cast<int>(selectedText().size()); }
void TextField::keyPressEvent(QKeyEvent* event) { QLineEdit::keyPressEvent(event); }
void TextField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    emit LostFocus();
}

}  // namespace tavrel
