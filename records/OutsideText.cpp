/*
 * Judges and rewrites text by one shared test for characters that act rather than show. Names are
 * refused with a reason, while display text and JSON are kept, with such characters spelled out.
 * Both rewriters first look for input that needs no change and return it as given, then build a
 * new string unit by unit.
 */
#include "OutsideText.h"

#include <QList>
#include <algorithm>

namespace tavrel::records {

namespace {

QString hex(char32_t value, int digits) {
    return QStringLiteral("%1")
        .arg(static_cast<uint>(value), digits, 16, QLatin1Char('0'))
        .toUpper();
}

}  // namespace

bool isControlCharacter(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The verdict is on a trimmed copy: a tab at either end passes, one inside gives ControlCharacter.
// Length is tested first, so an overlong name with a control inside gives TooLong.
NameFault nameFault(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        return NameFault::Empty;
    }
    // Counted in code points, so a character stored as a surrogate pair takes one place of the
    // limit, not two.
    const QList<uint> characters = trimmed.toUcs4();
    if (characters.size() > kNameLengthLimit) {
        return NameFault::TooLong;
    }
    for (const uint c : characters) {
        if (isControlCharacter(c)) {
            return NameFault::ControlCharacter;
        }
    }
    return NameFault::None;
}

QString escapedText(const QString& text) {
    // Most texts are printable ASCII and shown as they are, without a copy.
    if (std::all_of(text.cbegin(), text.cend(),
                    [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; })) {
        return text;
    }
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A pair is copied unchecked, since isControlCharacter() matches nothing above U+FFFF. The
        // bound keeps a high surrogate at the end from reading past the text.
        const bool pair =
            c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        if (pair) {
            shown += c;
            shown += text.at(++i);
            continue;
        }
        const char32_t code = c.unicode();
        if (c.isSurrogate()) {
            // A lone surrogate is no character; U+DC80..U+DCFF carries a file name's byte.
            shown += code >= 0xDC80 && code <= 0xDCFF
                         ? QStringLiteral("\\x") + hex(code - 0xDC00, 2)
                         : QStringLiteral("\\u") + hex(code, 4);
        } else if (code == '\n') {
            shown += QLatin1String("\\n");
        } else if (code == '\r') {
            shown += QLatin1String("\\r");
        } else if (code == '\t') {
            shown += QLatin1String("\\t");
        } else if (isControlCharacter(code)) {
            shown += code <= 0xFF ? QStringLiteral("\\x") + hex(code, 2)
                                  : QStringLiteral("\\u") + hex(code, 4);
        } else {
            shown += c;
        }
    }
    return shown;
}

QString escapedInJson(const QString& json) {
    if (std::all_of(json.cbegin(), json.cend(), [](QChar c) { return c.unicode() < 0x7F; })) {
        return json;
    }
    QString shown;
    shown.reserve(json.size());
    for (const QChar c : json) {
        // Below U+0020 only the writer's own line breaks are left outside a string.
        if (c.unicode() >= 0x7F && isControlCharacter(c.unicode())) {
            shown += QStringLiteral("\\u") + hex(c.unicode(), 4).toLower();
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace tavrel::records
