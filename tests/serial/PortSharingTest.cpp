// Sharing a serial port with other programs: their lock files and flocks keep us out, ours keep
// them out, a probe leaves the port as it found it, and a lost port says why.

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <sys/ioctl.h>

#include <gtest/gtest.h>

#include <QProcess>
#include <algorithm>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "CommError.h"
#include "PortLocks.h"
#include "SerialCommControl.h"
#include "SerialTestSupport.h"
#include "VirtualRadio.h"

namespace tavrel {
namespace {

using test::namedPort;
using test::VirtualRadio;
using test::waitUntil;
using Purpose = SerialCommControl::OpenPurpose;

constexpr int kPort = 9;

// A process id that has ended: a child that exited and was reaped.
qint64 deadPid() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

QByteArray textLock(qint64 pid) { return QByteArray::number(pid).rightJustified(10, ' ') + '\n'; }

QByteArray binaryLock(qint64 pid) {
    const auto value = static_cast<std::int32_t>(pid);
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

// A lock file of another program for device, where such programs put it; removed at the end.
class ForeignLockFile {
public:
    ForeignLockFile(const QString& device, const QByteArray& content) {
        for (const QString& directory : lockDirectories()) {
            const QFileInfo info(directory);
            if (info.isDir() && info.isWritable()) {
                path_ = QDir(directory).filePath(lockFileName(device));
                break;
            }
        }
        if (path_.isEmpty()) {
            return;
        }
        QFile file(path_);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(content);
        } else {
            path_.clear();
        }
    }
    ~ForeignLockFile() {
        if (!path_.isEmpty()) {
            QFile::remove(path_);
        }
    }
    ForeignLockFile(const ForeignLockFile&) = delete;
    ForeignLockFile& operator=(const ForeignLockFile&) = delete;

    bool made() const { return !path_.isEmpty(); }
    bool exists() const { return QFile::exists(path_); }
    const QString& path() const { return path_; }

private:
    QString path_;
};

TEST(PortLocks, TheLockFileIsNamedAfterTheDeviceALinkLeadsTo) {
    VirtualRadio radio;
    const QString terminal = radio.terminalPath();  // /dev/pts/N
    const QString expected = QStringLiteral("LCK..") + terminal.mid(5).replace('/', '_');
    EXPECT_EQ(lockFileName(terminal), expected);
    EXPECT_EQ(lockFileName(radio.devicePath()), expected);
    EXPECT_EQ(lockFileName(QStringLiteral("/dev/ttyUSB0")), QStringLiteral("LCK..ttyUSB0"));
}

TEST(PortLocks, ThePidIsReadInTheTextAndTheBinaryForm) {
    EXPECT_EQ(lockFilePid(textLock(1234)), 1234);
    EXPECT_EQ(lockFilePid(QByteArray("1234\nprogram\nhost\n")), 1234);
    EXPECT_EQ(lockFilePid(binaryLock(4321)), 4321);
    // Binary pids whose bytes begin with digits: 12345 is "90" and two zero bytes.
    for (qint64 pid : {12345, 0x3930, 4194304}) {
        EXPECT_EQ(lockFilePid(binaryLock(pid)), pid) << pid;
    }
    EXPECT_EQ(lockFilePid(QByteArray()), 0);
    EXPECT_EQ(lockFilePid(QByteArray("garbage")), 0);
    EXPECT_EQ(lockFilePid(QByteArray("321\n")), 321);  // four bytes of text stay text
}

struct LockCase {
    const char* name;
    Purpose purpose;
    bool binary;
    bool alive;
};

class ForeignLock : public ::testing::TestWithParam<LockCase> {};

// A live lock means busy and stays; a dead one is cleared away and the port opens.
TEST_P(ForeignLock, IsHonouredWhileItsProcessLives) {
    const LockCase& c = GetParam();
    VirtualRadio radio;
    const PortNaming naming = test::namedPort(kPort, radio.devicePath());
    const qint64 pid = c.alive ? ::getppid() : deadPid();
    const ForeignLockFile lock(radio.devicePath(), c.binary ? binaryLock(pid) : textLock(pid));
    if (!lock.made()) {
        GTEST_SKIP() << "no lock directory we may write to";
    }
    SerialCommControl port(c.purpose, naming);
    port.setCommPort(kPort);
    if (c.alive) {
        try {
            port.setPortOpen(true);
            ADD_FAILURE() << "opened a port another program has locked";
        } catch (const CommError& error) {
            EXPECT_EQ(error.kind(), CommError::Kind::Busy);
            EXPECT_EQ(error.fault().holder.by, PortHolder::By::LockFile);
            EXPECT_EQ(error.fault().holder.process.pid, pid);
            EXPECT_EQ(error.fault().holder.lockFile, lock.path());
        }
        EXPECT_FALSE(port.PortOpen());
        EXPECT_TRUE(lock.exists()) << "another program's lock was deleted";
    } else {
        EXPECT_NO_THROW(port.setPortOpen(true));
        EXPECT_TRUE(port.PortOpen());
        port.setPortOpen(false);
        EXPECT_FALSE(lock.exists()) << "a dead program's lock was left";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Locks, ForeignLock,
    ::testing::Values(LockCase{"LiveTextTransfer", Purpose::Transfer, false, true},
                      LockCase{"LiveTextProbe", Purpose::Probe, false, true},
                      LockCase{"LiveBinaryTransfer", Purpose::Transfer, true, true},
                      LockCase{"LiveBinaryProbe", Purpose::Probe, true, true},
                      LockCase{"DeadTextTransfer", Purpose::Transfer, false, false},
                      LockCase{"DeadTextProbe", Purpose::Probe, false, false},
                      LockCase{"DeadBinaryTransfer", Purpose::Transfer, true, false}),
    [](const ::testing::TestParamInfo<LockCase>& param) { return std::string(param.param.name); });

// A program writes its pid a moment after it creates its lock file: a lock without one is
// busy while it is that fresh, and stale, cleared away, once it is older than that (its
// program was killed in between).
TEST(PortLocks, ALockWithoutAPidIsBusyWhileFreshAndStaleOnceOld) {
    struct Case {
        const char* name;
        QByteArray content;
        int ageSeconds;
        bool held;
    };
    const std::vector<Case> cases = {
        {"empty, just made", {}, 0, true},
        {"a line without a number, just made", "\n", 1, true},
        {"empty, a minute old", {}, 60, false},
        {"no number, a minute old", "garbage\n", 60, false},
        {"empty, an hour ahead of the clock", {}, -3600, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualRadio radio;
        const PortNaming naming = test::namedPort(kPort, radio.devicePath());
        const ForeignLockFile lock(radio.devicePath(), c.content);
        if (!lock.made()) {
            GTEST_SKIP() << "no lock directory we may write to";
        }
        const QDateTime modified = QDateTime::currentDateTimeUtc().addSecs(-c.ageSeconds);
        {
            QFile file(lock.path());
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
        }
        SerialCommControl port(Purpose::Transfer, naming);
        port.setCommPort(kPort);
        if (c.held) {
            try {
                port.setPortOpen(true);
                ADD_FAILURE() << "opened a port whose lock file is being written";
            } catch (const CommError& error) {
                EXPECT_EQ(error.kind(), CommError::Kind::Busy);
                EXPECT_EQ(error.fault().holder.lockFile, lock.path());
            }
            EXPECT_TRUE(lock.exists()) << "a lock being written was deleted";
        } else {
            EXPECT_NO_THROW(port.setPortOpen(true));
            EXPECT_TRUE(port.PortOpen());
            port.setPortOpen(false);
            EXPECT_FALSE(lock.exists()) << "a lock that will never hold a pid was left";
        }
    }
}

// Benches run as an ordinary user, who may not signal another user's process: the lock of a
// live process of root is held, not taken for a dead one's. The search runs in a child that
// has become nobody, where kill() answers EPERM.
TEST(PortLocks, ALiveLockOfAnotherUsersProcessIsHeldForAnOrdinaryUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a child as another user";
    }
    // No device: the lock file's name is all the search needs, and no thread runs at the fork.
    const QString device = QStringLiteral("/dev/tavrel-other-user-%1").arg(::getpid());
    const ForeignLockFile lock(device, textLock(::getpid()));
    if (!lock.made()) {
        GTEST_SKIP() << "no lock directory we may write to";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(10);
        }
        if (::kill(::getppid(), 0) == 0 || errno != EPERM) {
            ::_exit(11);  // not another user after all
        }
        const PortLockHolder holder = findPortLock(device, {});
        ::_exit(!holder.held ? 1 : holder.stale ? 2 : holder.pid != ::getppid() ? 3 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 10) << "the child could not become nobody";
    ASSERT_NE(WEXITSTATUS(status), 11) << "nobody may signal root here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: taken as free, 2: taken as a dead one's, 3: other pid";
    EXPECT_TRUE(lock.exists()) << "a live program's lock was deleted";
}

// A dead program's lock in the shared /tmp that we may not remove (the sticky bit keeps it
// its owner's): busy, and the message says what is in the way instead of naming a process.
TEST(PortLocks, ADeadLockThatCannotBeRemovedSaysSo) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to leave a file in /tmp that another user may not remove";
    }
    VirtualRadio radio;
    const QString path = QStringLiteral("/tmp/") + lockFileName(radio.devicePath());
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(textLock(deadPid()));
    }
    PortLockHolder holder;
    ::setfsuid(65534);  // this thread only: a user other than the file's owner
    holder = findPortLock(radio.devicePath(), systemStableNameDirectories());
    ::setfsuid(0);
    const bool left = QFile::exists(path);
    QFile::remove(path);
    EXPECT_TRUE(holder.held);
    EXPECT_TRUE(holder.stale);
    EXPECT_EQ(holder.lockFile, path);
    EXPECT_TRUE(left);
}

