// Text that only pasting brings into a field: no commit fails on it, none stores a byte outside
// its field's range, and every field ends with a text its stored bytes stand for.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <vector>

#include "EditFixture.h"
#include "FieldRules.h"

namespace tavrel {
namespace {

using test::EditWindow;

// Mixes signs, spaces, other notations and digits outside ASCII with numbers that strain a
// conversion: twenty digits pass a signed 64-bit integer, 32768 is one above the largest signed
// 16-bit value, and 42 comes behind a long run of zeros.
const char* const kPastes[] = {
    "abc",
    "-5",
    "+7",
    " 12",
    "12 ",
    "1.5",
    "12345678901234567890",
    "\u0661\u0662",  // Arabic-Indic digits
    "\uFF11\uFF12",  // full-width digits
    "\u00B2",        // superscript two
    "0x1F",
    "1e3",
    "7\u00A0",
    "\U0001F600",
    "00000000000000000000042",
    "32768",
    "65535",
};

/** Pastes text over the field's whole text, with the key that pastes. */
void pasteOver(TextField* field, const QString& text) {
    // Shift+Insert is used because the fields refuse Ctrl+V as a control code. The whole text is
    // selected first so that the paste replaces it instead of joining it. The field must be
    // visible to take the focus, and taking it commits the field that had it before.
    QApplication::clipboard()->setText(text);
    field->SetFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier);
}

// What a field accepts and how to read it back. The replacement is separate from the bound because
// they can differ: above 127, TextTest(0) becomes 69 and TextTest(1) becomes 0.
struct ParameterCase {
    const char* name;
    std::function<TextField*(FormMain&)> field;
    int bound;
    const char* replacement;
    std::function<int()> stored;  // the value its bytes hold
};

// Widens the byte to int for the sums in the table below.
int byteAt(int address) { return RadioData.at(address); }

// Each stored function undoes the field's encoding, so the test can compare it with the number on
// screen: the mic target is 7 minus its byte, and the maximum deviation is the high byte times 256
// plus the low one, so 0x1F and 0xFF give 8191.
const std::vector<ParameterCase>& parameterCases() {
    static const std::vector<ParameterCase> cases{
        {"TextRssi", [](FormMain& f) { return f.TextRssi; }, 127, "127",
         [] { return byteAt(1814); }},
        {"TextNoiseWidth", [](FormMain& f) { return f.TextNoiseWidth; }, 255, "255",
         [] { return byteAt(1815); }},
        {"TextMicAgc(0)", [](FormMain& f) { return f.TextMicAgc[0]; }, 7, "7",
         [] { return 7 - byteAt(1816); }},
        {"TextMicAgc(1)", [](FormMain& f) { return f.TextMicAgc[1]; }, 63, "63",
         [] { return byteAt(1817); }},
        {"TextTxDeviation(0)", [](FormMain& f) { return f.TextTxDeviation[0]; }, 63, "63",
         [] { return byteAt(1808); }},
        {"TextTxDeviation(1)", [](FormMain& f) { return f.TextTxDeviation[1]; }, 15, "15",
         [] { return byteAt(1809); }},
        {"TextTxDeviation(2)", [](FormMain& f) { return f.TextTxDeviation[2]; }, 15, "15",
         [] { return byteAt(1810); }},
        {"TextTxDeviation(3)", [](FormMain& f) { return f.TextTxDeviation[3]; }, 15, "15",
         [] { return byteAt(1811); }},
        {"TextTxDeviation(4)", [](FormMain& f) { return f.TextTxDeviation[4]; }, 8191, "8191",
         [] { return byteAt(1812) * 256 + byteAt(1813); }},
        {"TextTest(0)", [](FormMain& f) { return f.TextTest[0]; }, 127, "69",
         [] { return byteAt(1818); }},
        {"TextTest(1)", [](FormMain& f) { return f.TextTest[1]; }, 127, "0",
         [] { return byteAt(1819); }},
        {"TextTest(2)", [](FormMain& f) { return f.TextTest[2]; }, 7, "7",
         [] { return byteAt(1820); }},
        {"TextTest(3)", [](FormMain& f) { return f.TextTest[3]; }, 255, "255",
         [] { return byteAt(1821); }},
    };
    return cases;
}

// One window serves all the rounds, so each paste meets what the previous commits left. The
// expectations therefore come from the text in the field just before its commit and not from fixed
// values.
TEST_F(EditWindow, PastedTextInAParameterFieldEndsAsANumberItsBytesHold) {
    for (const ParameterCase& param : parameterCases()) {
        for (const bool enter : {false, true}) {
            for (const char* paste : kPastes) {
                SCOPED_TRACE(testing::Message() << param.name << " \"" << paste << "\""
                                                << (enter ? " Enter" : " leave"));
                TextField* field = param.field(*form);
                const QString pasted = QString::fromUtf8(paste);
                if (field->isHidden()) {
                    field->setText(pasted);  // only the program reaches a hidden field
                } else {
                    pasteOver(field, pasted);
                }
                // Read back from the field, as a length limit may have kept only part of the
                // paste; what was held, not what was pasted, decides the expected result.
                const QString held = field->text();
                const FieldNumber before = readFieldNumber(held);
                if (enter) {
                    // The handler is called directly, which works for visible and hidden fields
                    // alike.
                    std::int16_t key = kKeyEnter;
                    field->KeyPress(key);
                } else if (field->isHidden()) {
                    // A hidden field has no focus to lose, so the signal is raised by hand.
                    emit field->LostFocus();
                } else {
                    // A real loss of focus, to a button that commits nothing itself.
                    form->CommandRead->setFocus();
                }
                const FieldNumber after = readFieldNumber(field->text());
                // Stops here if the text is not a number, since the value compared below would
                // then mean nothing.
                ASSERT_EQ(after.kind, FieldTextKind::Number) << field->text().toStdString();
                EXPECT_LE(after.value, param.bound);
                // Screen and image must agree after every commit, whichever way the text was
                // corrected.
                EXPECT_EQ(param.stored(), after.value);
                // The kind of text before the commit selects the one permitted outcome. Text that
                // is no number becomes "0", and a number too large to read is treated like one
                // above the bound.
                switch (before.kind) {
                    case FieldTextKind::Empty:
                    case FieldTextKind::NotANumber:
                        EXPECT_EQ(field->text(), QStringLiteral("0"));
                        break;
                    case FieldTextKind::TooLarge:
                        EXPECT_EQ(field->text(), QString::fromUtf8(param.replacement));
                        break;
                    case FieldTextKind::Number:
                        // Within the bound the text must stay exactly as held, leading zeros
                        // included. Above it the replacement appears: 200 in TextTest(0) ends as
                        // "69".
                        EXPECT_EQ(field->text(), before.value <= param.bound
                                                     ? held
                                                     : QString::fromUtf8(param.replacement));
                        break;
                }
                EXPECT_FALSE(form->EnterPressed);
            }
        }
    }
    // The refresh shows what the commits left, the fallback of the deviation aside.
    const QString deviation = form->TextTxDeviation[4]->text();
    const QString mic = form->TextMicAgc[0]->text();
    refresh();
    // Compared as numbers, so leading zeros that a commit left in place do not count as a
    // difference.
    EXPECT_EQ(form->TextMicAgc[0]->text().toInt(), mic.toInt());
    // From 5120 up the refresh shows 2208 instead of the stored value: 8191 comes back as 2208,
    // while 4660 would come back unchanged.
    EXPECT_EQ(form->TextTxDeviation[4]->text().toInt(),
              deviation.toInt() < 5120 ? deviation.toInt() : 2208);
}

// The two limits depend on each other, so after each commit both fields and both byte pairs are
// checked, not just the field that was pasted into.
TEST_F(EditWindow, PastedTextInABandFieldEndsAsALimitItsTwoBytesHoldInOrder) {
    for (TextField* field : {form->TextFreqLow, form->TextFreqHigh}) {
        for (const bool enter : {false, true}) {
            for (const char* paste : kPastes) {
                SCOPED_TRACE(testing::Message()
                             << (field == form->TextFreqLow ? "low" : "high") << " \"" << paste
                             << "\"" << (enter ? " Enter" : ""));
                pasteOver(field, QString::fromUtf8(paste));
                if (enter) {
                    pressEnter(field);
                } else {
                    pressTab(field);
                }
                const FieldNumber low = readFieldNumber(form->TextFreqLow->text());
                const FieldNumber high = readFieldNumber(form->TextFreqHigh->text());
                ASSERT_EQ(low.kind, FieldTextKind::Number);
                ASSERT_EQ(high.kind, FieldTextKind::Number);
                // Strictly less: equal limits are not accepted either.
                EXPECT_LT(low.value, high.value);
                EXPECT_EQ(fields::storedValue(RadioData, fields::field(fields::FieldId::BandLow)),
                          low.value);
                EXPECT_EQ(fields::storedValue(RadioData, fields::field(fields::FieldId::BandHigh)),
                          high.value);
                // The two-byte form: the second byte's low nibble is 0, and only the hundreds
                // nibble may pass 9.
                for (const int address : {layout::kBandLow, layout::kBandHigh}) {
                    // A limit such as 436 is stored as 0x43, 0x60, with the tens in the first
                    // byte's low nibble and the units in the second byte's high nibble; both must
                    // be decimal digits.
                    EXPECT_LE(RadioData.at(address) % 16, 9);
                    EXPECT_LE(RadioData.at(address + 1) / 16, 9);
                    EXPECT_EQ(RadioData.at(address + 1) % 16, 0);
                }
                EXPECT_FALSE(form->EnterPressed);
                // Put the band back, so the next paste meets the defaults again.
                retype(form->TextFreqLow, QStringLiteral("400"));
                retype(form->TextFreqHigh, QStringLiteral("480"));
                pressTab(form->TextFreqHigh);
            }
        }
    }
}

TEST_F(EditWindow, PastedTextInTheCellEditorRestoresOrBoundsTheCell) {
    for (const char* paste : kPastes) {
        SCOPED_TRACE(testing::Message() << "\"" << paste << "\"");
        // Gives each round the same known cell value, and the refresh brings it into the grid
        // before the click opens the editor.
        RadioData.set(layout::gridAddress(1, 3), 103);
        refresh();
        clickCell(1, 3);
        ASSERT_TRUE(form->Text1->isVisible());
        pasteOver(form->Text1, QString::fromUtf8(paste));
        const FieldNumber before = readFieldNumber(form->Text1->text());
        // Tab commits the editor's text to the cell and closes the editor.
        pressTab(form->Text1);
        const FieldNumber cell = readFieldNumber(grid().TextMatrix(1, 3));
        ASSERT_EQ(cell.kind, FieldTextKind::Number) << grid().TextMatrix(1, 3).toStdString();
        EXPECT_EQ(RadioData.at(layout::gridAddress(1, 3)), cell.value);
        // Unlike a parameter field, which falls back to 0, the cell keeps its old 103 when the
        // text is no number. A number above 255 is stored as 255, whether or not it was too large
        // to read.
        switch (before.kind) {
            case FieldTextKind::Empty:
            case FieldTextKind::NotANumber:
                EXPECT_EQ(grid().TextMatrix(1, 3), QStringLiteral("103"));
                break;
            case FieldTextKind::TooLarge:
                EXPECT_EQ(grid().TextMatrix(1, 3), QStringLiteral("255"));
                break;
            case FieldTextKind::Number:
                EXPECT_EQ(cell.value, std::min<int>(before.value, 255));
                break;
        }
        EXPECT_TRUE(form->Text1->isHidden());
    }
}

}  // namespace
}  // namespace tavrel
