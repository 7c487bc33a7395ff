#include "Module1.h"

#include <iterator>
#include <limits>

#include "TuneImage.h"

namespace tavrel {

std::int16_t CurRow = 0;
std::int16_t CurCol = 0;

namespace {

constexpr std::int16_t kKeySpace = 32;
constexpr std::int16_t kKeyPoint = 46;
constexpr std::int16_t kCaseOffset = 'a' - 'A';

bool isDigitCode(std::int16_t code) { return code >= '0' && code <= '9'; }

/** Mode 3's keys besides digits: capitals and a few punctuation marks. */
bool isMode3Symbol(std::int16_t code) {
    if (code >= 'A' && code <= 'Z') {
        return true;
    }
    switch (code) {
        case '[':
        case ']':
        case '_':
        case kKeySpace:
        case '*':
        case '+':
        case '-':
        case '/':
        case '=':
            return true;
        default:
            return false;
    }
}

struct ModeRule {
    int maxLength;
    bool (*admits)(std::int16_t code);  // the class beyond Backspace and Enter
};

constexpr ModeRule kModes[] = {
    {9, [](std::int16_t c) { return isDigitCode(c) || c == kKeyPoint; }},
    {8, [](std::int16_t c) { return isDigitCode(c) || c == kKeyPoint; }},
    {6, [](std::int16_t c) { return isDigitCode(c) || isMode3Symbol(c); }},
    {4, isDigitCode},
    {2, isDigitCode},
    {3, isDigitCode},
};
constexpr int kModeCount = static_cast<int>(std::size(kModes));

}  // namespace

void FilterKeyAscii(const QString& text, int selLength, std::int16_t& keyAscii, std::int16_t mode) {
    const bool knownMode = mode >= 1 && mode <= kModeCount;

    if (keyAscii == kKeyPoint && text.contains(QLatin1Char('.'))) {
        keyAscii = kKeyNone;
    }
    if (keyAscii >= 'a' && keyAscii <= 'z') {
        keyAscii = static_cast<std::int16_t>(keyAscii - kCaseOffset);
    }
    // An unknown mode has no key class; its length of 0 is all that can refuse a key.
    if (knownMode && keyAscii != kKeyBackspace && keyAscii != kKeyEnter &&
        !kModes[mode - 1].admits(keyAscii)) {
        keyAscii = kKeyNone;
    }
    const int maxLength = knownMode ? kModes[mode - 1].maxLength : 0;
    if (text.size() == maxLength && selLength == 0 && keyAscii != kKeyEnter &&
        keyAscii != kKeyBackspace) {
        keyAscii = kKeyNone;
    }
}

FieldNumber readFieldNumber(const QString& text) { return readFieldNumber(text.toStdString()); }

std::optional<std::int16_t> wholeNumber16(const QString& text) {
    const FieldNumber number = readFieldNumber(text);
    if (number.kind != FieldTextKind::Number) {
        return std::nullopt;
    }
    return number.value;
}

std::int16_t leadingDigitsValue(const QString& text) {
    constexpr int kMax = std::numeric_limits<std::int16_t>::max();
    int value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') {
            break;
        }
        value = value * 10 + (c.unicode() - u'0');
        if (value >= kMax) {
            return kMax;
        }
    }
    return static_cast<std::int16_t>(value);
}

QString decimalText(int value) { return QString::number(value); }

SettledText settleFieldText(const fields::Field& field, int point, const QString& text) {
    const fields::Settled settled = fields::settle(RadioData, field, point, text.toStdString());
    SettledText result;
    if (settled.text) {
        result.text = QString::fromStdString(*settled.text);
    }
    result.value = settled.value;
    return result;
}

QString shownFieldText(const fields::Field& field, int point) {
    return QString::fromStdString(fields::shownText(RadioData, field, point));
}

}  // namespace tavrel
