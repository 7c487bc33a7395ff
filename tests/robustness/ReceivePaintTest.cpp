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

#include "FakeCommControl.h"
#include "FormProcess.h"
#include "TransferGlobals.h"

namespace tavrel {
namespace {

using test::bytes;
using test::FakeCommControl;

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
        FormProcess form(std::move(owned));
        form.setWatchdogInterval(60000);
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

}  // namespace
}  // namespace tavrel
