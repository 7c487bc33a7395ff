#include "TextField.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPointer>
#include <algorithm>

namespace tavrel {

namespace {

constexpr std::int16_t kCodeBackspace = 8;
constexpr std::int16_t kCodeLineFeed = 10;
constexpr std::int16_t kCodeEnter = 13;
constexpr std::int16_t kCodeDelete = 127;

/** Where a key's code came from, and whether the line edit may act on the key itself. */
struct KeyCode {
    std::int16_t code;
    bool character;             // the code stands for the event's text
    bool forwardWhenUnchanged;  // an unchanged code lets the line edit handle the key
};

/** The UTF-16 unit as the 16-bit signed code; no character is ever folded onto another. */
std::int16_t codeOfUnit(QChar unit) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(unit.unicode()));
}

/** The same test the line edit makes before inserting a key's text, so both agree. */
bool producesCharacter(const QKeyEvent& event) {
    const QString text = event.text();
    if (text.isEmpty()) {
        return false;
    }
    const QChar first = text.at(0);
    if (first.category() == QChar::Other_Format) {
        return true;
    }
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (modifiers == Qt::ControlModifier ||
        modifiers == (Qt::ShiftModifier | Qt::ControlModifier)) {
        return false;
    }
    return first.isPrint() || first.category() == QChar::Other_PrivateUse ||
           (first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

/** Alt without Ctrl: the old platform hands such keys to the menus and access keys. */
bool altKey(const QKeyEvent& event) {
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    return modifiers.testFlag(Qt::AltModifier) && !modifiers.testFlag(Qt::ControlModifier);
}

std::optional<KeyCode> classify(const QKeyEvent& event) {
    if (altKey(event)) {
        return std::nullopt;
    }
    const Qt::KeyboardModifiers modifiers =
        event.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    const bool control = modifiers == Qt::ControlModifier;
    switch (event.key()) {
        case Qt::Key_Backspace:
            // Ctrl+Backspace is DEL, a control code the line edit must not read as "delete
            // the word".
            return control ? KeyCode{kCodeDelete, false, false}
                           : KeyCode{kCodeBackspace, false, true};
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Ctrl+Enter is a line feed, not Enter.
            return KeyCode{control ? kCodeLineFeed : kCodeEnter, false, false};
        default:
            break;
    }
    if (control && event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z) {
        const auto code = static_cast<std::int16_t>(event.key() - Qt::Key_A + 1);
        // Ctrl+H and Ctrl+M are Backspace and Enter by code; the line edit's own meaning of
        // those keys must not win over that.
        return KeyCode{code, false, code != kCodeBackspace && code != kCodeEnter};
    }
    if (producesCharacter(event)) {
        return KeyCode{codeOfUnit(event.text().at(0)), true, true};
    }
    return std::nullopt;
}

/** Length of the code point at index: 2 for a surrogate pair, else 1. */
qsizetype codePointLength(const QString& text, qsizetype index) {
    return text.at(index).isHighSurrogate() && index + 1 < text.size() &&
                   text.at(index + 1).isLowSurrogate()
               ? 2
               : 1;
}

bool isSingleCodePoint(const QString& text) {
    return !text.isEmpty() && codePointLength(text, 0) == text.size();
}

}  // namespace

TextField::TextField(QWidget* parent) : QLineEdit(parent) {
    // Composed and dropped text would reach the field without passing the key handler.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setAcceptDrops(false);
}

std::optional<std::int16_t> TextField::keyCodeOf(const QKeyEvent& event) {
    if (const std::optional<KeyCode> key = classify(event)) {
        return key->code;
    }
    return std::nullopt;
}

void TextField::keyPressEvent(QKeyEvent* event) {
    if (altKey(*event) && !event->text().isEmpty()) {
        // Alt+digit and the like type nothing; the window may still take them.
        event->ignore();
        return;
    }
    const std::optional<KeyCode> key = KeyPress ? classify(*event) : std::nullopt;
    if (!key) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    if (key->character && !isSingleCodePoint(event->text())) {
        typeText(event->text());
        return;
    }
    // The handler may commit on Enter, move the focus or even drop the field.
    const QPointer<TextField> alive(this);
    std::int16_t code = key->code;
    KeyPress(code);
    if (!alive) {
        return;
    }
    if (code == key->code && key->forwardWhenUnchanged) {
        QLineEdit::keyPressEvent(event);
    } else {
        applyChangedCode(code);
    }
}

void TextField::inputMethodEvent(QInputMethodEvent* event) {
    if (!KeyPress) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // Should an input method get through after all, its text is typed key by key; no
    // pre-edit text is shown.
    event->accept();
    typeText(event->commitString());
}

void TextField::typeText(const QString& text) {
    const QPointer<TextField> alive(this);
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = codePointLength(text, i);
        const QString character = text.mid(i, length);
        i += length;
        const std::int16_t original = codeOfUnit(character.at(0));
        std::int16_t code = original;
        KeyPress(code);
        if (!alive) {
            return;
        }
        if (code == original) {
            if (!isReadOnly()) {
                insert(character);
            }
        } else {
            applyChangedCode(code);
        }
    }
}

void TextField::applyChangedCode(std::int16_t code) {
    if (isReadOnly() || code == 0 || code == kCodeEnter) {
        return;
    }
    if (code == kCodeBackspace) {
        backspace();
        return;
    }
    const QChar character(static_cast<char16_t>(static_cast<std::uint16_t>(code)));
    // A control code has no character to insert, and half a surrogate pair is no character.
    if (character.category() == QChar::Other_Control || character.isSurrogate()) {
        return;
    }
    insert(QString(character));
}

void TextField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    switch (event->reason()) {
        case Qt::ActiveWindowFocusReason:
        case Qt::PopupFocusReason:
        case Qt::MenuBarFocusReason:
            // The focus comes back here afterwards; nothing was left.
            return;
        default:
            emit LostFocus();
    }
}

void TextField::setVisible(bool visible) {
    QLineEdit::setVisible(visible);
    // Qt passes the focus of a hidden widget to the next one that takes it; when none does,
    // the hidden field would keep the focus and go on taking keys unseen.
    if (!visible && hasFocus()) {
        clearFocus();
    }
}

void TextField::SetFocus() { setFocus(Qt::OtherFocusReason); }

void TextField::setSelStart(int start) {
    setCursorPosition(std::clamp(start, 0, static_cast<int>(text().size())));
}

void TextField::setSelLength(int length) {
    const int start = SelStart();
    const int count = std::clamp(length, 0, static_cast<int>(text().size()) - start);
    if (count == 0) {
        setCursorPosition(start);
    } else {
        setSelection(start, count);
    }
}

int TextField::SelStart() const { return hasSelectedText() ? selectionStart() : cursorPosition(); }

int TextField::SelLength() const { return selectionLength(); }

}  // namespace tavrel
