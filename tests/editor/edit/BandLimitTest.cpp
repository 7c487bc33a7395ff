// The band limit fields: default, ordering, packed decimal storage, the grid's axis and grey
// points after each commit, and where Enter leaves the focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <array>
#include <ostream>
#include <vector>

#include "EditFixture.h"
#include "FieldRules.h"
#include "FieldTextReading.h"

namespace tavrel {
namespace {

using test::EditWindow;
using test::ImageWrite;
using test::ImageWriteLog;

enum class Field { Low, High };
enum class Leave { Tab, Enter };

struct BandCase {
    const char* name;
    std::uint32_t start;  // bytes 2032..2035 before, shown by a refresh
    Field field;
    const char* text;  // what the field holds when it is left
    Leave leave;
    const char* low;  // texts afterwards
    const char* high;
    std::uint32_t bytes;  // 2032..2035 afterwards
    Field focus;          // Enter only: the field that has the focus
};

void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
using enum Field;
using enum Leave;

// Bytes 2032..2035 as one number, lowest address first: 0x40004800 is 400 to 480.
const BandCase kBandCases[] = {
    // Name, then: start, the field edited, its text, how it is left, the texts and bytes
    // afterwards, and where the focus is after Enter.
    // Defaults and ordering.
    {"HighEmptiedBecomes480",
     0x40004800, High, "",                     Tab,   "400",  "480",  0x40004800, High},
    {"LowEmptiedBecomes400",
     0x41004800, Low,  "",                     Tab,   "400",  "480",  0x40004800, Low},
    {"LowEqualToHighRaisesHigh",
     0x40004800, Low,  "480",                  Tab,   "480",  "481",  0x48004810, Low},
    {"HighBelowLowBecomesLowPlusOne",
     0x40004800, High, "300",                  Tab,   "400",  "401",  0x40004010, High},
    {"Low999RaisesHighTo1000",
     0x40004800, Low,  "999",                  Tab,   "999",  "1000", 0x9990A000, Low},
    {"LeadingZeroStaysAsTyped",
     0x40004800, Low,  "045",                  Tab,   "045",  "480",  0x04504800, Low},
    {"ZeroAgainstZeroBecomesOne",
     0x00004800, High, "0",                    Tab,   "0",    "1",    0x00000010, High},
    {"Units",
     0x40004800, Low,  "435",                  Tab,   "435",  "480",  0x43504800, Low},
    // Enter: the focus stays, or the nested commit takes it to the upper limit.
    {"EnterInHighInOrderStays",
     0x40004800, High, "470",                  Enter, "400",  "470",  0x40004700, High},
    {"EnterInHighBelowLowStaysRaised",
     0x40004800, High, "399",                  Enter, "400",  "401",  0x40004010, High},
    {"EnterInLowInOrderStays",
     0x40004800, Low,  "410",                  Enter, "410",  "480",  0x41004800, Low},
    {"EnterInLowAboveHighLandsInHigh",
     0x40004800, Low,  "500",                  Enter, "500",  "501",  0x50005010, High},
    {"EnterInLowEqualToHighLandsInHigh",
     0x40004800, Low,  "480",                  Enter, "480",  "481",  0x48004810, High},
    {"EnterInEmptiedLowStays",
     0x41004800, Low,  "",                     Enter, "400",  "480",  0x40004800, Low},
    // Texts that are no number, or too large for the two bytes.
    {"LowNotANumberBecomesDefault",
     0x40004800, Low,  "4a0",                  Tab,   "400",  "480",  0x40004800, Low},
    {"HighSignedBecomesDefault",
     0x40004500, High, "-5",                   Tab,   "400",  "480",  0x40004800, High},
    {"HighNotANumberBelowLowRaised",
     0x50004500, High, " 12",                  Enter, "500",  "501",  0x50005010, High},
    {"High1000FitsAndStays",
     0x40004800, High, "1000",                 Tab,   "400",  "1000", 0x4000A000, High},
    {"High1599FitsAndStays",
     0x40004800, High, "1599",                 Tab,   "400",  "1599", 0x4000F990, High},
    {"High1600Becomes999",
     0x40004800, High, "1600",                 Tab,   "400",  "999",  0x40009990, High},
    {"High9999Becomes999",
     0x4000A000, High, "9999",                 Enter, "400",  "999",  0x40009990, High},
    {"HighTwentyDigitsBecomes999",
     0x40004800, High, "12345678901234567890", Tab,   "400",  "999",  0x40009990, High},
    {"Low1600Becomes999RaisesHigh",
     0x40004800, Low,  "1600",                 Tab,   "999",  "1000", 0x9990A000, Low},
    {"Low10005Becomes999",
     0x4000A000, Low,  "10005",                Enter, "999",  "1000", 0x9990A000, Low},
    {"Low1598RaisesHighTo1599",
     0x40004800, Low,  "1598",                 Enter, "1598", "1599", 0xF980F990, High},
    // 1599 would need an upper limit of 1600, which the bytes cannot hold.
    {"Low1599Becomes999",
     0x40004800, Low,  "1599",                 Tab,   "999",  "1000", 0x9990A000, Low},
    // Stored bytes beyond the typed range show as decoded and stay until their field commits.
    {"StoredHigh1665StaysInOrder",
     0x4000FFFF, Low,  "500",                  Tab,   "500",  "1665", 0x5000FFFF, Low},
    {"StoredHigh1665RaisedAboveLow",
     0x4000FFFF, Low,  "1200",                 Tab,   "1200", "1201", 0xC000C010, Low},
    {"StoredLow1665ReadAs999",
     0xFFFF4800, High, "500",                  Tab,   "1665", "1000", 0xFFFFA000, High},
};
// clang-format on

class BandLimit : public EditWindow, public ::testing::WithParamInterface<BandCase> {
protected:
    TextField* fieldOf(Field f) { return f == Field::Low ? form->TextFreqLow : form->TextFreqHigh; }

