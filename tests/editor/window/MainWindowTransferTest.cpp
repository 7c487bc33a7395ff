// Read and Write from the main window against the virtual radio, through the real transfer
// window and serial layer.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <memory>

#include "FactoryDefaults.h"
#include "FormComPort.h"
#include "MainWindowFixture.h"
#include "TuneBlockBytes.h"
#include "ModalAnswerer.h"
#include "TuneLayout.h"
#include "VirtualRadio.h"

namespace tavrel {
namespace {

using test::ModalAnswerer;
using test::VirtualRadio;

// Port 1 leads to the radio; every other number to no device at all.
class MainWindowTransfer : public test::MainWindow {
protected:
    // The radio has to exist before its device path can be mapped, and port 1 has to be mapped
    // before the base SetUp loads the window, which selects that port.
    void SetUp() override {
        radio = std::make_unique<VirtualRadio>();
        mapPort(1, radio->devicePath());
        MainWindow::SetUp();  // sets ComPortNumber to 1 at load
        showActive();
    }
    // The reverse of SetUp: the window goes first, while the device it may still refer to exists,
    // then the radio, and last the port mapping that pointed at it.
    void TearDown() override {
        form.reset();
        radio.reset();
        mapNoPorts();
    }

    std::unique_ptr<VirtualRadio> radio;
};

/** A radio's memory with every tuning field away from its default, the rest patterned. */
TuneImage radioMemory() {
    using namespace layout;
    TuneImage memory;
    // The multiplier 7 is odd, so any 256 consecutive addresses get 256 different bytes, and data
    // shifted by even one address fails a comparison. The cast keeps the low byte: address 100
    // gives 703, stored as 191. The end address is exclusive.
    for (int address = kTuneBlockStart; address < kTuneBlockEnd; ++address) {
        memory.set(address, static_cast<std::uint8_t>(address * 7 + 3));  // carried through
    }
    // Row 1 gets 101 to 116 and row 2 gets 151 to 166. The ranges don't overlap, so swapped rows
    // or a column off by one show up in the grid checks.
    for (int point = 1; point <= 16; ++point) {
        memory.set(gridAddress(1, point), static_cast<std::uint8_t>(100 + point));
        memory.set(gridAddress(2, point), static_cast<std::uint8_t>(150 + point));
    }
    // These come after the pattern loop so that they replace the patterned bytes.
    // kMaxAudioDeviation takes two bytes, high byte first: 0x0F then 0x00 is 0x0F00, the 3840 the
    // read test expects on screen.
    const int fields[][2] = {{kTxDeviationTotal, 20},
                             {kTxDeviationAudio, 11},
                             {kTxDeviationAnalogSub, 9},
                             {kTxDeviationDigitalSub, 3},
                             {kMaxAudioDeviation, 0x0F},
                             {kMaxAudioDeviation + 1, 0x00},
                             {kSquelchRssi, 64},
                             {kNoiseWidth, 120},
                             {kMicTargetGain, 1},
                             {kMicMaxGain, 30},
                             {kRxAgc, 0x08},
                             {kSmallSignalRssi, 12},
                             {kPaValue, 3},
                             {kMicThr, 77}};
    for (const auto& [address, value] : fields) {
        memory.set(address, static_cast<std::uint8_t>(value));
    }
    test::setBand(memory, kBandLow, 435);
    test::setBand(memory, kBandHigh, 460);
    return memory;
}

// The order is checked from inside the message box: the hook takes a snapshot of the display while
// the box is open, and the fields are compared with the radio's values only after the command has
// returned.
TEST_F(MainWindowTransfer, ASuccessfulReadReportsFirstAndShowsTheRadioAfterTheBox) {
    const TuneImage memory = radioMemory();
    radio->setMemoryImage(memory);
    const QStringList before = shown();

    ModalAnswerer answerer;
    QStringList shownDuringBox;
    answerer.onBox = [&](QMessageBox& box) {
        // Filtering on the text keeps a different box from overwriting the snapshot.
        if (box.text() == QStringLiteral("读取成功")) {
            shownDuringBox = shown();
        }
    };
    run(form->CommandRead);

    // An ASSERT, because front() below needs at least one recorded box.
    ASSERT_EQ(answerer.boxTexts(), QStringList{QStringLiteral("读取成功")});
    const ModalAnswerer::Box& box = answerer.boxes().front();
    EXPECT_EQ(box.title, QStringLiteral("Tavrel"));
    EXPECT_EQ(box.icon, QMessageBox::NoIcon);
    EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(shownDuringBox, before);  // the old values while the box is open

    // Bytes outside the block keep the value of a freshly constructed image, so the comparison
    // also fails if the read touches anything beyond the block.
    TuneImage expected;  // only the tuning block comes over
    for (int address = layout::kTuneBlockStart; address < layout::kTuneBlockEnd; ++address) {
        expected.set(address, memory.at(address));
    }
    EXPECT_EQ(RadioData, expected);
    EXPECT_FALSE(ReadMode);

    EXPECT_EQ(form->TextFreqLow->text(), QStringLiteral("435"));
    EXPECT_EQ(form->TextFreqHigh->text(), QStringLiteral("460"));
    // Row 0 holds frequencies in steps of 5 from the lower band edge: column 1 is 435, column 6 is
    // 460 and column 16 is 510.
    for (int col = 1; col <= 16; ++col) {
        EXPECT_EQ(grid().TextMatrix(0, col), QString::number(435 + 5 * (col - 1)));
        EXPECT_EQ(grid().TextMatrix(1, col), QString::number(100 + col));
        EXPECT_EQ(grid().TextMatrix(2, col), QString::number(150 + col));
    }
    // With a band of 435 to 460, columns 1 to 5 (435 to 455) are white. Column 6 sits exactly on
    // the upper edge and is not.
    EXPECT_EQ(whiteColumns(), columns(1, 5));
    const char* const deviations[] = {"20", "11", "9", "3", "3840"};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(form->TextTxDeviation[i]->text(), QString::fromUtf8(deviations[i]));
    }
    EXPECT_EQ(form->TextRssi->text(), QStringLiteral("64"));
    EXPECT_EQ(form->TextNoiseWidth->text(), QStringLiteral("120"));
    // The stored target gain is 1 but the field must read 6, so this checks a conversion and not a
    // plain copy.
    EXPECT_EQ(form->TextMicAgc[0]->text(), QStringLiteral("6"));
    EXPECT_EQ(form->TextMicAgc[1]->text(), QStringLiteral("30"));
    EXPECT_EQ(form->TextTest[0]->text(), QStringLiteral("8"));
    EXPECT_EQ(form->TextTest[1]->text(), QStringLiteral("12"));
    EXPECT_TRUE(form->CheckRxAgc->isChecked());
    EXPECT_FALSE(form->CheckHighGain->isChecked());
}

TEST_F(MainWindowTransfer, AWriteRightAfterStartSendsTheFactoryDefaultsAndChangesNothing) {
    // The radio starts with contents unlike the defaults, so a write that sent nothing would fail
    // the memory comparison below.
    radio->setMemoryImage(radioMemory());
    const QStringList before = shown();
    const TuneImage image = RadioData;

    ModalAnswerer answerer;
    run(form->CommandWrite);

    ASSERT_EQ(answerer.boxTexts(), QStringList{QStringLiteral("写入成功")});
    const ModalAnswerer::Box& box = answerer.boxes().front();
    EXPECT_EQ(box.title, QStringLiteral("Tavrel"));
    EXPECT_EQ(box.icon, QMessageBox::NoIcon);
    EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

    TuneImage factory;
    writeFactoryDefaults(factory);
    // Only the tuning block is compared. The cast is needed because QByteArray takes char data,
    // and the same start offset is applied to the factory image as to the radio.
    EXPECT_EQ(
        radio->memory(layout::kTuneBlockStart, layout::kTuneBlockLength),
        QByteArray(reinterpret_cast<const char*>(factory.bytes().data()) + layout::kTuneBlockStart,
                   layout::kTuneBlockLength));
    // The write must not read from the radio first. An empty frame list would pass this loop, but
    // the memory comparison above already proves that data arrived.
    for (const VirtualRadio::Frame& frame : radio->frames()) {
        EXPECT_NE(frame.kind, VirtualRadio::Frame::Kind::ReadRequest);
    }
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(RadioData, image);
    EXPECT_FALSE(ReadMode);
}

// A read is all or nothing: one that breaks off leaves every byte of the image and every
// field as they were, so a Write afterwards sends nothing the technician has not seen.
class MainWindowBrokenRead : public MainWindowTransfer,
                             public ::testing::WithParamInterface<VirtualRadio::Fault> {};

TEST_P(MainWindowBrokenRead, ShowsNoSuccessAndLeavesTheImageAndTheDisplay) {
    radio->setMemoryImage(radioMemory());
    // The fault strikes at block 5 and not at the start, so blocks received before it must not
    // leak into the image either.
    radio->setFault(GetParam(), 5);
    const QStringList before = shown();
    const TuneImage image = RadioData;

    ModalAnswerer answerer;  // answers the transfer window's own boxes with Cancel
    run(form->CommandRead);

    // value(0) yields an empty string when no box appeared, so the check fails cleanly instead of
    // indexing an empty list. Only the first box is pinned; the number of boxes is left open.
    EXPECT_EQ(answerer.boxTexts().value(0), QStringLiteral("检测连接！重试或取消？"));
    EXPECT_FALSE(answerer.boxTexts().contains(QStringLiteral("读取成功")));
    EXPECT_FALSE(TransferOk);
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(RadioData, image);
}

INSTANTIATE_TEST_SUITE_P(Faults, MainWindowBrokenRead,
                         ::testing::Values(VirtualRadio::Fault::WrongAck,
                                           VirtualRadio::Fault::HangUp),
                         [](const ::testing::TestParamInfo<VirtualRadio::Fault>& tested) {
                             // GoogleTest needs a unique name for each parameter. Every fault
                             // other than WrongAck gets the second name, so adding a third fault
                             // means extending this choice.
                             return std::string(tested.param == VirtualRadio::Fault::WrongAck
                                                    ? "CancelledAtBlock5"
                                                    : "HungUpAtBlock5");
                         });

// ---- One command at a time ----

/** Queues a real key press and release for widget, delivered once the event loop runs. */
void queueKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
              const QString& text = {}) {
    // The event queue takes ownership of posted events and deletes them, so they must be allocated
    // with new. Events of equal priority arrive in posting order, press before release.
    QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyPress, key, modifiers, text));
    QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyRelease, key, modifiers, text));
}

