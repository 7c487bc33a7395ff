// The parameter fields: default, bound and replacement text, encoding, the Enter chain, and
// the two flag boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QTest>
#include <ostream>
#include <vector>

#include "EditFixture.h"

namespace tavrel {
namespace {

using test::EditWindow;
using test::ImageWrite;
using test::ImageWriteLog;

using FieldOf = TextField* (*)(FormMain&);
// Wraps a member access in a lambda that captures nothing, so it converts to the plain pointer
// FieldOf. The table is built before a form exists, so a row can only say how to find its field
// and leaves the lookup to the test.
#define FIELD(member) [](FormMain& f) -> TextField* { return f.member; }

// One Enter press and what it must leave behind. A row whose focus is its own field expects one
// commit; a row that moves on expects the same writes twice, which the test adds itself, so stored
// lists them once.
struct ParameterCase {
    const char* name;
    FieldOf field;
    const char* text;                // what the field holds when Enter is pressed
    const char* shown;               // its text afterwards
    std::vector<ImageWrite> stored;  // the commit's writes, in order
    FieldOf focus;                   // where Enter takes the focus
};

// Found by GoogleTest through the namespace of its argument; a failing case then prints its name
// instead of the raw bytes of the struct.
void PrintTo(const ParameterCase& c, std::ostream* os) { *os << c.name; }

// Addresses are absolute image addresses, written as numbers so the table checks the layout as
// well. The mic target is stored as 7 minus the text: "5" gives 2 and an empty field, read as 0,
// gives 7. The maximum deviation takes two bytes, high first: 2208 is 8 * 256 + 160, so 0x08 then
// 0xA0. Text within the bound stays as typed, which is why "007" keeps its zeros.
const ParameterCase kParameterCases[] = {
    {"RssiEmpty", FIELD(TextRssi), "", "0", {{1814, 0}}, FIELD(TextNoiseWidth)},
    {"RssiAbove", FIELD(TextRssi), "128", "127", {{1814, 127}}, FIELD(TextNoiseWidth)},
    {"RssiAtBound", FIELD(TextRssi), "127", "127", {{1814, 127}}, FIELD(TextNoiseWidth)},
    {"RssiLeadingZeros", FIELD(TextRssi), "007", "007", {{1814, 7}}, FIELD(TextNoiseWidth)},
    {"NoiseWidthAbove", FIELD(TextNoiseWidth), "300", "255", {{1815, 255}}, FIELD(TextMicAgc[0])},
    {"NoiseWidthAtBound", FIELD(TextNoiseWidth), "255", "255", {{1815, 255}}, FIELD(TextMicAgc[0])},
    {"NoiseWidthEmpty", FIELD(TextNoiseWidth), "", "0", {{1815, 0}}, FIELD(TextMicAgc[0])},
    {"MicTargetInverted", FIELD(TextMicAgc[0]), "5", "5", {{1816, 2}}, FIELD(TextMicAgc[1])},
    {"MicTargetEmpty", FIELD(TextMicAgc[0]), "", "0", {{1816, 7}}, FIELD(TextMicAgc[1])},
    {"MicTargetAbove", FIELD(TextMicAgc[0]), "9", "7", {{1816, 0}}, FIELD(TextMicAgc[1])},
    {"MicTargetTop", FIELD(TextMicAgc[0]), "7", "7", {{1816, 0}}, FIELD(TextMicAgc[1])},
    {"MicMaxAbove", FIELD(TextMicAgc[1]), "70", "63", {{1817, 63}}, FIELD(TextTxDeviation[0])},
    {"MicMaxAtBound", FIELD(TextMicAgc[1]), "63", "63", {{1817, 63}}, FIELD(TextTxDeviation[0])},
    {"MicMaxEmpty", FIELD(TextMicAgc[1]), "", "0", {{1817, 0}}, FIELD(TextTxDeviation[0])},
    {"TotalAbove", FIELD(TextTxDeviation[0]), "64", "63", {{1808, 63}}, FIELD(TextTxDeviation[1])},
    {"TotalEmpty", FIELD(TextTxDeviation[0]), "", "0", {{1808, 0}}, FIELD(TextTxDeviation[1])},
    {"AudioAbove", FIELD(TextTxDeviation[1]), "16", "15", {{1809, 15}}, FIELD(TextTxDeviation[2])},
    {"AudioAtBound",
     FIELD(TextTxDeviation[1]),
     "15",
     "15",
     {{1809, 15}},
     FIELD(TextTxDeviation[2])},
    {"AnalogSubAbove",
     FIELD(TextTxDeviation[2]),
     "16",
     "15",
     {{1810, 15}},
     FIELD(TextTxDeviation[3])},
    {"DigitalSubAbove",
     FIELD(TextTxDeviation[3]),
     "16",
     "15",
     {{1811, 15}},
     FIELD(TextTxDeviation[4])},
    {"DigitalSubValue",
     FIELD(TextTxDeviation[3]),
     "9",
     "9",
     {{1811, 9}},
     FIELD(TextTxDeviation[4])},
    {"MaxAudio2208",
     FIELD(TextTxDeviation[4]),
     "2208",
     "2208",
     {{1812, 0x08}, {1813, 0xA0}},
     FIELD(TextTxDeviation[4])},
    {"MaxAudio256",
     FIELD(TextTxDeviation[4]),
     "256",
     "256",
     {{1812, 0x01}, {1813, 0x00}},
     FIELD(TextTxDeviation[4])},
    {"MaxAudioAtBound",
     FIELD(TextTxDeviation[4]),
     "8191",
     "8191",
     {{1812, 0x1F}, {1813, 0xFF}},
     FIELD(TextTxDeviation[4])},
    {"MaxAudioAbove",
     FIELD(TextTxDeviation[4]),
     "9999",
     "8191",
     {{1812, 0x1F}, {1813, 0xFF}},
     FIELD(TextTxDeviation[4])},
    {"MaxAudioEmpty",
     FIELD(TextTxDeviation[4]),
     "",
     "0",
     {{1812, 0}, {1813, 0}},
     FIELD(TextTxDeviation[4])},
    {"RxAgcAboveBecomes69", FIELD(TextTest[0]), "200", "69", {{1818, 69}}, FIELD(TextTest[0])},
    {"RxAgcAtBound", FIELD(TextTest[0]), "127", "127", {{1818, 127}}, FIELD(TextTest[0])},
    {"RxAgcEmpty", FIELD(TextTest[0]), "", "0", {{1818, 0}}, FIELD(TextTest[0])},
    {"SmallSignalAboveBecomes0", FIELD(TextTest[1]), "200", "0", {{1819, 0}}, FIELD(TextTest[1])},
    {"SmallSignalAtBound", FIELD(TextTest[1]), "127", "127", {{1819, 127}}, FIELD(TextTest[1])},
    {"PaValueAbove", FIELD(TextTest[2]), "8", "7", {{1820, 7}}, FIELD(TextTest[2])},
    {"MicThrAbove", FIELD(TextTest[3]), "256", "255", {{1821, 255}}, FIELD(TextTest[3])},
    {"MicThrEmpty", FIELD(TextTest[3]), "", "0", {{1821, 0}}, FIELD(TextTest[3])},
};

// Runs each row of the table on a fresh main window from EditWindow, so no commit of one row can
// be seen by another.
class ParameterField : public EditWindow, public ::testing::WithParamInterface<ParameterCase> {
protected:
    /** Enter as the technician presses it; a hidden field only by its handler, from code. */
    void enterIn(TextField* field) {
        // A hidden widget cannot take the focus, so the key handler is called directly. It takes
        // the key by reference and could change it; the check pins that Enter comes back
        // unaltered.
        if (field->isHidden()) {
            std::int16_t key = kKeyEnter;
            field->KeyPress(key);
            EXPECT_EQ(key, kKeyEnter);
        } else {
            pressEnter(field);
        }
    }

