// Texts from outside the program as the records take and show them: the names they refuse,
// and every control character written out so no terminal acts on it.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "OutsideText.h"

namespace tavrel::test {
namespace {

using records::escapedText;
using records::NameFault;

// Pins the form each kind of character takes: newline, tab and carriage return get their short
// escapes, other controls below U+0100 two hex digits, and direction marks and line separators
// four. A lone surrogate standing for an undecodable byte shows that byte, so U+DCFF becomes \xFF,
// while the paired surrogates of the emoji and the joiner U+200D pass through unchanged.
TEST(OutsideText, EveryControlCharacterIsWrittenOutAndEveryOtherLeftAsItIs) {
    const struct {
        QString text;
        const char* shown;
    } cases[] = {
        {QStringLiteral("COM\x1b[2J"), "COM\\x1B[2J"},
        {QStringLiteral("a\nb\tc\rd"), "a\\nb\\tc\\rd"},
        {QString(QChar(0x7F)) + QChar(0x9B) + QChar(0x00), "\\x7F\\x9B\\x00"},
        {QStringLiteral("4711") + QChar(0x202E) + QStringLiteral("lave"), "4711\\u202Elave"},
        {QString(QChar(0x202A)) + QChar(0x2066) + QChar(0x2069) + QChar(0x2028) + QChar(0x2029),
         "\\u202A\\u2066\\u2069\\u2028\\u2029"},
        // A file name's byte that is no UTF-8, as the command line carries it.
        {QStringLiteral("a") + QChar(0xDCFF) + QStringLiteral("b"), "a\\xFFb"},
        {QStringLiteral("Mei Ånström 名 ") + QString::fromUtf8("\xF0\x9F\x93\xBB") + QChar(0x200D) +
             QChar(0x00E9),
         "Mei Ånström 名 \xF0\x9F\x93\xBB\xE2\x80\x8D\xC3\xA9"},
    };
    // The expected text spells even a NUL as the four characters \x00, so no C string here ends
    // early.
    for (const auto& c : cases) {
        EXPECT_EQ(escapedText(c.text), QString::fromUtf8(c.shown)) << c.shown;
    }
}

// Blank names count as Empty even when they hold a tab, and spaces around a name don't count
// towards the limit.
TEST(OutsideText, NamesHaveOneLengthLimitInCharactersAndNoControlCharacter) {
    // Tells counting characters from counting UTF-16 units: kNameLengthLimit of these fill twice
    // that many units and must still pass.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x93\xBB");  // two UTF-16 units, 4 bytes
    const struct {
        QString name;
        NameFault fault;
    } cases[] = {
        {QStringLiteral("4711"), NameFault::None},
        {QStringLiteral(""), NameFault::Empty},
        {QStringLiteral("  \t "), NameFault::Empty},
        {QString(records::kNameLengthLimit, QLatin1Char('x')), NameFault::None},
        {QString(records::kNameLengthLimit + 1, QLatin1Char('x')), NameFault::TooLong},
        {QStringLiteral("  ") + QString(records::kNameLengthLimit, QLatin1Char('x')) +
             QStringLiteral("  "),
         NameFault::None},
        {emoji.repeated(records::kNameLengthLimit), NameFault::None},
        {emoji.repeated(records::kNameLengthLimit + 1), NameFault::TooLong},
        {QStringLiteral("47\x1b[2J11"), NameFault::ControlCharacter},
        {QStringLiteral("47") + QChar(0x85) + QStringLiteral("11"), NameFault::ControlCharacter},
        {QStringLiteral("mei") + QChar(0x200D) + QStringLiteral("x"), NameFault::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(records::nameFault(c.name), c.fault) << c.name.toStdString();
    }
    // Each sits between digits, because some count as white space and could be taken for padding
    // at an end. The failure message prints the code's number, since the character itself is
    // invisible.
    for (const char16_t control : {u'\u202A', u'\u202B', u'\u202C', u'\u202D', u'\u202E', u'\u2066',
                                   u'\u2067', u'\u2068', u'\u2069', u'\u2028', u'\u2029'}) {
        EXPECT_EQ(records::nameFault(QStringLiteral("47") + QChar(control) + QStringLiteral("11")),
                  NameFault::ControlCharacter)
            << static_cast<int>(control);
    }
}

TEST(OutsideText, JsonKeepsItsDataAndLosesWhatATerminalWouldActOn) {
    // JSON itself requires only the escape character U+001B to be escaped; the other three may
    // legally stand raw in a string, so they depend on escapedInJson.
    const QString unit = QStringLiteral("47") + QChar(0x202E) + QChar(0x9B) + QChar(0x2028) +
                         QStringLiteral("\x1b名");
    const QJsonObject object{{QStringLiteral("unit"), unit}};
    const QString json = records::escapedInJson(
        QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented)));
    // Newlines are exempt because the indented layout puts them between members.
    for (const QChar c : json) {
        EXPECT_TRUE(c == QLatin1Char('\n') || !records::isControlCharacter(c.unicode()))
            << json.toStdString();
    }
    EXPECT_TRUE(json.contains(QStringLiteral("\\u202e\\u009b\\u2028"))) << json.toStdString();
    // Parsing back to an equal object shows that the escaping changed only the spelling, not the
    // value.
    EXPECT_EQ(QJsonDocument::fromJson(json.toUtf8()).object(), object);
}

}  // namespace
}  // namespace tavrel::test
