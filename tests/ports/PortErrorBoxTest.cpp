// The transfer window's box for a port the technician may not open: it says who may open the
// device and what to do, joining a group only where that helps and never the group root,
// logging in again where the account joined it after the session began, and plugging the
// cable in again where the udev rule is installed.

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>

#include "FormProcess.h"
#include "FsIdentity.h"
#include "MessageBox.h"
#include "PortDiagnosis.h"
#include "PortFaultText.h"
#include "PortMapping.h"
#include "ProcessIdentity.h"
#include "TransferGlobals.h"
#include "VirtualRadio.h"

namespace tavrel::test {
namespace {

constexpr int kPort = 8;

// Who opens the port.
enum class Opener {
    Nobody,        // a user in no group of the device
    JoinedLately,  // a user whose account has the device's group, which this session lacks
};

struct BoxCase {
    const char* name;
    const char* group;  // the device's group
    mode_t mode;
    const char* advice;     // in the box
    const char* notAdvice;  // never in the box
    Opener opener = Opener::Nobody;
    bool ruleInstalled = false;  // the package's udev rule is in place
    bool sudo = true;            // the machine has sudo on PATH
};

/**
 * PATH for the while it lives: a folder with an executable sudo in it, or without, so that the
 * advice never depends on what this machine has installed.
 */
class SearchPath {
public:
    explicit SearchPath(bool withSudo) : saved_(qgetenv("PATH")) {
        if (withSudo) {
            QFile sudo(folder_.filePath(QStringLiteral("sudo")));
            if (sudo.open(QIODevice::WriteOnly)) {
                sudo.write("#!/bin/sh\nexit 1\n");
                sudo.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                    QFile::ReadOther | QFile::ExeOther);
            }
        }
        // Looked up by a program that may run as another user.
        QFile::setPermissions(folder_.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ReadOther |
                                                  QFile::ExeOther);
        qputenv("PATH", QFile::encodeName(folder_.path()));
    }
    ~SearchPath() { qputenv("PATH", saved_); }
    SearchPath(const SearchPath&) = delete;
    SearchPath& operator=(const SearchPath&) = delete;

private:
    QByteArray saved_;
    QTemporaryDir folder_;
};

// The advice's own words, as the box shows them.
constexpr char kJoin[] = "sudo usermod -aG";
constexpr char kLogInAgain[] = "本次登录早于加入该组";
constexpr char kInstall[] = "请安装该软件包";
constexpr char kReplug[] = "已安装，在插入编程线时生效";

class PortErrorBox : public ::testing::TestWithParam<BoxCase> {
protected:
    void SetUp() override {
        savedPort_ = ComPortNumber;
        savedReadMode_ = ReadMode;
        savedTransferOk_ = TransferOk;
        if (::geteuid() != 0) {
            GTEST_SKIP() << "needs root to give the device an owner and a mode";
        }
        WindowPortNaming.deviceOf = [this](int n) {
            return n == kPort ? radio_.devicePath() : QString();
        };
    }
    void TearDown() override {
        WindowPortNaming = PortNaming{};
        ComPortNumber = savedPort_;
        ReadMode = savedReadMode_;
        TransferOk = savedTransferOk_;
    }

    VirtualRadio radio_;

private:
    std::int16_t savedPort_ = 1;
    bool savedReadMode_ = false;
    bool savedTransferOk_ = false;
};

TEST_P(PortErrorBox, AdvisesWhatHelps) {
    const BoxCase& c = GetParam();
    const group* owner = ::getgrnam(c.group);
    if (owner == nullptr) {
        GTEST_SKIP() << "no group " << c.group << " here";
    }
    const gid_t deviceGroup = owner->gr_gid;
    // A user whose account's own group is the device's: the account has it, and a session
    // started with only nogroup does not.
    const passwd* joined = nullptr;
    if (c.opener == Opener::JoinedLately) {
        joined = ::getpwnam(c.group);
        if (joined == nullptr || joined->pw_gid != deviceGroup || joined->pw_uid == 0) {
            GTEST_SKIP() << "no user whose own group is " << c.group;
        }
    }
    QTemporaryDir ruleDir;
    ASSERT_TRUE(ruleDir.isValid());
    const QString rule = ruleDir.filePath(QStringLiteral("70-tavrel-cables.rules"));
    if (c.ruleInstalled) {
        QFile file(rule);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    WindowPortNaming.udevRulePath = rule;
    const QByteArray terminal = QFile::encodeName(radio_.terminalPath());
    ASSERT_EQ(::chown(terminal.constData(), 0, deviceGroup), 0);
    ASSERT_EQ(::chmod(terminal.constData(), c.mode), 0);

    const SearchPath path(c.sudo);
    QString details;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr && box->isVisible() && details.isEmpty()) {
            details = plainBoxText(box->informativeText());
            box->button(QMessageBox::Ok)->click();
        }
    });
    poll.start(5);

    ComPortNumber = kPort;
    ReadMode = true;
    {
        std::optional<FsIdentity> nobody;
        std::optional<ProcessIdentity> latecomer;
        if (joined != nullptr) {
            latecomer.emplace(joined->pw_uid, 65534);
            ASSERT_TRUE(latecomer->ok());
        } else {
            nobody.emplace(65534, 65534);  // not a member of any group of the device
        }
        FormProcess window;
        window.exec();
    }
    EXPECT_FALSE(TransferOk);
    EXPECT_TRUE(details.contains(QString::fromUtf8(c.advice))) << details.toStdString();
    EXPECT_FALSE(details.contains(QString::fromUtf8(c.notAdvice))) << details.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Devices, PortErrorBox,
    ::testing::Values(
        BoxCase{"GroupDevice", "dialout", 0660, "sudo usermod -aG dialout $USER", kUdevRulePath},
        // As root, for the user this program runs as (root here, whose files the test gives).
        BoxCase{"GroupDeviceWithoutSudo", "dialout", 0660,
                "以 root 身份运行 \"usermod -aG dialout root\"", "sudo", Opener::Nobody, false,
                false},
        BoxCase{"OwnerOnlyDevice", "root", 0600, kInstall, "usermod"},
        BoxCase{"GroupRoot", "root", 0660, kInstall, "usermod"},
        BoxCase{"JoinedAfterLogIn", "daemon", 0660, kLogInAgain, kJoin, Opener::JoinedLately},
        BoxCase{"RuleInstalledOwnerOnly", "root", 0600, kReplug, kInstall, Opener::Nobody, true},
        BoxCase{"RuleInstalledGroupRoot", "root", 0660, kReplug, kInstall, Opener::Nobody, true}),
    [](const ::testing::TestParamInfo<BoxCase>& param) { return std::string(param.param.name); });

