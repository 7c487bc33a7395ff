// SIGTERM and SIGINT while the window holds the port: the transfer window unloads, the port is
// closed and its lock file removed, and the program's loop ends with the signal's status.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDialog>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <memory>

#include "FormProcess.h"
#include "MainWindowFixture.h"
#include "PortLocks.h"
#include "StopSignals.h"
#include "VirtualRadio.h"
#include "WindowStop.h"

namespace tavrel {
namespace {

using test::VirtualRadio;

class WindowStop : public test::MainWindow, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        radio = std::make_unique<VirtualRadio>();
        radio->setFault(VirtualRadio::Fault::NoAnswer, 0, VirtualRadio::Repeat::Always);
        mapPort(1, radio->devicePath());
        MainWindow::SetUp();
        showActive();
    }
    void TearDown() override {
        form.reset();
        radio.reset();
        mapNoPorts();
    }

    /** Whether another program could take the device's flock now. */
    bool flockFree() {
        const int fd = ::open(QFile::encodeName(radio->devicePath()).constData(),
                              O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        return free;
    }

    std::unique_ptr<VirtualRadio> radio;
};

TEST_P(WindowStop, ASignalDuringATransferLetsGoOfThePortAndEndsTheLoop) {
    StopSignals stop;
    endWindowOnStop(stop);
    bool returned = false;
    bool held = false;
    QTimer::singleShot(0, form.get(), [&] {
        QTest::mouseClick(form->CommandRead, Qt::LeftButton);
        returned = true;
    });
    // The radio stays silent, so the transfer window holds the port until something ends it.
    QTimer signaller;
    signaller.setInterval(20);
    QObject::connect(&signaller, &QTimer::timeout, [&] {
        const auto* window = form->findChild<FormProcess*>();
        if (window != nullptr && window->isVisible() && !flockFree()) {
            held = true;
            signaller.stop();
            ::raise(GetParam());
        }
    });
    signaller.start();
    QTimer::singleShot(20000, [] { QCoreApplication::exit(-2); });  // never wait for ever
    const int status = QCoreApplication::exec();

    EXPECT_TRUE(held);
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

}  // namespace
}  // namespace tavrel