// Another program writes its lock under the name it opened the port by: the name as given (a
// link such as /dev/ttyUSB1), or a stable name under /dev/serial. A live lock under any name
// that leads to the device keeps us out.
class LockUnderAnotherName : public ::testing::TestWithParam<bool> {};

TEST_P(LockUnderAnotherName, IsHonoured) {
    const bool stableName = GetParam();
    VirtualRadio radio;
    QTemporaryDir byId;
    ASSERT_TRUE(byId.isValid());
    const QString stable = byId.filePath(QStringLiteral("usb-Test_Cable_0001-if00-port0"));
    ASSERT_TRUE(QFile::link(radio.terminalPath(), stable));
    PortNaming naming = test::namedPort(kPort, radio.devicePath());
    naming.stableNameDirectories = {byId.path()};
    // A stable name is opened by that name; a link is given as it is, not resolved.
    const QString name = stableName ? stable : radio.devicePath();
    const QString lockName = lockFileNameAsGiven(name);
    ASSERT_NE(lockName, lockFileName(radio.devicePath()));
    EXPECT_TRUE(lockFileNames(radio.devicePath(), naming.stableNameDirectories).contains(lockFileNameAsGiven(stable)));

    QString lockPath;
    for (const QString& directory : lockDirectories()) {
        if (QFileInfo(directory).isDir() && QFileInfo(directory).isWritable()) {
            lockPath = QDir(directory).filePath(lockName);
            break;
        }
    }
    if (lockPath.isEmpty()) {
        GTEST_SKIP() << "no lock directory we may write to";
    }
    {
        QFile file(lockPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(textLock(::getppid()));
    }
    for (const Purpose purpose : {Purpose::Transfer, Purpose::Probe}) {
        SerialCommControl port(purpose, naming);
        port.setCommPort(kPort);
        try {
            port.setPortOpen(true);
            ADD_FAILURE() << "opened a port another program has locked as "
                          << lockName.toStdString();
        } catch (const CommError& error) {
            EXPECT_EQ(error.kind(), CommError::Kind::Busy);
            EXPECT_EQ(error.fault().holder.lockFile, lockPath);
        }
        EXPECT_FALSE(port.PortOpen());
    }
    EXPECT_TRUE(QFile::exists(lockPath)) << "another program's lock was deleted";
    QFile::remove(lockPath);
}

INSTANTIATE_TEST_SUITE_P(Names, LockUnderAnotherName, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return std::string(param.param ? "StableName" : "LinkAsGiven");
                         });

