// The transfer window draws its progress from the event loop, never inside the receive
// handler: the handler shows the progress before it sends the next frame, so a repaint there
// would hold every frame back by the time it takes to draw (a third of a millisecond and more
// per block, several milliseconds on a busy machine).
#include <gtest/gtest.h>

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <memory>
#include <optional>
#include <vector>

#include "FakeCommControl.h"
#include "FormProcess.h"
#include "ProgressBar.h"
#include "TransferGlobals.h"
#include "TransferRun.h"

namespace tavrel {
namespace {

using test::bytes;
using test::FakeCommControl;

// These runs are answered by hand: no silence may count as a missed answer meanwhile.
const TransferTiming kPatientWatchdog{60000, {}};

class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

TEST(ReceivePaintTest, ProgressIsDrawnAfterTheHandlerHasSentTheNextFrame) {
    for (const bool read : {true, false}) {
        SCOPED_TRACE(read ? "read" : "write");
        ComPortNumber = 3;
        ReadMode = read;
        auto owned = std::make_unique<FakeCommControl>();
        FakeCommControl& port = *owned;
        FormProcess form(std::move(owned), nullptr, kPatientWatchdog);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !port.frames.empty(); }, 5000));
        const auto answer = [&](const QByteArray& reply) {
            port.receive(port.lastFrame() + reply);
        };

        answer(bytes({0x06}));          // to the access code
        answer(QByteArray(8, '\x5A'));  // to the second step
        answer(bytes({0x06}));          // to the third: progress 0 and the first block frame
        QTest::qWait(20);

        PaintCounter bar(form.ProgressBar1->bar());
        PaintCounter label(form.LabelProcess);
        for (int block = 0; block < 16; ++block) {
            if (read) {
                QByteArray data = port.lastFrame().left(4);
                data[0] = '\x57';
                answer(data + QByteArray(16, '\x11'));  // the block; the ACK goes out
            }
            const int barBefore = bar.paints;
            const int labelBefore = label.paints;
            answer(bytes({0x06}));  // the ACK: the progress, then the next frame
            EXPECT_EQ(bar.paints, barBefore) << "block " << block << ": the bar painted inside";
            EXPECT_EQ(label.paints, labelBefore) << "block " << block;
            // ... and it is drawn as soon as the handler has returned (after the last block
            // the window may already be going).
            if (block < 15) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return bar.paints > barBefore; }, 2000))
                    << "block " << block << ": the bar was not redrawn";
            }
        }
        EXPECT_EQ(port.lastFrame(), bytes({0x45}));
        EXPECT_EQ(form.LabelProcess->text(), QStringLiteral("完成进度:100%"));
        EXPECT_EQ(form.ProgressBar1->bar()->value(), form.ProgressBar1->bar()->maximum());
        form.done(0);
    }
    ReadMode = false;
    ComPortNumber = 1;
}

TEST(ReceivePaintTest, ProgressFollowsTheFrameThatItPrecedes) {
    // The bar and the label are updated once the next frame is out, in the same receive event;
    // a front end's progress output (a terminal line) waits the same way.
    for (const bool read : {true, false}) {
        SCOPED_TRACE(read ? "read" : "write");
        FakeCommControl port;
        TransferRun run(port, read, 3, RadioData, kPatientWatchdog);
        std::vector<std::size_t> framesAtProgress;
        std::vector<int> percents;
        TransferEvents events;
        events.progress = [&](double fraction) {
            framesAtProgress.push_back(port.frames.size());
            percents.push_back(TransferRun::progressPercent(fraction));
        };
        run.setEvents(std::move(events));
        run.Form_Load();
        const auto answer = [&](const QByteArray& reply) {
            port.receive(port.lastFrame() + reply);
        };
        answer(bytes({0x06}));
        answer(QByteArray(8, '\x5A'));
        for (int block = 0; block <= 16; ++block) {
            const std::size_t sentBefore = port.frames.size();
            answer(bytes({0x06}));  // an ACK: the progress, then the next frame (or the end)
            ASSERT_EQ(port.frames.size(), sentBefore + 1) << "block " << block;
            ASSERT_EQ(framesAtProgress.size(), static_cast<std::size_t>(block) + 1);
            EXPECT_EQ(framesAtProgress.back(), sentBefore + 1) << "block " << block;
            if (read && block < 16) {
                QByteArray data = port.lastFrame().left(4);
                data[0] = '\x57';
                answer(data + QByteArray(16, '\x11'));
            }
        }
        EXPECT_EQ(port.lastFrame(), bytes({0x45}));
        EXPECT_EQ(percents.front(), 0);
        EXPECT_EQ(percents.back(), 100);
        EXPECT_TRUE(run.succeeded());
        run.Form_Unload();
    }
}

