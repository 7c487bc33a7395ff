// What the window reports of each transfer for a tuning session: one event as the transfer
// ends, with the bytes that went over the wire, for a read, a write, a failure, a retry and
// the close box.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDateTime>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <memory>
#include <vector>

#include "FormProcess.h"
#include "MainWindowFixture.h"
#include "MessageBox.h"
#include "ModalAnswerer.h"
#include "TuneBlockBytes.h"
#include "TuneLayout.h"
#include "VirtualRadio.h"
#include "WindowReport.h"

namespace tavrel {
namespace {

using session::WindowEvent;
using test::ModalAnswerer;
using test::VirtualRadio;
using Ending = WindowEvent::Ending;
using Kind = WindowEvent::Kind;

/** Keeps every event the window reports. */
class RecordingSink : public session::WindowEventSink {
public:
    void transferEnded(const WindowEvent& event) override { events.push_back(event); }
    std::vector<WindowEvent> events;
};

/** A tuning block with every byte telling where it lies. */
TuneImage patterned(int seed) {
    TuneImage image;
    for (int address = layout::kTuneBlockStart; address < layout::kTuneBlockEnd; ++address) {
        image.set(address, static_cast<std::uint8_t>(address * 11 + seed));
    }
    return image;
}

// Port 3 leads to the radio (the window is put there as --port would); every other number to
// no device at all.
class TransferReport : public test::MainWindow {
protected:
    static constexpr int kRadioPort = 3;

    void SetUp() override {
        radio = std::make_unique<VirtualRadio>();
        mapPort(kRadioPort, radio->devicePath());
        MainWindow::SetUp();
        ComPortNumber = kRadioPort;
        form->setEventSink(&sink);
        showActive();
        before = QDateTime::currentDateTimeUtc();
    }
    void TearDown() override {
        form.reset();
        radio.reset();
        mapNoPorts();
    }

    /** The one event reported; its line, encoded and parsed back, is the same event. */
    WindowEvent onlyEvent() {
        EXPECT_EQ(sink.events.size(), 1U);
        if (sink.events.empty()) {
            return {};
        }
        const WindowEvent& event = sink.events.front();
        EXPECT_EQ(session::parseEvent(session::encodeEvent(event)), event)
            << session::encodeEvent(event).toStdString();
        EXPECT_TRUE(event.time.isValid());
        EXPECT_EQ(event.time.timeSpec(), Qt::UTC);
        EXPECT_LE(before, event.time);
        EXPECT_LE(event.time, QDateTime::currentDateTimeUtc());
        return event;
    }

    /** The data of every write frame the radio received, block by block, in order. */
    QByteArray writtenData() const {
        QByteArray data;
        for (const VirtualRadio::Frame& frame : radio->frames()) {
            if (frame.kind == VirtualRadio::Frame::Kind::WriteFrame) {
                data += frame.bytes.mid(4);
            }
        }
        return data;
    }

