// The port dialog tries 99 numbers, nearly all without a device. Such a number must fail at
// once and leave nothing behind: Qt takes a lock file for a device before it opens it, which
// for an absent one is a file written and removed for nothing (and most of the probe's time).
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "CommError.h"
#include "PortMapping.h"
#include "SerialCommControl.h"

namespace tavrel {
namespace {

constexpr int kPort = 42;

/** Names created in the directories where a serial lock file can go, while it lives. */
class CreationWatch {
public:
    CreationWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        for (const QString& dir : {QStringLiteral("/var/lock"), QStringLiteral("/run/lock"),
                                   QStringLiteral("/etc/locks"), QStringLiteral("/var/spool/locks"),
                                   QStringLiteral("/var/spool/uucp"), QDir::tempPath()}) {
            if (fd_ >= 0 && QFileInfo(dir).isDir()) {
                watched_ +=
                    ::inotify_add_watch(fd_, QFile::encodeName(dir).constData(), IN_CREATE) >= 0
                        ? 1
                        : 0;
            }
        }
    }
    ~CreationWatch() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    CreationWatch(const CreationWatch&) = delete;
    CreationWatch& operator=(const CreationWatch&) = delete;

    int watched() const { return watched_; }
    std::vector<std::string> created() {
        std::vector<std::string> names;
        alignas(inotify_event) char buffer[8192];
        for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0) {
                    names.emplace_back(event->name);
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return names;
    }

private:
    int fd_;
    int watched_ = 0;
};

TEST(AbsentPortTest, APortWithoutDeviceFailsAsNotFoundAndWritesNoLockFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString device = dir.filePath(QStringLiteral("ttyTAVRELabsent"));
    PortNaming naming;
    naming.deviceOf = [device](int n) { return n == kPort ? device : QString(); };

    CreationWatch watch;
    ASSERT_GT(watch.watched(), 0);
    SerialCommControl port(SerialCommControl::OpenPurpose::Transfer, naming);
    port.setCommPort(kPort);
    try {
        port.setPortOpen(true);
        ADD_FAILURE() << "an absent device opened";
    } catch (const CommError& error) {
        EXPECT_EQ(error.kind(), CommError::Kind::NotFound);
        EXPECT_EQ(error.device(), device);
    }
    EXPECT_FALSE(port.PortOpen());

    for (const std::string& name : watch.created()) {
        EXPECT_EQ(name.find("ttyTAVRELabsent"), std::string::npos) << "created " << name;
    }
}

}  // namespace
}  // namespace tavrel
