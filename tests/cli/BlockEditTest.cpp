// The set command's edits: the field table's commit cases run through NAME=VALUE, the band
// ordering, the grid points by row and point, and what set refuses.

#include <gtest/gtest.h>

#include <ostream>

#include "BlockEdit.h"
#include "CliTestSupport.h"
#include "CommandList.h"
#include "FactoryDefaults.h"
#include "FieldCommitCases.h"
#include "FieldRules.h"
#include "FieldText.h"

namespace tavrel::cli {
namespace {

using fields::FieldId;
using fields::test::CommitCase;

// Checks edits typed as NAME=VALUE: parseAssignment turns the text into an assignment or an error,
// refusalOf says whether the image may take it, and applyAssignment stores it and returns one
// entry for each field it changed or kept. The order matters, as applyAssignment changes the image
// in place. The shared commit cases compare the stored bytes with those of the window; the tests
// after them fix single rules with numbers. The last two cover copying chosen fields between
// blocks and the help text built from the field table.
QString nameFor(const CommitCase& c) {
    const fields::Field& f = fields::field(c.id);
    return fields::isGridRow(f) ? QStringLiteral("%1[%2]").arg(QLatin1String(f.name)).arg(c.point)
                                : QString(QLatin1String(f.name));
}

class SetCommits : public ::testing::TestWithParam<CommitCase> {};

// The window's commit of a typed text and set's NAME=VALUE store the same bytes; set refuses
// the texts the window can receive only by pasting (no number, or longer than its field takes),
// where the window takes its empty rule or its replacement.
TEST_P(SetCommits, StoresWhatTheWindowsCommitStores) {
    const CommitCase& c = GetParam();
    const fields::Field& f = fields::field(c.id);
    // Starts from the factory defaults and lays the case's bytes over them from the field's
    // address on, so a field of several bytes is set as a whole and the rest of the image is
    // known.
    TuneImage image;
    writeFactoryDefaults(image);
    for (std::size_t i = 0; i < c.before.size(); ++i) {
        image.set(fields::addressOf(f, c.point) + static_cast<int>(i), c.before[i]);
    }
    const TuneImage before = image;

    QString error;
    const std::optional<Assignment> assignment =
        parseAssignment(nameFor(c) + QLatin1Char('=') + QString::fromUtf8(c.typed), error);
    // The case's expected bytes are what the window stores for such a text. The command refuses it
    // at parsing, so the comparison further down must not be reached.
    if (readFieldNumber(c.typed).kind == FieldTextKind::NotANumber) {
        EXPECT_FALSE(assignment);
        EXPECT_TRUE(error.contains(QStringLiteral("is not a number"))) << error.toStdString();
        return;
    }
    ASSERT_TRUE(assignment) << error.toStdString();
    // Longer than the window's field takes: the window could be given it only by pasting.
    if (fields::windowLength(f) > 0 &&
        std::string_view(c.typed).size() > static_cast<std::size_t>(fields::windowLength(f))) {
        // The text is a valid number and was parsed; its length is judged here, against the image
        // and the field. A window length of 0 means the field has no such limit and skips this
        // branch.
        const std::optional<QString> refused = refusalOf(image, *assignment);
        ASSERT_TRUE(refused);
        EXPECT_TRUE(refused->contains(QStringLiteral("takes at most %1 character")
                                          .arg(fields::windowLength(f))))
            << refused->toStdString();
        return;
    }
    EXPECT_FALSE(refusalOf(image, *assignment));
    // From here on the image is changed. The first entry is the field that was named; a band edit
    // can add a second one for the other limit.
    const std::vector<StoredField> stored = applyAssignment(image, *assignment);
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.front().name, nameFor(c));
    for (std::size_t i = 0; i < c.after.size(); ++i) {
        EXPECT_EQ(image.at(fields::addressOf(f, c.point) + static_cast<int>(i)), c.after[i]) << i;
    }
    // For a case that stores nothing the whole image must be unchanged, not just the field's own
    // bytes, and the note has to say so.
    if (!c.stores) {
        EXPECT_EQ(image, before);
        EXPECT_TRUE(stored.front().note.contains(QStringLiteral("keeps its stored value")));
    }
    // A case has a text where the window replaces what was typed. An emptied field is left out,
    // since its value comes from the empty rule and no "replaced by" note is asked for.
    if (c.text != nullptr && c.typed[0] != '\0') {
        EXPECT_TRUE(stored.front().note.contains(QStringLiteral("replaced by ") + c.text))
            << stored.front().note.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, SetCommits, ::testing::ValuesIn(fields::test::kCommitCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

TuneImage defaults() {
    TuneImage image;
    writeFactoryDefaults(image);
    return image;
}

// Parses and applies without asking refusalOf, so it suits texts that are known to be accepted. A
// parse error fails the test and gives an empty list, which callers that index the result must
// check for.
std::vector<StoredField> set(TuneImage& image, const QString& text) {
    QString error;
    const std::optional<Assignment> assignment = parseAssignment(text, error);
    EXPECT_TRUE(assignment) << error.toStdString();
    return assignment ? applyAssignment(image, *assignment) : std::vector<StoredField>{};
}

int value(const TuneImage& image, FieldId id) {
    return fields::storedValue(image, fields::field(id));
}

TEST(SetBand, ALowerLimitAtOrAboveTheUpperRaisesTheUpperAsTheWindowDoes) {
    TuneImage image = defaults();  // 400 to 480
    // 480 is not below the upper limit of 480, so the upper one becomes 480 + 1 = 481. The named
    // field comes first in the list and the raised one second.
    const std::vector<StoredField> stored = set(image, QStringLiteral("BandLow=480"));
    EXPECT_EQ(value(image, FieldId::BandLow), 480);
    EXPECT_EQ(value(image, FieldId::BandHigh), 481);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].name, QStringLiteral("BandLow"));
    EXPECT_EQ(stored[1].name, QStringLiteral("BandHigh"));
    EXPECT_EQ(stored[1].value, QStringLiteral("481"));
    EXPECT_TRUE(stored[1].note.contains(QStringLiteral("raised above BandLow")));

    set(image, QStringLiteral("BandHigh=300"));
    // 300 would fall below the lower limit of 480, so the upper limit ends at 481 again and not at
    // the typed value.
    EXPECT_EQ(value(image, FieldId::BandHigh), 481);

    set(image, QStringLiteral("BandLow=999"));
    // 999 raises the upper limit to 1000. Three decimal digits can't hold that, so the hundreds
    // nibble becomes A (10 hundreds) and the bytes are A0 00.
    EXPECT_EQ(image.at(0x07F2), 0xA0);
    EXPECT_EQ(image.at(0x07F3), 0x00);

    // Emptied: the window's defaults, ordered against the other limit as it stands.
    image = defaults();
    set(image, QStringLiteral("BandHigh="));
    EXPECT_EQ(value(image, FieldId::BandHigh), 480);
    set(image, QStringLiteral("BandLow=045"));
    // 045 is packed one digit to a nibble from the left: 0 and 4 make 04, and the 5 goes into the
    // high nibble of the second byte, giving 50.
    EXPECT_EQ(image.at(0x07F0), 0x04);
    EXPECT_EQ(image.at(0x07F1), 0x50);
}

TEST(SetGrid, PointsByRowAndColumnAndOnlyTheirOwnByte) {
    TuneImage image = defaults();
    const TuneImage before = image;
    set(image, QStringLiteral("Sensitivity[3]=40"));
    set(image, QStringLiteral("SensitivityNarrow[16]=12"));
    // Points count from 1 and addresses from 0: point 3 of the row at 0700h is 0702h, and point 16
    // of the row at 0720h is 072Fh.
    EXPECT_EQ(image.at(0x0702), 40);
    EXPECT_EQ(image.at(0x072F), 12);
    TuneImage expected = before;
    expected.set(0x0702, 40);
    expected.set(0x072F, 12);
    EXPECT_EQ(image, expected);
}

TEST(SetFlags, ByNameAsOnOffOrBitsKeepingTheOtherBits) {
    TuneImage image = defaults();
    // 45h has both flags clear and other bits set. LnaHighGain is bit 4, so 45h becomes 55h;
    // RxAgcEnable is bit 3, so 55h becomes 5Dh. Switching both off must lead back to 45h, which
    // shows that the other bits were left alone.
    image.set(0x071A, 0x45);
    set(image, QStringLiteral("LnaHighGain=on"));
    EXPECT_EQ(image.at(0x071A), 0x55);
    set(image, QStringLiteral("RxAgcEnable=1"));
    EXPECT_EQ(image.at(0x071A), 0x5D);
    set(image, QStringLiteral("LnaHighGain=off"));
    set(image, QStringLiteral("RxAgcEnable=0"));
    EXPECT_EQ(image.at(0x071A), 0x45);
}

TEST(SetRefuses, UnknownNamesPointsAndValuesThatAreNoNumbersWithAClearMessage) {
    // The message is looked for as a part of the error, so the wording around it may change. Names
    // are matched with their case, and a missing point, a point outside 1 to 16 and a point on a
    // single value each have a message of their own.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"Foo=1", "unknown field \"Foo\""},
        {"bandlow=400", "unknown field \"bandlow\""},
        {"BandLow", "is not NAME=VALUE"},
        {"Sensitivity=40", "give the point, as Sensitivity[3]=40"},
        {"Sensitivity[0]=40", "the frequency points are 1 to 16"},
        {"SensitivityNarrow[17]=40", "the frequency points are 1 to 16"},
        {"BandLow[2]=400", "BandLow is one value"},
        {"BandLow=-5", "\"-5\" is not a number"},
        {"BandLow=4 0", "\"4 0\" is not a number"},
        {"TxDeviationTotal=abc", "\"abc\" is not a number"},
        {"RxAgcEnable=2", "a flag takes 0 or 1 (off or on)"},
        {"LnaHighGain=", "a flag takes 0 or 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QString error;
        EXPECT_FALSE(parseAssignment(QString::fromUtf8(c.text), error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.message))) << error.toStdString();
    }
}

TEST(SetNotes, SayWhatTheWindowShowsWhereItDiffersFromTheStoredValue) {
    TuneImage image = defaults();
    // 6000 is 1770h, so its high byte is 23, which is 20 or more. The value is stored as typed;
    // the note alone tells that the window will show another number.
    const std::vector<StoredField> stored = set(image, QStringLiteral("MaxAudioDeviation=6000"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].value, QStringLiteral("6000"));
    EXPECT_TRUE(stored[0].note.contains(QStringLiteral("the window shows 2208")))
        << stored[0].note.toStdString();
    EXPECT_EQ(storedLines(stored),
              QStringLiteral("  MaxAudioDeviation        6000   the window shows 2208 (high byte "
                             "20 or more)\n"));
}

TEST(ApplyFields, TakesTheListedFieldsAndLeavesEveryOtherByte) {
    const TuneBlock radio = test::knownBlock();
    // Every byte of the source is the complement of the radio's, so a byte copied by mistake can't
    // go unnoticed. NoiseWidth 44, for example, is 255 - 44 = 211 in the source.
    TuneBlock source = test::inverted(radio);
    const std::vector<const fields::Field*> taken{&fields::field(FieldId::NoiseWidth),
                                                  &fields::field(FieldId::LnaHighGain),
                                                  &fields::field(FieldId::BandLow)};
    const TuneBlock result = withFields(radio, source, taken);
    TuneBlock expected = radio;
    // A whole-byte field takes its byte and a band limit takes both of its bytes. The flag shares
    // its byte with other values, so just its bit may move.
    test::at(expected, 0x0717) = test::at(source, 0x0717);
    test::at(expected, 0x07F0) = test::at(source, 0x07F0);
    test::at(expected, 0x07F1) = test::at(source, 0x07F1);
    // 18h with bit 4 taken from E7h (clear): 08h.
    test::at(expected, 0x071A) = 0x08;
    EXPECT_EQ(result, expected);

    const QString lines = takenLines(radio, source, taken);
    EXPECT_TRUE(lines.contains(QStringLiteral("  NoiseWidth   44 → 211\n"))) << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("  LnaHighGain  on → off\n"))) << lines.toStdString();
    EXPECT_TRUE(takenLines(radio, radio, taken).contains(QStringLiteral("44 (the same)")));
}

