#include "Module1.h"

#include <iterator>

#include "FieldModel.h"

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
// The field table says how many characters each window field takes; its modes must agree.
static_assert(kModes[kModeThreeDigits - 1].maxLength ==
              fields::filterLength(fields::Filter::ThreeDigits));
static_assert(kModes[kModeFourDigits - 1].maxLength ==
              fields::filterLength(fields::Filter::FourDigits));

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

std::int16_t filterMode(const fields::Field& field) {
    switch (field.filter) {
        case fields::Filter::FourDigits:
            return kModeFourDigits;
        case fields::Filter::ThreeDigits:
        case fields::Filter::Tick:
            break;
    }
    return kModeThreeDigits;
}

}  // namespace tavrel
