// A radio that stops answering in the middle of a write, and the technician chooses Retry:
// the transfer window starts the run again from the access code and writes every frame from
// 0x0700 on, so the radio ends with the whole tuning block, not with a mix of two runs.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "FormProcess.h"
#include "PortMapping.h"
#include "TransferGlobals.h"
#include "TuneImage.h"
#include "TuneLayout.h"
#include "VirtualRadio.h"

namespace tavrel {
namespace {

using test::VirtualRadio;
using Fault = VirtualRadio::Fault;
using Frame = VirtualRadio::Frame;
using FrameKind = Frame::Kind;

constexpr int kRadioPort = 11;
// The radio is unpaced and answers within milliseconds; a margin for a loaded machine.
constexpr int kWatchdog = 250;
constexpr int kBlocks = layout::kTuneBlockLength / layout::kBlockLength;

TuneImage patterned(int seed) {
    TuneImage image;
    for (int address = 0; address < TuneImage::kSize; ++address) {
        image.set(address, static_cast<std::uint8_t>((address * 11 + seed) & 0xFF));
    }
    return image;
}

Frame writeFrame(int block, const TuneImage& image) {
    const int address = layout::kTuneBlockStart + block * layout::kBlockLength;
    QByteArray bytes;
    bytes.append(static_cast<char>(0x57));
    bytes.append(static_cast<char>(address >> 8));
    bytes.append(static_cast<char>(address & 0xFF));
    bytes.append(static_cast<char>(layout::kBlockLength));
    for (int i = 0; i < layout::kBlockLength; ++i) {
        bytes.append(static_cast<char>(image.at(address + i)));
    }
    return {FrameKind::WriteFrame, address, bytes};
}

std::vector<Frame> handshake() {
    return {{FrameKind::AccessCode, -1, QByteArray("WENDLUX")},
            {FrameKind::Step2, -1, QByteArray(1, '\x02')},
            {FrameKind::Ack, -1, QByteArray(1, '\x06')}};
}

std::string describe(const std::vector<Frame>& frames) {
    std::string text;
    for (const Frame& frame : frames) {
        text += frame.bytes.left(4).toHex(' ').toStdString() + "\n";
    }
    return text;
}

/** Clicks a button in every message box that opens, as the script decides. */
class BoxClicker {
public:
    std::function<QMessageBox::StandardButton(QMessageBox& box)> script;
    std::vector<QString> texts;

    BoxClicker() {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (busy_ || box == nullptr || !box->isVisible() || box == handled_) {
                return;
            }
            busy_ = true;
            handled_ = box;
            texts.push_back(box->text());
            const QMessageBox::StandardButton answer = script ? script(*box) : QMessageBox::Cancel;
            if (QAbstractButton* button = box->button(answer); button && box->isVisible()) {
                button->click();
            }
            busy_ = false;
        });
        poll_.start(5);
    }

private:
    QTimer poll_;
    QPointer<QMessageBox> handled_;
    bool busy_ = false;
};

struct StopCase {
    const char* name;
    int block;         // the write frame the radio leaves unanswered
    bool staysSilent;  // also deaf to the first access code after Retry
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class MidWriteRetryTest : public ::testing::TestWithParam<StopCase> {
protected:
    void SetUp() override {
        ComPortNumber = kRadioPort;
        ReadMode = false;
        TransferOk = false;
        WindowPortNaming.deviceOf = [device = radio.devicePath()](int number) {
            return number == kRadioPort ? device : QString();
        };
        radio.setMemoryImage(patterned(1));
        RadioData = patterned(2);
    }
    void TearDown() override {
        WindowPortNaming = PortNaming{};
        ComPortNumber = 1;
        ReadMode = false;
        TransferOk = false;
        RadioData = TuneImage();
    }

    VirtualRadio radio;
    BoxClicker boxes;
};

TEST_P(MidWriteRetryTest, RetryWritesEveryFrameAgainFromTheStartOfTheBlock) {
    const StopCase& c = GetParam();
    const TuneImage image = RadioData;
    const TuneImage radioBefore = radio.memoryImage();
    radio.setFault(Fault::Silence, c.block);

    std::vector<Frame> beforeRetry;
    boxes.script = [&](QMessageBox&) {
        // Everything the PC sent before the prompt has reached the radio by now.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return radio.frames().size() >= static_cast<std::size_t>(4 + c.block); }, 5000));
        beforeRetry = radio.frames();
        if (c.staysSilent) {
            radio.setFault(Fault::NoAnswer);
        }
        return QMessageBox::Retry;
    };

    {
        FormProcess form(nullptr, {kWatchdog, {}});
        QTimer::singleShot(60000, &form, &QDialog::close);  // a window that hangs fails
        form.exec();
        EXPECT_FALSE(form.MSComm1().PortOpen());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return radio.hasEnded(1); }, 5000));

    EXPECT_EQ(boxes.texts, std::vector<QString>{QStringLiteral("检测连接！重试或取消？")});
    EXPECT_TRUE(TransferOk);
    EXPECT_EQ(RadioData, image) << "a write changes nothing in the image";

    // Before the prompt: the handshake and the frames up to the one left unanswered.
    std::vector<Frame> expected = handshake();
    for (int block = 0; block <= c.block; ++block) {
        expected.push_back(writeFrame(block, image));
    }
    EXPECT_EQ(beforeRetry, expected) << describe(beforeRetry);

    // After it: the whole run again (after one unanswered access code, if the radio stayed
    // silent a little longer), every frame from 0x0700, and the end byte.
    const std::vector<Frame> all = radio.frames();
    const std::vector<Frame> after(all.begin() + static_cast<long>(beforeRetry.size()), all.end());
    expected.clear();
    if (c.staysSilent) {
        expected.push_back(handshake().front());
    }
    for (const Frame& frame : handshake()) {
        expected.push_back(frame);
    }
    for (int block = 0; block < kBlocks; ++block) {
        expected.push_back(writeFrame(block, image));
    }
    expected.push_back({FrameKind::End, -1, QByteArray(1, '\x45')});
    EXPECT_EQ(after, expected) << describe(after);

    // The radio holds the whole tuning block and nothing else changed.
    const TuneImage radioAfter = radio.memoryImage();
    for (int address = 0; address < TuneImage::kSize; ++address) {
        const bool inBlock = address >= layout::kTuneBlockStart && address < layout::kTuneBlockEnd;
        ASSERT_EQ(radioAfter.at(address), inBlock ? image.at(address) : radioBefore.at(address))
            << "address " << address;
    }
}

INSTANTIATE_TEST_SUITE_P(
    StopsAnswering, MidWriteRetryTest,
    ::testing::Values(StopCase{"AtTheFirstFrame", 0, false}, StopCase{"MidBlock", 7, false},
                      StopCase{"AtTheLastFrame", 15, false},
                      StopCase{"MidBlockAndSilentAfterRetryForAWhile", 9, true}),
    [](const ::testing::TestParamInfo<StopCase>& tested) {
        return std::string(tested.param.name);
    });

}  // namespace
}  // namespace tavrel