class PortSharing : public ::testing::Test {
protected:
    // The device opened as another program would, without any lock of its own.
    int openLikeAnotherProgram() {
        return ::open(QFile::encodeName(radio_.devicePath()).constData(),
                      O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }

    VirtualRadio radio_;
    PortNaming naming_ = test::namedPort(kPort, radio_.devicePath());
};

TEST_F(PortSharing, ASecondOpenerUsingFlockIsRefusedWhileWeHoldThePort) {
    SerialCommControl port(SerialCommControl::OpenPurpose::Transfer, naming_);
    port.setCommPort(kPort);
    port.setPortOpen(true);
    const int other = openLikeAnotherProgram();
    if (other < 0) {
        // Without root the terminal's exclusive mode already refuses it.
        EXPECT_EQ(errno, EBUSY);
        return;
    }
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);
    port.setPortOpen(false);
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0) << "our lock outlived the close";
    ::close(other);
}

TEST_F(PortSharing, APortAnotherProgramHoldsByFlockIsBusy) {
    const int other = openLikeAnotherProgram();
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    for (Purpose purpose : {Purpose::Transfer, Purpose::Probe}) {
        SerialCommControl port(purpose, naming_);
        port.setCommPort(kPort);
        try {
            port.setPortOpen(true);
            ADD_FAILURE() << "opened a port another program holds";
        } catch (const CommError& error) {
            EXPECT_EQ(error.kind(), CommError::Kind::Busy);
            // The holder is this test program itself, which the system's table of locks names.
            EXPECT_EQ(error.fault().holder.by, PortHolder::By::Flock);
            EXPECT_EQ(error.fault().holder.process.pid, ::getpid());
        }
        EXPECT_FALSE(port.PortOpen());
    }
    ::close(other);
    SerialCommControl port(SerialCommControl::OpenPurpose::Transfer, naming_);
    port.setCommPort(kPort);
    EXPECT_NO_THROW(port.setPortOpen(true));
}