    /** The texts of every field but one. */
    QStringList otherTexts(const TextField* except) {
        // The search covers the whole form, hidden fields included. Two calls list the fields in
        // the same order as long as none is created or removed between them, so the lists can be
        // compared directly.
        QStringList texts;
        for (const TextField* f : form->findChildren<TextField*>()) {
            if (f != except) {
                texts << f->text();
            }
        }
        return texts;
    }
};

// The order of the preparation matters: the focus moves first, then the target bytes are filled,
// then the block and the other texts are recorded, and the log opens last. In that order the
// writes and text changes of the preparation cannot be mistaken for those of Enter.
TEST_P(ParameterField, EnterCommitsTheTableRowAndMovesAlongTheChain) {
    const ParameterCase& c = GetParam();
    TextField* field = c.field(*form);
    TextField* target = c.focus(*form);
    if (!field->isHidden()) {
        focusAll(field);  // the band field that had the focus commits and refreshes here
    }
    // Bytes that differ from every result, so each store shows.
    for (const ImageWrite& write : c.stored) {
        RadioData.set(write.address, 0xA5);
    }
    // Taken after the fill, so the bytes about to be stored hold 0xA5 here too and can be put back
    // from this copy for the comparison at the end.
    const auto before = tuneBlock();
    const QStringList others = otherTexts(field);
    // Set from code rather than typed, so an empty text and a hidden field go the same way as the
    // others.
    field->setText(QString::fromUtf8(c.text));

    // Opened only now, so the 0xA5 fill is not in the log.
    ImageWriteLog log;
    enterIn(field);

    EXPECT_EQ(field->text(), QString::fromUtf8(c.shown));
    // On to the next field the commit runs again as its loss of focus: the same bytes.
    std::vector<ImageWrite> expected = c.stored;
    // For RssiAbove the log must hold {1814, 127} twice, once from Enter and once from leaving the
    // field. For MaxAudio2208 the focus stays where it is, so the two bytes appear once.
    if (target != field) {
        expected.insert(expected.end(), c.stored.begin(), c.stored.end());
    }
    // Compares order and count too, so a missing second commit or a low byte written before the
    // high byte fails even when the final bytes are right.
    EXPECT_EQ(log.writes(), expected);
    auto after = tuneBlock();
    // Checks each stored byte, then puts the old one back, so that the comparison after the loop
    // covers the rest of the block: a commit that touched a neighbouring byte would show there.
    for (const ImageWrite& write : c.stored) {
        const auto offset = static_cast<std::size_t>(write.address - layout::kTuneBlockStart);
        EXPECT_EQ(after[offset], write.value) << write.address;
        after[offset] = before[offset];
    }
    EXPECT_EQ(after, before);
    EXPECT_FALSE(form->EnterPressed);

    // A hidden target cannot hold the focus; for it only the selection below is checked.
    if (!target->isHidden()) {
        EXPECT_EQ(QApplication::focusWidget(), target);
    }
    EXPECT_TRUE(wholeTextSelected(target)) << selection(target).toStdString();
    // Enter must leave the other fields' texts alone, even where a text and its byte no longer
    // agree.
    EXPECT_EQ(otherTexts(field), others);  // no refresh
}

// The row name becomes part of the test name, so it must be unique in the table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ParameterField, ::testing::ValuesIn(kParameterCases),
                         [](const auto& param) { return std::string(param.param.name); });

// Where the table starts each field afresh, this walk depends on every step before it: the next
// field is typed into only if the previous Enter moved the focus there and selected its text.
TEST_F(EditWindow, EnterWalksTheWholeChainWithRealKeys) {
    const std::vector<TextField*> chain{
        form->TextRssi,           form->TextNoiseWidth,     form->TextMicAgc[0],
        form->TextMicAgc[1],      form->TextTxDeviation[0], form->TextTxDeviation[1],
        form->TextTxDeviation[2], form->TextTxDeviation[3], form->TextTxDeviation[4]};
    // Each value fits its field's length and bound, so it is stored as typed, apart from the
    // encoding: "3" in the mic target is stored as 7 - 3 = 4, and "4095" as 0x0F, 0xFF.
    const char* const typed[] = {"99", "120", "3", "40", "50", "12", "11", "6", "4095"};
    focusAll(form->TextRssi);
    for (std::size_t i = 0; i < chain.size(); ++i) {
        // Key events are sent to the named widget whether or not it has the focus, so without this
        // check the walk would pass even if Enter moved nowhere.
        ASSERT_EQ(QApplication::focusWidget(), chain[i]) << i;
        ASSERT_TRUE(wholeTextSelected(chain[i])) << i;
        QTest::keyClicks(chain[i], QString::fromUtf8(typed[i]));  // replaces the selection
        pressEnter(chain[i]);
    }
    EXPECT_EQ(QApplication::focusWidget(), form->TextTxDeviation[4]);
    EXPECT_TRUE(wholeTextSelected(form->TextTxDeviation[4]));
    // Read only after the whole walk, so a later commit that overwrote an earlier field's byte
    // would be caught.
    const std::vector<std::pair<int, int>> bytes{{1814, 99},   {1815, 120}, {1816, 4},  {1817, 40},
                                                 {1808, 50},   {1809, 12},  {1810, 11}, {1811, 6},
                                                 {1812, 0x0F}, {1813, 0xFF}};
    for (const auto& [address, value] : bytes) {
        EXPECT_EQ(RadioData.at(address), value) << address;
    }
    EXPECT_FALSE(form->EnterPressed);
}

// The filter drops what is not a digit and the length limit cuts the rest: "1a2.3-4" leaves 1234,
// of which three digits fit. Bounds do not act while typing, so "999" stands in a field bounded at
// 127 until it is left.
TEST_F(EditWindow, TheFiltersAndLengthLimitsHoldOnRealKeys) {
    struct Case {
        TextField* field;
        const char* keys;
        const char* text;
    };
    for (const Case& c :
         {Case{form->TextRssi, "1a2.3-4", "123"}, Case{form->TextMicAgc[0], "56", "5"},
          Case{form->TextMicAgc[1], "123", "12"}, Case{form->TextTxDeviation[3], "12345", "123"},
          Case{form->TextTxDeviation[4], "123456", "1234"},
          Case{form->TextTest[1], "x99 9", "999"}}) {
        SCOPED_TRACE(c.keys);
        focusAll(c.field);
        QTest::keyClicks(c.field, QString::fromUtf8(c.keys));
        EXPECT_EQ(c.field->text(), QString::fromUtf8(c.text));
    }
    // Ctrl+V arrives as a control code and is refused.
    QApplication::clipboard()->setText(QStringLiteral("77"));
    // Still "123" from the first case, since leaving the field committed a value within 127. The
    // text is selected, so an accepted paste would have replaced it with "77".
    focusAll(form->TextRssi);
    QTest::keyClick(form->TextRssi, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(form->TextRssi->text(), QStringLiteral("123"));
}

// A commit caused by leaving must not pull the focus along the Enter chain: it has to end where
// Tab or the click put it.
TEST_F(EditWindow, LeavingByTabOrClickStoresWithoutMovingTheFocusElsewhere) {
    retype(form->TextRssi, QStringLiteral("128"));
    pressTab(form->TextRssi);
    EXPECT_EQ(form->TextRssi->text(), QStringLiteral("127"));
    EXPECT_EQ(RadioData.at(1814), 127);
    EXPECT_EQ(QApplication::focusWidget(), form->TextNoiseWidth);  // Tab's own move

    retype(form->TextNoiseWidth, QStringLiteral("77"));
    QTest::mouseClick(form->TextTxDeviation[4], Qt::LeftButton);
    EXPECT_EQ(RadioData.at(1815), 77);
    EXPECT_EQ(QApplication::focusWidget(), form->TextTxDeviation[4]);

    // End drops any selection, so the digit is added rather than typed over. The refused "1"
    // leaves 2208, Backspace makes 220 and the leading 9 makes 9220. Had the limit let the "1" in,
    // the result would be different.
    QTest::keyClick(form->TextTxDeviation[4], Qt::Key_End);
    QTest::keyClicks(form->TextTxDeviation[4], QStringLiteral("1"));  // four digits already
    QTest::keyClick(form->TextTxDeviation[4], Qt::Key_Backspace);
    QTest::keyClick(form->TextTxDeviation[4], Qt::Key_Home);
    QTest::keyClicks(form->TextTxDeviation[4], QStringLiteral("9"));
    EXPECT_EQ(form->TextTxDeviation[4]->text(), QStringLiteral("9220"));
    QTest::mouseClick(form->TextTest[0], Qt::LeftButton);
    // 9220 passes the bound of 8191 only when the field is left, and 8191 is 0x1FFF, hence the two
    // bytes below.
    EXPECT_EQ(form->TextTxDeviation[4]->text(), QStringLiteral("8191"));
    EXPECT_EQ(RadioData.at(1812), 0x1F);
    EXPECT_EQ(RadioData.at(1813), 0xFF);
    EXPECT_EQ(QApplication::focusWidget(), form->TextTest[0]);
}

// (Each box's own bit on a click is covered with the window's tests.)
TEST_F(EditWindow, CheckBoxesAndTheirByteFieldFollowEachOtherOnlyAtTheRefresh) {
    // The refresh ticks the boxes from the byte; their handlers write nothing meanwhile.
    RadioData.set(layout::kRxAgc, 0x10);
    // Opened after the byte is set, so it records only what the refresh and the box handlers
    // write.
    ImageWriteLog log;
    refresh();
    EXPECT_TRUE(form->CheckHighGain->isChecked());
    EXPECT_FALSE(form->CheckRxAgc->isChecked());
    EXPECT_TRUE(log.writes().empty());

    // A commit of the byte's field does not tick the boxes; a box does not change the field.
    form->TextTest[0]->setText(QStringLiteral("8"));
    // The handler is called directly with the field's index, which commits without moving the
    // focus.
    form->TextTest_LostFocus(0);
    EXPECT_EQ(RadioData.at(layout::kRxAgc), 8);
    EXPECT_TRUE(form->CheckHighGain->isChecked());
    // Clears bit 0x10, which the commit of 8 had already cleared, so the byte stays 8 although the
    // box was still ticked.
    form->CheckHighGain->setChecked(false);
    EXPECT_EQ(RadioData.at(layout::kRxAgc), 8);
    form->CheckRxAgc->setChecked(false);  // already clear: no change, no event
    // Sets bit 0x08, which the byte already has; again the box catches up and the byte does not
    // change.
    form->CheckRxAgc->setChecked(true);
    EXPECT_EQ(RadioData.at(layout::kRxAgc), 8);
    // Adds 0x10 to the 8 in the byte, giving 0x18, and keeps the other box's bit. The field goes
    // on showing "8" because nothing has refreshed it.
    form->CheckHighGain->setChecked(true);
    EXPECT_EQ(RadioData.at(layout::kRxAgc), 0x18);
    EXPECT_EQ(form->TextTest[0]->text(), QStringLiteral("8"));
}

}  // namespace
}  // namespace tavrel