    std::unique_ptr<VirtualRadio> radio;
    RecordingSink sink;
    QDateTime before;
};

TEST_F(TransferReport, AReadReportsTheBlockItReadBeforeTheSuccessBox) {
    const TuneImage memory = patterned(5);
    radio->setMemoryImage(memory);
    ModalAnswerer answerer;
    std::size_t eventsAtBox = 0;
    answerer.onBox = [&](QMessageBox&) { eventsAtBox = sink.events.size(); };
    run(form->CommandRead);

    ASSERT_EQ(answerer.boxTexts(), QStringList{QStringLiteral("读取成功")});
    EXPECT_EQ(eventsAtBox, 1U);  // told as the transfer ended, not once the box is answered
    const WindowEvent event = onlyEvent();
    EXPECT_EQ(event.kind, Kind::Read);
    EXPECT_EQ(event.ending, Ending::Done);
    EXPECT_EQ(event.port, kRadioPort);
    EXPECT_EQ(event.block, test::tuneBlockOf(memory));
    EXPECT_EQ(event.frames, WindowEvent::kFrames);
    EXPECT_EQ(event.cause, LinkFailure::Cause::None);
    EXPECT_EQ(event.message, QString());
}

TEST_F(TransferReport, AWriteReportsExactlyTheBytesThatWentToTheRadio) {
    RadioData = patterned(9);
    refresh();
    // The field the focus leaves for the button stores its value as it goes: what went out
    // is the image as the transfer took it, which the radio now holds.
    ModalAnswerer answerer;
    run(form->CommandWrite);

    ASSERT_EQ(answerer.boxTexts(), QStringList{QStringLiteral("写入成功")});
    const WindowEvent event = onlyEvent();
    EXPECT_EQ(event.kind, Kind::Write);
    EXPECT_EQ(event.ending, Ending::Done);
    EXPECT_EQ(event.port, kRadioPort);
    EXPECT_EQ(event.frames, WindowEvent::kFrames);
    EXPECT_EQ(event.block, radio->memory(layout::kTuneBlockStart, layout::kTuneBlockLength));
    EXPECT_EQ(event.block, writtenData());
    EXPECT_EQ(event.block, test::tuneBlockOf(RadioData));
}

// A write that breaks off at block 5, and the technician gives up at the prompt.
struct FailedWriteCase {
    const char* name;
    VirtualRadio::Fault fault;
    LinkFailure::Cause cause;
};

class FailedWriteReport : public TransferReport,
                          public ::testing::WithParamInterface<FailedWriteCase> {};

TEST_P(FailedWriteReport, ReportsTheCauseTheMessageAndWhatWasMeantToGo) {
    constexpr int kBrokenBlock = 5;
    radio->setMemoryImage(patterned(1));
    RadioData = patterned(2);
    refresh();
    radio->setFault(GetParam().fault, kBrokenBlock);
    ModalAnswerer answerer;  // Cancel in the prompt
    QString shown;
    answerer.onBox = [&](QMessageBox& box) {
        shown = box.text() + QLatin1Char('\n') + plainBoxText(box.informativeText());
    };
    run(form->CommandWrite);

    ASSERT_EQ(answerer.boxTexts(), QStringList{QStringLiteral("检测连接！重试或取消？")});
    const WindowEvent event = onlyEvent();
    EXPECT_EQ(event.kind, Kind::Write);
    EXPECT_EQ(event.ending, Ending::Failed);
    EXPECT_EQ(event.cause, GetParam().cause);
    EXPECT_EQ(event.message, shown);
    EXPECT_EQ(event.port, kRadioPort);
    EXPECT_EQ(event.frames, kBrokenBlock + 1);  // the one the radio did not take included
    EXPECT_EQ(event.block, test::tuneBlockOf(RadioData));
    // The frames before the broken one went out with those bytes.
    const int stored = kBrokenBlock * layout::kBlockLength;
    EXPECT_EQ(writtenData().left(stored), event.block.left(stored));
}

INSTANTIATE_TEST_SUITE_P(Faults, FailedWriteReport,
                         ::testing::Values(FailedWriteCase{"RadioGone", VirtualRadio::Fault::HangUp,
                                                           LinkFailure::Cause::PortLost},
                                           FailedWriteCase{"NoAnswer", VirtualRadio::Fault::Silence,
                                                           LinkFailure::Cause::EchoOnly}),
                         [](const ::testing::TestParamInfo<FailedWriteCase>& tested) {
                             return std::string(tested.param.name);
                         });

TEST_F(TransferReport, APortThatWillNotOpenIsAFailedReadWithoutABlock) {
    ComPortNumber = kRadioPort + 1;  // no device
    ModalAnswerer answerer;
    QString shown;
    answerer.onBox = [&](QMessageBox& box) {
        shown = box.text() + QLatin1Char('\n') + plainBoxText(box.informativeText());
    };
    run(form->CommandRead);

    ASSERT_EQ(answerer.boxTexts(), QStringList{QStringLiteral("请重新选择端口！")});
    const WindowEvent event = onlyEvent();
    EXPECT_EQ(event.kind, Kind::Read);
    EXPECT_EQ(event.ending, Ending::Failed);
    EXPECT_EQ(event.cause, LinkFailure::Cause::PortUnavailable);
    EXPECT_EQ(event.message, shown);
    EXPECT_EQ(event.port, kRadioPort + 1);
    EXPECT_EQ(event.frames, 0);
    EXPECT_TRUE(event.block.isEmpty());
}

TEST_F(TransferReport, ARetriedTransferIsOneEventWhenItEnds) {
    radio->setMemoryImage(patterned(4));
    radio->setFault(VirtualRadio::Fault::WrongAck, 7);  // the first attempt only
    // Retry in the prompt, OK in the success box.
    QStringList boxes;
    QTimer answerer;
    answerer.setInterval(10);
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        boxes << box->text();
        QAbstractButton* retry = box->button(QMessageBox::Retry);
        (retry != nullptr ? retry : box->button(QMessageBox::Ok))->click();
    });
    answerer.start();
    run(form->CommandRead);

    EXPECT_EQ(boxes,
              QStringList({QStringLiteral("检测连接！重试或取消？"), QStringLiteral("读取成功")}));
    const WindowEvent event = onlyEvent();
    EXPECT_EQ(event.ending, Ending::Done);
    EXPECT_EQ(event.frames, WindowEvent::kFrames);
    EXPECT_EQ(event.block, test::tuneBlockOf(patterned(4)));
}

// The technician closes the transfer window while the radio leaves a frame unanswered.
class ClosedTransferReport : public TransferReport, public ::testing::WithParamInterface<bool> {};

TEST_P(ClosedTransferReport, IsCancelledWithTheFramesThatWentOut) {
    constexpr int kSilentFrame = 3;
    const bool reading = GetParam();
    radio->setFault(VirtualRadio::Fault::Silence, kSilentFrame, VirtualRadio::Repeat::Always);
    RadioData = patterned(6);
    refresh();
    const VirtualRadio::Frame::Kind stalled =
        reading ? VirtualRadio::Frame::Kind::ReadRequest : VirtualRadio::Frame::Kind::WriteFrame;
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* window = form->findChild<FormProcess*>();
        if (window != nullptr && radio->frameCount(stalled) > kSilentFrame) {
            closer.stop();
            window->close();  // as the close box does
        }
    });
    closer.start();
    ModalAnswerer answerer;
    run(reading ? form->CommandRead : form->CommandWrite);

    EXPECT_EQ(answerer.boxTexts(), QStringList());
    const WindowEvent event = onlyEvent();
    EXPECT_EQ(event.kind, reading ? Kind::Read : Kind::Write);
    EXPECT_EQ(event.ending, Ending::Cancelled);
    EXPECT_EQ(event.frames, kSilentFrame + 1);
    EXPECT_EQ(event.block, reading ? QByteArray() : test::tuneBlockOf(RadioData));
}

INSTANTIATE_TEST_SUITE_P(Directions, ClosedTransferReport, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& tested) {
                             return std::string(tested.param ? "Read" : "Write");
                         });

TEST_F(TransferReport, AWindowWithoutASinkReportsNothingAndRunsAsEver) {
    form->setEventSink(nullptr);
    radio->setMemoryImage(patterned(8));
    ModalAnswerer answerer;
    run(form->CommandRead);
    EXPECT_EQ(answerer.boxTexts(), QStringList{QStringLiteral("读取成功")});
    EXPECT_TRUE(sink.events.empty());
}

}  // namespace
}  // namespace tavrel
