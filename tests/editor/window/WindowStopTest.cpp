// SIGTERM and SIGINT while the window holds the port: the transfer window unloads, the port is
// closed and its lock file removed, and the program's loop ends with the signal's status.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDialog>
#include <QFile>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

#include "FormProcess.h"
#include "MainWindowFixture.h"
#include "PortLocks.h"
#include "StopSignals.h"
#include "TuneBlockBytes.h"
#include "VirtualRadio.h"
#include "WindowReport.h"
#include "WindowStop.h"

namespace tavrel {
namespace {

using test::VirtualRadio;

// Runs its test once per signal; the parameter is the signal number to raise, which also fixes the
// exit status expected.
class WindowStop : public test::MainWindow, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        // The radio has to exist first because mapPort needs its device path, and port 1 is mapped
        // before the base SetUp runs.
        radio = std::make_unique<VirtualRadio>();
        radio->setFault(VirtualRadio::Fault::NoAnswer, 0, VirtualRadio::Repeat::Always);
        mapPort(1, radio->devicePath());
        MainWindow::SetUp();
        showActive();
    }
    void TearDown() override {
        // The window goes before the radio, so whatever it still does with the port while being
        // destroyed finds the device present.
        form.reset();
        radio.reset();
        mapNoPorts();
    }

    /** Whether another program could take the device's flock now. */
    bool flockFree() {
        // A flock belongs to the open file description, so this second open competes with the
        // window's lock even within one process. O_NONBLOCK keeps the open from waiting on the
        // line, and O_NOCTTY keeps the device from becoming the controlling terminal.
        const int fd = ::open(QFile::encodeName(radio->devicePath()).constData(),
                              O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        // A device that cannot be opened counts as not free.
        if (fd < 0) {
            return false;
        }
        // LOCK_NB answers at once instead of waiting for the holder. If the lock is obtained, the
        // close that follows gives it up again, so probing leaves nothing locked.
        const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        return free;
    }

    std::unique_ptr<VirtualRadio> radio;
};

TEST_P(WindowStop, ASignalDuringATransferLetsGoOfThePortAndEndsTheLoop) {
    StopSignals stop;
    // Has to be in place before the signal is raised: the default action of SIGTERM and SIGINT
    // would end the test process itself.
    endWindowOnStop(stop);
    bool returned = false;
    bool held = false;
    // Queued so that the click happens inside exec below. The flag is set only after the click's
    // handler has come back, so it shows that the call unwound and was not abandoned.
    QTimer::singleShot(0, form.get(), [&] {
        QTest::mouseClick(form->CommandRead, Qt::LeftButton);
        returned = true;
    });
    // The radio stays silent, so the transfer window holds the port until something ends it.
    QTimer signaller;
    signaller.setInterval(20);
    QObject::connect(&signaller, &QTimer::timeout, [&] {
        const auto* window = form->findChild<FormProcess*>();
        // Polls until the transfer window is visible and the device is locked; a signal raised
        // earlier would not test the release of a held port.
        if (window != nullptr && window->isVisible() && !flockFree()) {
            held = true;
            // Stopped before raising, so the signal is sent once only.
            signaller.stop();
            ::raise(GetParam());
        }
    });
    signaller.start();
    QTimer::singleShot(20000, [] { QCoreApplication::exit(-2); });  // never wait for ever
    const int status = QCoreApplication::exec();

    EXPECT_TRUE(held);
    // The status is 128 plus the signal number: 143 for SIGTERM (15), 130 for SIGINT (2). The
    // timeout's -2 matches neither, so a hang shows up as a failure.
    EXPECT_EQ(status, 128 + GetParam());
    EXPECT_TRUE(returned);
    EXPECT_EQ(form->findChild<FormProcess*>(), nullptr);
    EXPECT_TRUE(flockFree());
    EXPECT_FALSE(findPortLock(radio->devicePath(), systemStableNameDirectories()).held);
    EXPECT_FALSE(TransferOk);
}

INSTANTIATE_TEST_SUITE_P(Signals, WindowStop, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& tested) {
                             return std::string(tested.param == SIGTERM ? "Term" : "Int");
                         });

// Standard error into a file while it lives, for what the program tells there.
class CapturedStandardError {
public:
    CapturedStandardError() {
        // The file must be open before its handle is used below. Flushing next sends text that is
        // already buffered to the real standard error and not into the capture.
        file_.open();
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(file_.handle(), STDERR_FILENO);
    }
    // Puts standard error back even when a test never asks for the text.
    ~CapturedStandardError() { restore(); }
    CapturedStandardError(const CapturedStandardError&) = delete;
    CapturedStandardError& operator=(const CapturedStandardError&) = delete;

    // Ends the capture, then reads it. The duplicated descriptor shares the file's offset, which
    // stands after the last write, hence the seek to the start.
    QString text() {
        restore();
        file_.seek(0);
        return QString::fromLocal8Bit(file_.readAll());
    }

private:
    void restore() {
        // A saved_ of -1 means already restored, so the destructor does nothing after text(). The
        // flush must come before the dup2, or buffered output would miss the file.
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
    }
    QTemporaryFile file_;
    int saved_ = -1;
};

// The radio leaves write frame kSilentFrame unanswered, every attempt: the run stalls there.
constexpr int kSilentFrame = 10;