// set's help names the fields as the table does: each flag, each field the window hides, both
// grid rows and the band limits, with nothing left unfilled.
TEST(SetHelp, NamesTheFieldsFromTheTable) {
    const QString help = setCommand().description;
    // An opening brace left in the text would be a placeholder that was never filled from the
    // table.
    EXPECT_FALSE(help.contains(QLatin1Char('{'))) << help.toStdString();
    QStringList flags;
    QStringList hidden;
    for (const fields::Field& f : fields::kFields) {
        const QString name = QString::fromLatin1(f.name);
        // The order of these tests matters: a flag is counted as a flag even when the window hides
        // it, so it doesn't turn up in the hidden list as well.
        if (fields::isFlag(f)) {
            flags << name;
        } else if (!f.inWindow) {
            hidden << name;
        } else if (fields::isGridRow(f)) {
            EXPECT_TRUE(help.contains(name + QLatin1Char('['))) << f.name;
        }
    }
    // The names are joined in table order, so the help must list them in that order too; a new
    // flag in the table changes the sentence expected here.
    EXPECT_TRUE(help.contains(QStringLiteral("The flags\n%1 take 0, 1, off or on")
                                  .arg(flags.join(QStringLiteral(" and ")))))
        << help.toStdString();
    EXPECT_TRUE(
        help.contains(QStringLiteral("they, %1 are set").arg(hidden.join(QStringLiteral(" and ")))))
        << help.toStdString();
    EXPECT_TRUE(
        help.contains(QStringLiteral("A BandLow at or above BandHigh raises BandHigh to "
                                     "BandLow + 1")));
}

}  // namespace
}  // namespace tavrel::cli