    static std::uint32_t bandBytes() {
        std::uint32_t packed = 0;
        for (int address = 2032; address <= 2035; ++address) {
            packed = packed << 8 | RadioData.at(address);
        }
        return packed;
    }

    /** The grid follows the fields: axis from the low text, white below the high value. */
    void expectGridFollowsTheBand() {
        const QString low = form->TextFreqLow->text();
        EXPECT_EQ(grid().TextMatrix(0, 1), low);
        const int lowValue = leadingDigitsValue(low);
        for (int col = 2; col <= 16; ++col) {
            EXPECT_EQ(grid().TextMatrix(0, col), QString::number(lowValue + 5 * (col - 1)));
        }
        std::vector<int> white;
        const int high = form->TextFreqHigh->text().toInt();
        for (int col = 1; col <= 16; ++col) {
            if (lowValue + 5 * (col - 1) < high) {
                white.push_back(col);
            }
        }
        EXPECT_EQ(whiteColumns(), white);
    }

    /** What each field shows reads as a number its stored bytes decode to. */
    static void expectBytesDecodeToTheTexts(const FormMain& f) {
        const FieldNumber low = readFieldNumber(f.TextFreqLow->text());
        const FieldNumber high = readFieldNumber(f.TextFreqHigh->text());
        ASSERT_EQ(low.kind, FieldTextKind::Number) << f.TextFreqLow->text().toStdString();
        ASSERT_EQ(high.kind, FieldTextKind::Number) << f.TextFreqHigh->text().toStdString();
        EXPECT_EQ(fields::storedValue(RadioData, fields::field(fields::FieldId::BandLow)),
                  low.value);
        EXPECT_EQ(fields::storedValue(RadioData, fields::field(fields::FieldId::BandHigh)),
                  high.value);
    }
};

TEST_P(BandLimit, CommitStoresOrdersAndRefreshes) {
    const BandCase& c = GetParam();
    focusAway();  // the start-up focus is in the lower limit: leaving it would commit it
    for (int i = 0; i < 4; ++i) {
        RadioData.set(2032 + i, static_cast<std::uint8_t>(c.start >> (24 - 8 * i)));
    }
    refresh();
    const auto before = tuneBlock();

    TextField* edited = fieldOf(c.field);
    focusAll(edited);
    edited->setText(QString::fromUtf8(c.text));
    ImageWriteLog log;
    leaveBy(edited, c.leave == Leave::Enter);

    EXPECT_EQ(form->TextFreqLow->text(), QString::fromUtf8(c.low));
    EXPECT_EQ(form->TextFreqHigh->text(), QString::fromUtf8(c.high));
    EXPECT_EQ(bandBytes(), c.bytes) << std::hex << bandBytes();
    EXPECT_FALSE(form->EnterPressed);
    for (const ImageWrite& write : log.writes()) {
        EXPECT_TRUE(write.address >= 2032 && write.address <= 2035) << write.address;
    }
    auto after = tuneBlock();
    for (int i = 0; i < 4; ++i) {
        after[static_cast<std::size_t>(0xF0 + i)] = before[static_cast<std::size_t>(0xF0 + i)];
    }
    EXPECT_EQ(after, before);  // nothing but the band bytes changed
    expectGridFollowsTheBand();
    expectBytesDecodeToTheTexts(*form);

    if (c.leave == Leave::Enter) {
        TextField* focus = fieldOf(c.focus);
        EXPECT_EQ(QApplication::focusWidget(), focus);
        EXPECT_TRUE(wholeTextSelected(focus)) << selection(focus).toStdString();
    }

    // The refresh after a read shows the numbers the bytes hold.
    refresh();
    expectBytesDecodeToTheTexts(*form);
}

INSTANTIATE_TEST_SUITE_P(Cases, BandLimit, ::testing::ValuesIn(kBandCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(EditWindow, EnterInTheLowLimitAboveTheHighOneCommitsBothInOrderAndLandsInTheHigh) {
    focusAll(form->TextFreqLow);
    QTest::keyClicks(form->TextFreqLow, QStringLiteral("490"));
    ImageWriteLog log;
    std::vector<QString> lost;
    QObject::connect(form->TextFreqLow, &TextField::LostFocus, form.get(),
                     [&] { lost.push_back(form->TextFreqHigh->text()); });
    pressEnter(form->TextFreqLow);

    // The upper limit first, then the lower one on leaving its field, then once more at the end
    // of the Enter commit: always the same bytes.
    const std::vector<ImageWrite> expected{{2034, 0x49}, {2035, 0x10}, {2032, 0x49},
                                           {2033, 0x00}, {2032, 0x49}, {2033, 0x00}};
    EXPECT_EQ(log.writes(), expected);
    EXPECT_EQ(lost, std::vector<QString>{QStringLiteral("491")});  // left once, limits in order
    EXPECT_EQ(QApplication::focusWidget(), form->TextFreqHigh);
    EXPECT_EQ(selection(form->TextFreqHigh), QStringLiteral("491"));
    EXPECT_FALSE(form->EnterPressed);

    // Typing goes on in the upper limit and replaces its selected text.
    QTest::keyClicks(form->TextFreqHigh, QStringLiteral("520"));
    pressEnter(form->TextFreqHigh);
    EXPECT_EQ(RadioData.at(2034), 0x52);
    EXPECT_EQ(QApplication::focusWidget(), form->TextFreqHigh);
    EXPECT_TRUE(wholeTextSelected(form->TextFreqHigh));
}

TEST_F(EditWindow, BandFieldsTakeThreeDigitsOnlyAndCommitOnEveryWayOfLeaving) {
    focusAll(form->TextFreqLow);
    QTest::keyClicks(form->TextFreqLow, QStringLiteral("4a-5.0 7"));
    EXPECT_EQ(form->TextFreqLow->text(), QStringLiteral("450"));
    EXPECT_EQ(RadioData.at(2032), 0x40);  // typing stores nothing

    // A click on another field.
    QTest::mouseClick(form->TextRssi, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), form->TextRssi);
    EXPECT_EQ(RadioData.at(2032), 0x45);
    EXPECT_EQ(grid().TextMatrix(0, 16), QStringLiteral("525"));

    // A click on the grid, on a grey cell so nothing opens.
    retype(form->TextFreqHigh, QStringLiteral("460"));
    clickCell(1, 16);
    EXPECT_EQ(RadioData.at(2034), 0x46);
    EXPECT_EQ(whiteColumns(), columns(1, 2));
    EXPECT_TRUE(form->Text1->isHidden());

    // Backspace passes the filter; an emptied field gets its default on Tab.
    focusAll(form->TextFreqHigh);
    QTest::keyClick(form->TextFreqHigh, Qt::Key_Backspace);
    EXPECT_EQ(form->TextFreqHigh->text(), QString());
    pressTab(form->TextFreqHigh);
    EXPECT_EQ(form->TextFreqHigh->text(), QStringLiteral("480"));
    EXPECT_EQ(RadioData.at(2034), 0x48);
    EXPECT_EQ(QApplication::focusWidget(), form->TextTxDeviation[0]);
    EXPECT_EQ(whiteColumns(), columns(1, 6));
}

TEST_F(EditWindow, DigitsTypedAfterTheRaisedThousandAreBroughtTo999) {
    retype(form->TextFreqLow, QStringLiteral("999"));
    pressTab(form->TextFreqLow);
    ASSERT_EQ(form->TextFreqHigh->text(), QStringLiteral("1000"));
    // Four characters: the filter lets digits through, the commit brings the value back.
    form->TextFreqHigh->SetFocus();
    form->TextFreqHigh->end(false);
    QTest::keyClicks(form->TextFreqHigh, QStringLiteral("5"));
    EXPECT_EQ(form->TextFreqHigh->text(), QStringLiteral("10005"));
    pressEnter(form->TextFreqHigh);
    // 999 is not above the lower limit 999: raised once more to the one value that fits.
    EXPECT_EQ(form->TextFreqHigh->text(), QStringLiteral("1000"));
    EXPECT_EQ(RadioData.at(2034), 0xA0);
    EXPECT_EQ(RadioData.at(2035), 0x00);
}

// The refresh after a band commit replaces a mic target gain byte without a shown value (a
// byte put there since the last refresh); the window makes that store once, right after the
// band step that sets the refresh off, also when leaving the lower limit commits it once more
// from inside the Enter commit.
TEST_F(EditWindow, ABandCommitsRefreshStoresTheTargetGainOnceInTheWindowsOrder) {
    const struct {
        const char* name;
        bool low;  // the lower limit edited, else the upper one
        const char* text;
        Leave leave;
        std::vector<ImageWrite> writes;
    } cases[] = {
        {"upper limit",
         false,
         "470",
         Leave::Tab,
         {{2034, 0x47}, {2035, 0x00}, {layout::kMicTargetGain, 5}}},
        {"lower limit",
         true,
         "410",
         Leave::Enter,
         {{2032, 0x41}, {2033, 0x00}, {layout::kMicTargetGain, 5}}},
        {"lower limit raising the upper",
         true,
         "490",
         Leave::Tab,
         {{2034, 0x49}, {2035, 0x10}, {layout::kMicTargetGain, 5}, {2032, 0x49}, {2033, 0x00}}},
        // Enter moves the focus to the upper limit first, and leaving the lower one commits it
        // from inside: that nested commit's refresh makes the store.
        {"lower limit raising the upper, Enter",
         true,
         "490",
         Leave::Enter,
         {{2034, 0x49},
          {2035, 0x10},
          {2032, 0x49},
          {2033, 0x00},
          {layout::kMicTargetGain, 5},
          {2032, 0x49},
          {2033, 0x00}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setBand(400, 480);
        RadioData.set(layout::kMicTargetGain, 9);
        TextField* edited = c.low ? form->TextFreqLow : form->TextFreqHigh;
        focusAll(edited);
        edited->setText(QString::fromUtf8(c.text));
        ImageWriteLog log;
        leaveBy(edited, c.leave == Leave::Enter);
        EXPECT_EQ(log.writes(), c.writes);
        EXPECT_EQ(form->TextMicAgc[0]->text(), QStringLiteral("2"));
        EXPECT_FALSE(form->EnterPressed);
    }
}

}  // namespace
}  // namespace tavrel
