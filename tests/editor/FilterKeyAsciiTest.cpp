/*
 * Checks the key filter as a plain function, without a widget. The filter gets the field's text,
 * the length of the selection, a key code and a mode, and changes the code in place: 0 refuses the
 * key, another value is what goes on to the field. A table covers single rules and their edges,
 * and loops then compare whole code ranges and lengths with two hand-written maps, one of admitted
 * characters and one of lengths per mode.
 */
#include <gtest/gtest.h>

#include <QString>
#include <cstdint>
#include <map>
#include <ostream>

#include "CaseNames.h"
#include "Module1.h"

using namespace tavrel;

namespace {

// FilterKeyAscii writes its answer into the code it is given by reference, so the key is copied
// into a local first and the local is returned. The tests keep key and mode within 16 signed bits,
// so the casts lose nothing.
std::int16_t filtered(const QString& text, int selLength, int key, int mode) {
    auto code = static_cast<std::int16_t>(key);
    FilterKeyAscii(text, selLength, code, static_cast<std::int16_t>(mode));
    return code;
}

struct FilterCase {
    const char* what;
    int mode;
    const char* text;
    // Only the count of selected characters is passed, not their position, so the filter cannot
    // tell which characters a key would replace.
    int selLength;
    int key;
    int expected;
};

std::ostream& operator<<(std::ostream& out, const FilterCase& c) { return out << c.what; }

class FilterKeyAsciiCases : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterKeyAsciiCases, LeavesTheExpectedCode) {
    const FilterCase& c = GetParam();
    EXPECT_EQ(filtered(QString::fromUtf8(c.text), c.selLength, c.key, c.mode), c.expected);
}