// One second key for the parameterized test: name becomes the test's suffix, the rest is passed to
// queueKey.
struct QueuedKey {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
};

class MainWindowOneCommand : public MainWindowTransfer,
                             public ::testing::WithParamInterface<QueuedKey> {};

// Alt+R on the focused Read button and, before the transfer window is up, a second key that
// would start a command: the second key is dropped, the read completes and reports, and the
// display shows what the image now holds.
TEST_P(MainWindowOneCommand, KeysQueuedBehindReadAreDroppedAndTheReadReportsItsOwnOutcome) {
    radio->setPaced(true);
    const TuneImage memory = radioMemory();
    radio->setMemoryImage(memory);
    form->CommandRead->setFocus();

    ModalAnswerer answerer;
    int transferWindows = 0;
    bool portDialogs = false;
    // The timer fires in whichever event loop is running, including that of a modal dialog, so it
    // can observe windows while the command is still busy. It is declared after the variables its
    // lambda captures and is therefore destroyed before them.
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        // Keeps the peak, since a window may already be closed again when the count is checked.
        transferWindows =
            std::max(transferWindows, static_cast<int>(form->findChildren<QDialog*>().size()));
        if (auto* dialog = form->findChild<FormComPort*>(); dialog != nullptr) {
            portDialogs = true;
            // Closes the dialog so that its modal loop can't hold up the test; the flag set above
            // still makes the test fail.
            dialog->reject();
        }
    });
    watcher.start();

    queueKey(form->CommandRead, Qt::Key_R, Qt::AltModifier, QStringLiteral("r"));
    const QueuedKey second = GetParam();
    // Posted before the event loop gets a chance to run, so this key is already waiting when the
    // first one is handled.
    queueKey(form->CommandRead, second.key, second.modifiers, QString::fromUtf8(second.text));
    ASSERT_TRUE(
        test::eventually([&] { return answerer.boxTexts().contains(QStringLiteral("读取成功")); },
                         kCommandTimeoutMs, "\"读取成功\""));
    QTest::qWait(200);  // anything the dropped key could still start

    // The whole list is compared, so a second read would fail it with a repeated success text and
    // a write with a text of its own.
    EXPECT_EQ(answerer.boxTexts(), QStringList{QStringLiteral("读取成功")});
    EXPECT_FALSE(portDialogs);
    EXPECT_LE(transferWindows, 1);
    EXPECT_EQ(form->TextFreqLow->text(), QStringLiteral("435"));
    EXPECT_EQ(grid().TextMatrix(1, 1), QStringLiteral("101"));
    EXPECT_EQ(RadioData.at(layout::kBandLow), memory.at(layout::kBandLow));
    EXPECT_EQ(ComPortNumber, 1);
}

// Return and Space go to the Read button itself, which has the focus, while the other two are Alt
// combinations. The names must stay unique and alphanumeric, because they become part of the test
// names.
INSTANTIATE_TEST_SUITE_P(SecondKeys, MainWindowOneCommand,
                         ::testing::Values(QueuedKey{"Enter", Qt::Key_Return, Qt::NoModifier, "\r"},
                                           QueuedKey{"Space", Qt::Key_Space, Qt::NoModifier, " "},
                                           QueuedKey{"AltW", Qt::Key_W, Qt::AltModifier, "w"},
                                           QueuedKey{"AltP", Qt::Key_P, Qt::AltModifier, "p"}),
                         [](const ::testing::TestParamInfo<QueuedKey>& tested) {
                             return std::string(tested.param.name);
                         });

}  // namespace
}  // namespace tavrel