TEST(ReceivePaintTest, ProgressShownBeforeAFailedSendIsStillTold) {
    FakeCommControl port;
    TransferRun run(port, true, 3, RadioData, kPatientWatchdog);
    std::optional<double> told;
    TransferEvents events;
    events.progress = [&](double fraction) { told = fraction; };
    run.setEvents(std::move(events));
    run.Form_Load();
    port.receive(port.lastFrame() + bytes({0x06}));
    port.receive(port.lastFrame() + QByteArray(8, '\x5A'));
    port.failOutputFrom(port.outputCalls + 1);  // the first block request cannot be sent
    port.receive(port.lastFrame() + bytes({0x06}));
    EXPECT_EQ(told, std::optional<double>(0.0));
    EXPECT_EQ(run.lastFailure().kind, LinkFailure::Kind::PortLost);
    run.Form_Unload();
}

TEST(ReceivePaintTest, RunBeginsOnceTheWindowHasBeenPainted) {
    // The access code goes out after the window's first paint, so the radio's first answer
    // does not wait for the window to be drawn.
    ComPortNumber = 3;
    ReadMode = true;
    auto owned = std::make_unique<FakeCommControl>();
    FakeCommControl& port = *owned;
    FormProcess form(std::move(owned), nullptr, kPatientWatchdog);
    PaintCounter window(&form);
    int paintsAtFirstFrame = -1;
    port.onOutput = [&](const QByteArray&) {
        if (paintsAtFirstFrame < 0) {
            paintsAtFirstFrame = window.paints;
        }
    };
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !port.frames.empty(); }, 5000));
    EXPECT_EQ(port.frames.front(), QByteArray("WENDLUX"));
    EXPECT_GE(paintsAtFirstFrame, 1);
    form.done(0);
    ComPortNumber = 1;
}

TEST(ReceivePaintTest, BarSetToTheValueItShowsIsNotRedrawn) {
    // The load sets the bar to 0 right after the access code has gone out; a repaint then
    // would be under way when the first answer comes.
    ProgressBar bar;
    bar.setMin(0.0F);
    bar.setMax(1.0F);
    bar.setValue(0.25F);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    QTest::qWait(20);
    PaintCounter paints(bar.bar());
    bar.setValue(0.25F);
    bar.setValue(0.2501F);  // the same step of the drawn bar
    QTest::qWait(50);
    EXPECT_EQ(paints.paints, 0);
    bar.setValue(0.5F);
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints.paints > 0; }, 2000));
    EXPECT_EQ(bar.bar()->value(), bar.bar()->maximum() / 2);
}

TEST(ReceivePaintTest, WindowThatIsNeverPaintedStillRuns) {
    ComPortNumber = 3;
    ReadMode = true;
    auto owned = std::make_unique<FakeCommControl>();
    FakeCommControl& port = *owned;
    FormProcess form(std::move(owned), nullptr, kPatientWatchdog);
    form.setUpdatesEnabled(false);  // nothing is drawn
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !port.frames.empty(); }, 5000));
    EXPECT_EQ(port.frames.front(), QByteArray("WENDLUX"));
    form.done(0);
    ComPortNumber = 1;
}

}  // namespace
}  // namespace tavrel