// Three rules meet here. A second point is refused even when the selection would replace the
// first, as in "12.5" with one character selected. The length rule compares for equality: in mode
// 6 "480" is full at 3, but "1000" with 4 characters lets digits through. Any selection lifts the
// length rule, even one of a single character.
INSTANTIATE_TEST_SUITE_P(
    Rules, FilterKeyAsciiCases,
    ::testing::Values(
        // Second point.
        FilterCase{"mode 1, a point in the text refuses another", 1, "12.5", 0, '.', 0},
        FilterCase{"mode 1, no point yet: the point passes", 1, "125", 0, '.', '.'},
        FilterCase{"mode 1, the point itself selected still refuses", 1, "12.5", 1, '.', 0},
        FilterCase{"mode 2, second point refused", 2, "1.5", 0, '.', 0},
        FilterCase{"mode 2, first point passes", 2, "15", 0, '.', '.'},
        FilterCase{"mode 1, digits pass beside a point", 1, "12.5", 0, '7', '7'},
        // Capitals and mode 3's class.
        FilterCase{"mode 3, a becomes A", 3, "", 0, 'a', 'A'},
        FilterCase{"mode 3, z becomes Z", 3, "", 0, 'z', 'Z'},
        FilterCase{"mode 3, capital passes", 3, "", 0, 'Q', 'Q'},
        FilterCase{"mode 3, [ passes", 3, "", 0, '[', '['},
        FilterCase{"mode 3, ] passes", 3, "", 0, ']', ']'},
        FilterCase{"mode 3, _ passes", 3, "", 0, '_', '_'},
        FilterCase{"mode 3, space passes", 3, "", 0, ' ', ' '},
        FilterCase{"mode 3, * + - / = pass: *", 3, "", 0, '*', '*'},
        FilterCase{"mode 3, +", 3, "", 0, '+', '+'}, FilterCase{"mode 3, -", 3, "", 0, '-', '-'},
        FilterCase{"mode 3, /", 3, "", 0, '/', '/'}, FilterCase{"mode 3, =", 3, "", 0, '=', '='},
        FilterCase{"mode 3, point refused", 3, "", 0, '.', 0},
        FilterCase{"mode 3, ( refused", 3, "", 0, '(', 0},
        FilterCase{"mode 3, backslash refused", 3, "", 0, '\\', 0},
        // Lower case letters are refused wherever capitals are.
        FilterCase{"mode 1, a refused", 1, "", 0, 'a', 0},
        FilterCase{"mode 2, a refused", 2, "", 0, 'a', 0},
        FilterCase{"mode 4, a refused", 4, "", 0, 'a', 0},
        FilterCase{"mode 5, a refused", 5, "", 0, 'a', 0},
        FilterCase{"mode 6, a refused", 6, "", 0, 'a', 0},
        FilterCase{"mode 6, point refused", 6, "", 0, '.', 0},
        FilterCase{"mode 6, space refused", 6, "4", 0, ' ', 0},
        // Length.
        FilterCase{"mode 6, 480 full: 5 refused", 6, "480", 0, '5', 0},
        FilterCase{"mode 6, 480 full: Backspace passes", 6, "480", 0, 8, 8},
        FilterCase{"mode 6, 480 full: Enter passes", 6, "480", 0, 13, 13},
        FilterCase{"mode 6, 480 all selected: 5 passes", 6, "480", 3, '5', '5'},
        FilterCase{"mode 6, 480 part selected: 5 passes", 6, "480", 1, '5', '5'},
        FilterCase{"mode 6, 48: 5 passes", 6, "48", 0, '5', '5'},
        FilterCase{"mode 6, 1000 is past the limit: digits pass", 6, "1000", 0, '7', '7'},
        FilterCase{"mode 4, 8191 full: 0 refused", 4, "8191", 0, '0', 0},
        FilterCase{"mode 4, 819: 0 passes", 4, "819", 0, '0', '0'},
        FilterCase{"mode 3, six characters full: a refused", 3, "ABC123", 0, 'a', 0},
        FilterCase{"mode 3, five characters: a becomes A", 3, "ABC12", 0, 'a', 'A'},
        FilterCase{"mode 1, nine characters full", 1, "123456.78", 0, '9', 0},
        FilterCase{"mode 2, eight characters full", 2, "1234.567", 0, '9', 0},
        FilterCase{"mode 5, two characters full", 5, "12", 0, '3', 0},
        FilterCase{"mode 5, one character", 5, "1", 0, '3', '3'},
        // A refused key stays refused.
        FilterCase{"code 0 stays 0", 6, "", 0, 0, 0},
        FilterCase{"code 0 stays 0 in an unknown mode", 0, "12", 0, 0, 0},
        // Modes outside 1 to 6: no class, length 0.
        FilterCase{"mode 0, empty: a refused", 0, "", 0, 'a', 0},
        FilterCase{"mode 7, empty: ( refused", 7, "", 0, '(', 0},
        FilterCase{"mode -1, empty: digit refused", -1, "", 0, '5', 0},
        FilterCase{"mode 0, empty: Backspace passes", 0, "", 0, 8, 8},
        FilterCase{"mode 7, empty: Enter passes", 7, "", 0, 13, 13},
        FilterCase{"mode 0, empty but selected: ( passes", 0, "", 1, '(', '('},
        FilterCase{"mode 7, text: ( passes", 7, "x", 0, '(', '('},
        FilterCase{"mode 7, text: Ctrl+V passes", 7, "x", 0, 22, 22},
        FilterCase{"mode 32767, text: a still becomes A", 32767, "x", 0, 'a', 'A'},
        FilterCase{"mode -32768, text: second point refused", -32768, "1.2", 0, '.', 0},
        FilterCase{"mode 7, text: first point passes", 7, "12", 0, '.', '.'}),
    tavrel::test::namedBy([](const FilterCase& c) { return std::string(c.what); }));

/** Every code a mode admits on an empty field, written out from the mode table by hand. */
const std::map<int, QString> kAdmitted = {
    {1, "0123456789."}, {2, "0123456789."}, {3, "ABCDEFGHIJKLMNOPQRSTUVWXYZ[]_0123456789 *+-/="},
    {4, "0123456789"},  {5, "0123456789"},  {6, "0123456789"},
};
// Mode to the length at which the field counts as full, also written by hand, so a changed limit
// in the filter shows up as a failure.
const std::map<int, int> kMaxLength = {{1, 9}, {2, 8}, {3, 6}, {4, 4}, {5, 2}, {6, 3}};

