// The transfer window's box for a port the technician may not open: it says who may open the
// device and what to do, joining a group only where that helps and never the group root.

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <cstdint>

#include "FormProcess.h"
#include "FsIdentity.h"
#include "PortDiagnosis.h"
#include "PortMapping.h"
#include "TransferGlobals.h"
#include "VirtualRadio.h"

namespace tavrel::test {
namespace {

constexpr int kPort = 8;

struct BoxCase {
    const char* name;
    const char* group;  // the device's group
    mode_t mode;
    const char* advice;     // in the box
    const char* notAdvice;  // never in the box
};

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
    const QByteArray terminal = QFile::encodeName(radio_.terminalPath());
    ASSERT_EQ(::chown(terminal.constData(), 0, owner->gr_gid), 0);
    ASSERT_EQ(::chmod(terminal.constData(), c.mode), 0);

    QString details;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr && box->isVisible() && details.isEmpty()) {
            details = box->informativeText();
            box->button(QMessageBox::Ok)->click();
        }
    });
    poll.start(5);

    ComPortNumber = kPort;
    ReadMode = true;
    {
        const FsIdentity nobody(65534, 65534);  // not a member of any group of the device
        FormProcess window;
        window.exec();
    }
    EXPECT_FALSE(TransferOk);
    EXPECT_TRUE(details.contains(QLatin1String(c.advice))) << details.toStdString();
    EXPECT_FALSE(details.contains(QLatin1String(c.notAdvice))) << details.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Devices, PortErrorBox,
    ::testing::Values(BoxCase{"GroupDevice", "dialout", 0660, "sudo usermod -aG dialout $USER",
                              kUdevRulePath},
                      BoxCase{"OwnerOnlyDevice", "root", 0600, kUdevRulePath, "usermod"},
                      BoxCase{"GroupRoot", "root", 0660, kUdevRulePath, "usermod"}),
    [](const ::testing::TestParamInfo<BoxCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace tavrel::test