// The parameter is the direction: true reads from the radio, false writes to it. Unlike the
// fixture above, the radio answers until the silent frame, so the signal arrives partway through a
// transfer.
class WindowStopDuringTransfer : public test::MainWindow,
                                 public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        radio = std::make_unique<VirtualRadio>();
        radio->setFault(VirtualRadio::Fault::Silence, kSilentFrame, VirtualRadio::Repeat::Always);
        mapPort(1, radio->devicePath());
        MainWindow::SetUp();
        showActive();
    }
    void TearDown() override {
        form.reset();
        radio.reset();
        mapNoPorts();
    }

    std::unique_ptr<VirtualRadio> radio;
};

TEST_P(WindowStopDuringTransfer, SaysOnStandardErrorWhatTheRadioHolds) {
    const bool reading = GetParam();
    StopSignals stop;
    endWindowOnStop(stop);
    CapturedStandardError standardError;
    QTimer::singleShot(0, form.get(), [&] {
        QTest::mouseClick(reading ? form->CommandRead : form->CommandWrite, Qt::LeftButton);
    });
    const VirtualRadio::Frame::Kind stalled =
        reading ? VirtualRadio::Frame::Kind::ReadRequest : VirtualRadio::Frame::Kind::WriteFrame;
    QTimer signaller;
    signaller.setInterval(20);
    QObject::connect(&signaller, &QTimer::timeout, [&] {
        // Frames count from 0, so frame 10 has arrived once the count exceeds 10, that is at 11.
        // The signal then falls in the stall, which makes the number of frames in the message
        // predictable.
        if (radio->frameCount(stalled) > kSilentFrame) {
            signaller.stop();
            ::raise(SIGTERM);
        }
    });
    signaller.start();
    QTimer::singleShot(20000, [] { QCoreApplication::exit(-2); });
    EXPECT_EQ(QCoreApplication::exec(), 128 + SIGTERM);

    const QString told = standardError.text();
    if (reading) {
        EXPECT_EQ(told, QStringLiteral("tavrel: read interrupted by SIGTERM; a read changes "
                                       "nothing in the radio\n"));
    } else {
        // Frames 0 to kSilentFrame went out; the radio took all but the last.
        EXPECT_EQ(told, QStringLiteral("tavrel: write interrupted by SIGTERM: %1 of 16 write "
                                       "frames went out and no end byte was sent; the radio may "
                                       "hold part of the window's tuning and part of what it "
                                       "held before\n")
                            .arg(kSilentFrame + 1));
    }
}

// Keeps a copy of each event, since the reference is only promised for the duration of the call.
class RecordingSink : public session::WindowEventSink {
public:
    void transferEnded(const session::WindowEvent& event) override { events.push_back(event); }
    std::vector<session::WindowEvent> events;
};

TEST_P(WindowStopDuringTransfer, ReportsTheTransferAsInterruptedWithItsFramesBeforeTheEnd) {
    const bool reading = GetParam();
    RecordingSink sink;
    form->setEventSink(&sink);
    StopSignals stop;
    endWindowOnStop(stop);
    const CapturedStandardError quiet;  // the note on standard error has its own test
    QTimer::singleShot(0, form.get(), [&] {
        QTest::mouseClick(reading ? form->CommandRead : form->CommandWrite, Qt::LeftButton);
    });
    const VirtualRadio::Frame::Kind stalled =
        reading ? VirtualRadio::Frame::Kind::ReadRequest : VirtualRadio::Frame::Kind::WriteFrame;
    std::size_t eventsAtSignal = 0;
    QTimer signaller;
    signaller.setInterval(20);
    QObject::connect(&signaller, &QTimer::timeout, [&] {
        if (radio->frameCount(stalled) > kSilentFrame) {
            signaller.stop();
            // Counted just before the raise: the zero expected below proves that the event was
            // caused by the signal and not reported earlier.
            eventsAtSignal = sink.events.size();
            ::raise(SIGINT);
        }
    });
    signaller.start();
    QTimer::singleShot(20000, [] { QCoreApplication::exit(-2); });
    EXPECT_EQ(QCoreApplication::exec(), 128 + SIGINT);

    EXPECT_EQ(eventsAtSignal, 0U);
    // An assertion that stops the test, because front() on an empty vector is undefined.
    ASSERT_EQ(sink.events.size(), 1U);
    const session::WindowEvent& event = sink.events.front();
    EXPECT_EQ(event.kind,
              reading ? session::WindowEvent::Kind::Read : session::WindowEvent::Kind::Write);
    EXPECT_EQ(event.ending, session::WindowEvent::Ending::Interrupted);
    EXPECT_EQ(event.port, 1);
    EXPECT_EQ(event.frames, kSilentFrame + 1);
    // An interrupted read reports no block, while an interrupted write reports the full block from
    // RadioData although only 11 frames went out.
    EXPECT_EQ(event.block, reading ? QByteArray() : test::tuneBlockOf(RadioData));
    // The event must also survive being encoded and parsed again unchanged.
    EXPECT_EQ(session::parseEvent(session::encodeEvent(event)), event);
}

INSTANTIATE_TEST_SUITE_P(Directions, WindowStopDuringTransfer, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& tested) {
                             return std::string(tested.param ? "Read" : "Write");
                         });

TEST(WindowStopNote, IsSilentWithoutARunningTransfer) {
    const FormProcess window;
    // A null QString equals an empty one, so this accepts either as silence.
    EXPECT_EQ(window.stopNote(QStringLiteral("SIGTERM")), QString());
}

}  // namespace
}  // namespace tavrel
