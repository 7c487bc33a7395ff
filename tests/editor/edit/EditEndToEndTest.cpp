// Edits typed into the window reach the radio: real keys and clicks, then Write against the
// virtual radio, and the radio's tuning block compared byte for byte.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "EditFixture.h"
#include "FactoryDefaults.h"
#include "ModalAnswerer.h"
#include "PortMapping.h"
#include "TransferGlobals.h"
#include "TuneBlockBytes.h"
#include "VirtualRadio.h"

namespace tavrel {
namespace {

using test::ModalAnswerer;
using test::VirtualRadio;

constexpr int kRadioPort = 5;

class EditToRadio : public test::EditWindow {
protected:
    void SetUp() override {
        radio = std::make_unique<VirtualRadio>();
        mapPort(kRadioPort, radio->devicePath());
        EditWindow::SetUp();
        ComPortNumber = kRadioPort;  // as the port dialog would leave it
    }
    void TearDown() override {
        form.reset();
        radio.reset();
        mapNoPorts();
    }

    /** Types over a field's whole text after clicking into it, as a technician does. */
    static void clickAndType(TextField* field, const QString& text) {
        QTest::mouseClick(field, Qt::LeftButton);
        QTest::keyClick(field, Qt::Key_Home);
        QTest::keyClick(field, Qt::Key_End, Qt::ShiftModifier);
        QTest::keyClicks(field, text);
    }

    QByteArray radioBlock() const {
        return radio->memory(layout::kTuneBlockStart, layout::kTuneBlockLength);
    }

    static QByteArray blockOf(const TuneImage& image) {
        return QByteArray(
            reinterpret_cast<const char*>(image.bytes().data()) + layout::kTuneBlockStart,
            layout::kTuneBlockLength);
    }

    std::unique_ptr<VirtualRadio> radio;
};

TEST_F(EditToRadio, AFieldStillBeingEditedIsStoredBeforeWriteSendsTheBlock) {
    clickAndType(form->TextRssi, QStringLiteral("99"));
    ASSERT_EQ(RadioData.at(layout::kSquelchRssi), 37);  // not yet committed

    ModalAnswerer answerer;
    run(form->CommandWrite);

    ASSERT_EQ(answerer.boxTexts(), QStringList{QStringLiteral("写入成功")});
    TuneImage expected;
    writeFactoryDefaults(expected);
    expected.set(layout::kSquelchRssi, 99);
    EXPECT_EQ(radioBlock(), blockOf(expected));
}

TEST_F(EditToRadio, TypedEditsOfEveryKindArriveInTheRadioAsTheTablesSay) {
    // A parameter field with a value above its bound, left by Tab.
    clickAndType(form->TextTxDeviation[0], QStringLiteral("70"));
    QTest::keyClick(form->TextTxDeviation[0], Qt::Key_Tab);
    // The mic target gain, stored inverted, committed by Enter.
    clickAndType(form->TextMicAgc[0], QStringLiteral("6"));
    QTest::keyClick(form->TextMicAgc[0], Qt::Key_Return);
    // The maximum deviation, two bytes high first.
    clickAndType(form->TextTxDeviation[4], QStringLiteral("4660"));
    QTest::keyClick(form->TextTxDeviation[4], Qt::Key_Return);
    // The upper band limit below the lower: raised to low + 1; the grid greys from 436 on.
    clickAndType(form->TextFreqLow, QStringLiteral("435"));
    QTest::keyClick(form->TextFreqLow, Qt::Key_Tab);
    clickAndType(form->TextFreqHigh, QStringLiteral("430"));
    QTest::keyClick(form->TextFreqHigh, Qt::Key_Return);
    ASSERT_EQ(form->TextFreqHigh->text(), QStringLiteral("436"));
    ASSERT_EQ(whiteColumns(), columns(1, 1));
    // Both points are edited with the cell editor; the second is left open for Write to commit.
    clickAndType(form->TextFreqHigh, QStringLiteral("450"));
    clickCell(1, 3);  // commits the band: white columns 1 to 3
    ASSERT_TRUE(form->Text1->isVisible());
    QTest::keyClicks(form->Text1, QStringLiteral("300"));
    QTest::keyClick(form->Text1, Qt::Key_Return);  // 255, and on to the grey column 4: row 2
    ASSERT_EQ(CurRow, 2);
    ASSERT_EQ(CurCol, 1);
    QTest::keyClicks(form->Text1, QStringLiteral("12"));

    ModalAnswerer answerer;
    run(form->CommandWrite);

    ASSERT_EQ(answerer.boxTexts(), QStringList{QStringLiteral("写入成功")});
    TuneImage expected;
    writeFactoryDefaults(expected);
    expected.set(layout::kTxDeviationTotal, 63);
    expected.set(layout::kMicTargetGain, 1);
    expected.set(layout::kMaxAudioDeviation, 0x12);
    expected.set(layout::kMaxAudioDeviation + 1, 0x34);
    test::setBand(expected, layout::kBandLow, 435);
    test::setBand(expected, layout::kBandHigh, 450);
    expected.set(layout::gridAddress(1, 3), 255);
    expected.set(layout::gridAddress(2, 1), 12);
    EXPECT_EQ(radioBlock(), blockOf(expected));
    EXPECT_EQ(RadioData, expected);
    EXPECT_TRUE(form->Text1->isHidden());
    EXPECT_EQ(grid().TextMatrix(2, 1), QStringLiteral("12"));
}

}  // namespace
}  // namespace tavrel
