/*
 * Checks how a field's text becomes a number and how a number becomes text, with two tables of
 * cases and one plain test. The first table sends each text through both readFieldNumber() and
 * wholeNumber16(), so the two readers cannot drift apart unnoticed. The second covers
 * leadingDigitsValue(), which is laxer: 99999 is TooLarge in the first table but 32767 in the
 * second, and 12.5 is no number in the first but 12 in the second. The tests share no state and
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <QString>
#include <optional>
#include <ostream>

#include "CaseNames.h"
#include "FieldTextReading.h"
#include "Module1.h"

using namespace tavrel;

namespace {

struct ReadCase {
    QString text;
    FieldNumber expected;
};

// GoogleTest prints a failing case through this operator; without it the report would show the
// struct's raw bytes. It has to stay in the namespace of ReadCase to be found.
std::ostream& operator<<(std::ostream& out, const ReadCase& c) {
    return out << '"' << c.text.toStdString() << '"';
}

class ReadFieldNumberCases : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadFieldNumberCases, ReadsTheTextAsItsKind) {
    const ReadCase& c = GetParam();
    const FieldNumber got = readFieldNumber(c.text);
    EXPECT_EQ(got.kind, c.expected.kind);
    // The value is compared for every kind, so a text that is no number must also leave 0 behind.
    EXPECT_EQ(got.value, c.expected.value);
    // The short form agrees: a value exactly for Number.
    const std::optional<std::int16_t> value = wholeNumber16(c.text);
    if (c.expected.kind == FieldTextKind::Number) {
        EXPECT_EQ(value, c.expected.value);
    } else {
        // Nothing, not 0: an empty text must stay distinct from the text 0, which gives the value
        // 0.
        EXPECT_EQ(value, std::nullopt);
    }
}

// Keep v within 16 bits, as the cast would wrap the expectation itself: number(65581) would expect
// 45.
constexpr FieldNumber number(int v) {
    return {FieldTextKind::Number, static_cast<std::int16_t>(v)};
}
constexpr FieldNumber kEmpty{FieldTextKind::Empty, 0};
constexpr FieldNumber kTooLarge{FieldTextKind::TooLarge, 0};
constexpr FieldNumber kNotANumber{FieldTextKind::NotANumber, 0};

// The bound lies between 32767 and 32768 and is set by value, not length, so leading zeros are
// free. A stray character outweighs size: 99999x is NotANumber, not TooLarge. The NUL case is
// built from a QChar because a literal would end at the NUL and test the empty text again.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadFieldNumberCases,
    ::testing::Values(
        ReadCase{"", kEmpty}, ReadCase{"0", number(0)}, ReadCase{"7", number(7)},
        ReadCase{"045", number(45)}, ReadCase{"007", number(7)}, ReadCase{"255", number(255)},
        ReadCase{"8191", number(8191)}, ReadCase{"32767", number(32767)},
        ReadCase{"000000000000000000000045", number(45)},
        ReadCase{"0000000000000000000000000000", number(0)},
        // Digits only, but past 16 bits: above every bound, never wrapped.
        ReadCase{"32768", kTooLarge}, ReadCase{"65535", kTooLarge},
        ReadCase{"65581", kTooLarge},  // would wrap to 45 in 16 bits
        ReadCase{"99999", kTooLarge}, ReadCase{QString(40, u'9'), kTooLarge},
        ReadCase{"0000000000000000032768", kTooLarge},
        // Anything else is no number, however it starts.
        ReadCase{"-1", kNotANumber}, ReadCase{"+1", kNotANumber}, ReadCase{" 12", kNotANumber},
        ReadCase{"12 ", kNotANumber}, ReadCase{"1a", kNotANumber}, ReadCase{"a", kNotANumber},
        ReadCase{"12.5", kNotANumber}, ReadCase{"0x10", kNotANumber},
        ReadCase{"99999x", kNotANumber}, ReadCase{"1e3", kNotANumber},
        ReadCase{QString::fromUtf8("\xEF\xBC\x91\xEF\xBC\x92"), kNotANumber},  // full-width 12
        ReadCase{QString::fromUtf8("\xD9\xA1\xD9\xA2"), kNotANumber},          // Arabic-Indic 12
        ReadCase{QString(QChar(u'\0')), kNotANumber}, ReadCase{"4\n", kNotANumber}),
    tavrel::test::namedBy([](const ReadCase& c) { return c.text.toStdString(); }));

struct LeadingCase {
    QString text;
    // An int, so a row can hold a value past 16 bits without wrapping; the result is widened for
    // the comparison.
    int expected;
};

std::ostream& operator<<(std::ostream& out, const LeadingCase& c) {
    return out << '"' << c.text.toStdString() << '"';
}

class LeadingDigitsCases : public ::testing::TestWithParam<LeadingCase> {};

TEST_P(LeadingDigitsCases, ReadsTheLeadingDigits) {
    EXPECT_EQ(leadingDigitsValue(GetParam().text), GetParam().expected);
}

// Reading starts at the first character, with no blank or sign skipped, so -5 gives 0 and not 5. A
// result of 0 therefore does not tell a zero from a text without leading digits.
INSTANTIATE_TEST_SUITE_P(
    Texts, LeadingDigitsCases,
    ::testing::Values(LeadingCase{"", 0}, LeadingCase{"abc", 0}, LeadingCase{"400", 400},
                      LeadingCase{"045", 45}, LeadingCase{"480MHz", 480}, LeadingCase{"12.5", 12},
                      LeadingCase{" 12", 0}, LeadingCase{"-5", 0}, LeadingCase{"+5", 0},
                      LeadingCase{"1000", 1000}, LeadingCase{"32767", 32767},
                      LeadingCase{"000000000000000000000480", 480},
                      // Saturated, never wrapped: 65981 would wrap to 445.
                      LeadingCase{"32768", 32767}, LeadingCase{"65981", 32767},
                      LeadingCase{"99999", 32767}, LeadingCase{"99999abc", 32767},
                      LeadingCase{QString(40, u'9'), 32767},
                      LeadingCase{QString::fromUtf8("\xEF\xBC\x91\xEF\xBC\x92"), 0}),
    tavrel::test::namedBy([](const LeadingCase& c) { return c.text.toStdString(); }));

TEST(DecimalText, PlainDecimalWithoutPadding) {
    EXPECT_EQ(decimalText(0), "0");
    EXPECT_EQ(decimalText(7), "7");
    EXPECT_EQ(decimalText(45), "45");
    EXPECT_EQ(decimalText(255), "255");
    // No group separator from 1000 up, so the text reads back as a number.
    EXPECT_EQ(decimalText(1000), "1000");
    EXPECT_EQ(decimalText(32767), "32767");
}

}  // namespace