// Where the box's label breaks its lines: the offset in its text of each line after the first.
QList<int> lineBreaks(const QLabel& label) {
    QList<int> breaks;
    const auto* document = label.findChild<QTextDocument*>();
    if (document == nullptr) {
        ADD_FAILURE() << "the label lays out no document";
        return breaks;
    }
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            breaks << block.position() + layout->lineAt(i).textStart();
        }
    }
    breaks.removeFirst();
    return breaks;
}

// A cable named by its stable name, long enough that the box must wrap the lines it stands in.
TEST(PortErrorBoxPath, NeverBreaksInsideTheDevicePath) {
    const QString device = QStringLiteral(
        "/dev/serial/by-id/usb-Prolific_Technology_Inc._USB-Serial_Controller_D-if00-port0");
    const std::int16_t savedPort = ComPortNumber;
    const bool savedReadMode = ReadMode;
    WindowPortNaming.deviceOf = [&](int n) { return n == kPort ? device : QString(); };

    QString shown;  // the label's text as laid out
    QList<int> breaks;
    QString copied;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible() || !shown.isEmpty()) {
            return;
        }
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        if (label != nullptr && label->findChild<QTextDocument*>() != nullptr) {
            shown = label->findChild<QTextDocument*>()->toPlainText();
            breaks = lineBreaks(*label);
        }
        QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
        copied = QGuiApplication::clipboard()->text();
        box->button(QMessageBox::Ok)->click();
    });
    poll.start(5);

    ComPortNumber = kPort;
    ReadMode = true;
    {
        FormProcess window;
        window.exec();
    }
    WindowPortNaming = PortNaming{};
    ComPortNumber = savedPort;
    ReadMode = savedReadMode;

    // Where each character of what the technician reads stands in the laid-out text.
    QString plain;
    QList<int> origin;
    for (int i = 0; i < shown.size(); ++i) {
        if (!plainBoxText(shown.at(i)).isEmpty()) {
            plain += shown.at(i);
            origin << i;
        }
    }
    ASSERT_EQ(plain.count(device), 2) << plain.toStdString();  // the port line and the reason
    ASSERT_FALSE(breaks.isEmpty()) << "the box did not wrap: the case shows nothing";
    for (qsizetype at = plain.indexOf(device); at >= 0; at = plain.indexOf(device, at + 1)) {
        const int first = origin.at(at);
        const int last = origin.at(at + device.size() - 1);
        for (const int lineStart : breaks) {
            EXPECT_FALSE(lineStart > first && lineStart <= last)
                << "a line starts at " << lineStart << " inside the path at " << first << ": "
                << plain.toStdString();
        }
    }
    // Copied, the path is the path: a terminal would not find it with anything in between.
    EXPECT_TRUE(copied.contains(device)) << copied.toStdString();
}

// A dead program's lock file: its removal is offered with sudo where there is sudo, else as
// root.
TEST(PortErrorBoxAdvice, RemovingAStaleLockIsOfferedAsWorksOnTheMachine) {
    PortFault fault;
    fault.kind = PortFault::Kind::Busy;
    fault.device = QStringLiteral("/dev/ttyUSB0");
    fault.holder = {PortHolder::By::LockFile, {4242, {}}, QStringLiteral("/run/lock/LCK..ttyUSB0"),
                    true};
    fault.advice = adviceFor(fault);
    EXPECT_EQ(windowFaultAdvice(fault),
              QStringLiteral("请运行以下命令删除该锁文件，然后重试：\nsudo rm /run/lock/LCK..ttyUSB0"));
    fault.sudoMissing = true;
    EXPECT_EQ(windowFaultAdvice(fault),
              QStringLiteral(
                  "请以 root 身份运行以下命令删除该锁文件，然后重试：\nrm /run/lock/LCK..ttyUSB0"));
}

}  // namespace
}  // namespace tavrel::test