// The empty field keeps the length rule and the second-point rule out of play, which leaves the
// character class alone to decide. ASSERT stops at the first wrong code; one mistake could
// otherwise print thousands of messages.
TEST(FilterKeyAscii, EachModeAdmitsExactlyItsClassOverTheWholeCodeRange) {
    for (const auto& [mode, admitted] : kAdmitted) {
        // The counter is an int because a 16-bit one could never get past 32767 to end the loop.
        for (int key = -32768; key <= 32767; ++key) {
            int expected = 0;
            if (key == 8 || key == 13) {
                // Lower case needs its own branch, since the admitted set lists capitals only: 'a'
                // is 97 and must come back as 65, 'A'.
                expected = key;
            } else if (mode == 3 && key >= 'a' && key <= 'z') {
                // The bounds come before the cast to char16_t, where a negative code would turn
                // into some unrelated character.
                expected = key - 32;
            } else if (key > 0 && key < 128 &&
                       admitted.contains(QChar(static_cast<char16_t>(key)))) {
                expected = key;
            }
            ASSERT_EQ(filtered("", 0, key, mode), expected) << "mode " << mode << " key " << key;
        }
    }
}

// The text "4" is shorter than the smallest length, 2 in mode 5, so the refusal comes from the
// character class and not from a full field. Code 22 is Ctrl+V, which means that a filtered field
// refuses to paste by that key.
TEST(FilterKeyAscii, ControlCodesOtherThanBackspaceAndEnterAreRefusedInEveryMode) {
    for (int mode = 1; mode <= 6; ++mode) {
        for (int key : {1, 3, 7, 9, 10, 22, 24, 26, 27, 31, 127}) {
            EXPECT_EQ(filtered("4", 0, key, mode), 0) << "mode " << mode << " key " << key;
            EXPECT_EQ(filtered("4", 1, key, mode), 0) << "mode " << mode << " key " << key;
        }
    }
}

// Texts of one character less, exactly and one more than the length pin the rule to equality. For
// mode 5 these are "1", "11" and "111", and only "11" with nothing selected refuses the '2'.
// Backspace and Enter must pass even then, or a full field could be neither corrected nor
// committed.
TEST(FilterKeyAscii, LengthStopsKeysOnlyAtExactlyTheModesLengthWithNothingSelected) {
    for (const auto& [mode, length] : kMaxLength) {
        const QString full(length, u'1');
        const QString shorter(length - 1, u'1');
        const QString longer(length + 1, u'1');
        EXPECT_EQ(filtered(full, 0, '2', mode), 0) << "mode " << mode;
        EXPECT_EQ(filtered(full, 1, '2', mode), '2') << "mode " << mode;
        EXPECT_EQ(filtered(full, length, '2', mode), '2') << "mode " << mode;
        EXPECT_EQ(filtered(full, 0, 8, mode), 8) << "mode " << mode;
        EXPECT_EQ(filtered(full, 0, 13, mode), 13) << "mode " << mode;
        EXPECT_EQ(filtered(shorter, 0, '2', mode), '2') << "mode " << mode;
        EXPECT_EQ(filtered(longer, 0, '2', mode), '2') << "mode " << mode;
    }
}

TEST(FilterKeyAscii, ReadsTheTextAndSelectionOnlyAndKeepsNoStateBetweenCalls) {
    // A refusal must not leak into the next call.
    EXPECT_EQ(filtered("480", 0, '5', 6), 0);
    EXPECT_EQ(filtered("48", 0, '5', 6), '5');
    EXPECT_EQ(filtered("1.5", 0, '.', 1), 0);
    EXPECT_EQ(filtered("15", 0, '.', 1), '.');
}

// Such modes have length 0, so an empty field already counts as full and "x" does not. The codes
// leave out lower case letters and the point on purpose: those rules hold in unknown modes too,
// and 'a' would come back as 'A'.
TEST(FilterKeyAscii, UnknownModesPassEveryKeyOnceTheFieldHoldsText) {
    for (int mode : {0, 7, 100, -1}) {
        for (int key : {int{'('}, int{'~'}, 1, 22, 127, -5, 20013}) {
            EXPECT_EQ(filtered("x", 0, key, mode), key) << "mode " << mode << " key " << key;
            EXPECT_EQ(filtered("", 0, key, mode), 0) << "mode " << mode << " key " << key;
        }
    }
}

}  // namespace