// A terminal program using the port without a lock loses nothing to a probe, and its line
// stays as it set it.
// A terminal in exclusive mode keeps root out as well: the device is asked, not the open.
TEST_F(PortSharing, APortHeldInExclusiveModeIsBusyForRootToo) {
    const int other = openLikeAnotherProgram();
    ASSERT_GE(other, 0);
    ASSERT_EQ(::ioctl(other, TIOCEXCL), 0);
    for (Purpose purpose : {Purpose::Transfer, Purpose::Probe}) {
        SerialCommControl port(purpose, naming_);
        port.setCommPort(kPort);
        try {
            port.setPortOpen(true);
            ADD_FAILURE() << "opened a port another program holds in exclusive mode";
        } catch (const CommError& error) {
            EXPECT_EQ(error.kind(), CommError::Kind::Busy);
            EXPECT_EQ(error.fault().holder.by, PortHolder::By::Exclusive);
        }
        EXPECT_FALSE(port.PortOpen());
    }
    ::ioctl(other, TIOCNXCL);
    ::close(other);
    SerialCommControl port(SerialCommControl::OpenPurpose::Transfer, naming_);
    port.setCommPort(kPort);
    EXPECT_NO_THROW(port.setPortOpen(true));
}

// The holder of the lock is named as the holder; a program that merely has the device open is
// named apart.
TEST_F(PortSharing, AProgramThatMerelyHasThePortOpenIsNamedApart) {
    const int other = openLikeAnotherProgram();
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    QProcess idle;
    idle.start(QStringLiteral("sh"),
               {QStringLiteral("-c"), QStringLiteral("exec sleep 30 < \"$0\""),
                radio_.devicePath()});
    ASSERT_TRUE(idle.waitForStarted());
    const qint64 idlePid = idle.processId();
    ASSERT_TRUE(waitUntil([&] {
        const QList<ProcessRef> users = processesUsing(radio_.devicePath());
        return std::any_of(users.begin(), users.end(),
                           [&](const ProcessRef& p) { return p.pid == idlePid; });
    }));
    SerialCommControl port(SerialCommControl::OpenPurpose::Transfer, naming_);
    port.setCommPort(kPort);
    try {
        port.setPortOpen(true);
        ADD_FAILURE() << "opened a port another program holds";
    } catch (const CommError& error) {
        const PortFault& fault = error.fault();
        EXPECT_EQ(fault.holder.process.pid, ::getpid());
        ASSERT_EQ(fault.alsoOpenIn.size(), 1);
        EXPECT_EQ(fault.alsoOpenIn[0].pid, idlePid);
        EXPECT_EQ(fault.alsoOpenIn[0].name, QStringLiteral("sleep"));
    }
    idle.kill();
    idle.waitForFinished();
    ::close(other);
}

TEST_F(PortSharing, AProbeLeavesWaitingBytesAndTheLineAsTheyWere) {
    const int other = openLikeAnotherProgram();
    ASSERT_GE(other, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(other, &before), 0);
    ::cfsetispeed(&before, B4800);
    ::cfsetospeed(&before, B4800);
    ASSERT_EQ(::tcsetattr(other, TCSANOW, &before), 0);
    radio_.sendToPc(QByteArray("waiting"));
    ASSERT_TRUE(radio_.waitUntilSent());

    SerialCommControl probe(Purpose::Probe, naming_);
    probe.setCommPort(kPort);
    probe.setPortOpen(true);
    EXPECT_TRUE(probe.PortOpen());
    probe.setPortOpen(false);
    EXPECT_FALSE(probe.PortOpen());

    termios after{};
    ASSERT_EQ(::tcgetattr(other, &after), 0);
    EXPECT_EQ(::cfgetospeed(&after), ::cfgetospeed(&before));
    EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    QByteArray read;
    ASSERT_TRUE(waitUntil([&] {
        char buffer[64];
        const ssize_t count = ::read(other, buffer, sizeof buffer);
        if (count > 0) {
            read.append(buffer, count);
        }
        return read.size() >= 7;
    }));
    EXPECT_EQ(read, QByteArray("waiting"));
    ::close(other);
}

TEST_F(PortSharing, ATransfersOpenStillEmptiesTheLineOfOldBytes) {
    radio_.sendToPc(QByteArray("old"));
    ASSERT_TRUE(radio_.waitUntilSent());
    SerialCommControl port(SerialCommControl::OpenPurpose::Transfer, naming_);
    port.setCommPort(kPort);
    port.setPortOpen(true);
    test::pumpFor(20);
    EXPECT_EQ(port.Input(), QByteArray());
}

TEST_F(PortSharing, AHangUpIsReportedWithItsOwnReason) {
    SerialCommControl port(SerialCommControl::OpenPurpose::Transfer, naming_);
    port.setCommPort(kPort);
    port.setSettings(QStringLiteral("19200,N,8,1"));
    PortFault lost;
    QObject::connect(&port, &CommControl::PortLost, [&](const PortFault& fault) { lost = fault; });
    port.setPortOpen(true);
    port.setRThreshold(1);
    radio_.hangUp();
    ASSERT_TRUE(waitUntil([&] { return lost.kind == PortFault::Kind::Lost; }));
    // Told from the device's state, never from a leftover errno.
    EXPECT_EQ(lost.loss, PortLoss::Removed);
    EXPECT_TRUE(lost.systemText.isEmpty()) << lost.systemText.toStdString();
}

TEST(CloseDeadline, IsTheQueuedBytesAtTheLineRatePlusAMargin) {
    const LineSettings line = parseLineSettings(QStringLiteral("19200,N,8,1"));
    EXPECT_EQ(closeDeadlineMs(0, line), kCloseMarginMs);
    EXPECT_EQ(closeDeadlineMs(1920, line), 1000 + kCloseMarginMs);  // 10 bits a byte
    EXPECT_EQ(closeDeadlineMs(1, line), 1 + kCloseMarginMs);
    const LineSettings slow = parseLineSettings(QStringLiteral("1200,E,8,2"));
    EXPECT_EQ(closeDeadlineMs(120, slow), 1200 + kCloseMarginMs);  // 12 bits a byte
}

TEST(CloseDeadline, AStuckLineIsGivenUpAtTheDeadline) {
    qint64 now = 0;
    int looks = 0;
    const bool drained =
        waitForOutput([&] { return ++looks, 5; }, 300, [&] { return now; }, [&] { now += 10; });
    EXPECT_FALSE(drained);
    EXPECT_EQ(now, 300);
    now = 0;
    int queued = 3;
    EXPECT_TRUE(waitForOutput([&] { return queued; }, 300, [&] { return now; }, [&] { --queued; }));
}

}  // namespace
}  // namespace tavrel
