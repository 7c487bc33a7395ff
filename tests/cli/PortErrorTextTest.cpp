// The message a technician acts on when a port would not open: which port, why, and what to do.

#include <gtest/gtest.h>

#include "PortDiagnosis.h"
#include "PortErrorText.h"

namespace tavrel::cli {
namespace {

TEST(PortErrorTextTest, PermissionNamesTheGroupAndHowToJoinIt) {
    const QString device = QStringLiteral("/dev/ttyUSB0");
    DeviceAccess access;
    access.known = true;
    access.owner = QStringLiteral("root");
    access.group = QStringLiteral("dialout");
    access.ownerMayUse = true;
    access.groupMayUse = true;
    const CommError error(CommError::Kind::Permission, device,
                          permissionReason(device, QStringLiteral("Permission denied"), access),
                          access);
    const QString text = describePortError(error, QStringLiteral("COM33 (/dev/ttyUSB0)"));
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("cannot open COM33 (/dev/ttyUSB0): Permission "
                                       "denied (/dev/ttyUSB0 belongs to group dialout)")))
        << text.toStdString();
#ifdef Q_OS_LINUX
    EXPECT_TRUE(text.contains(QStringLiteral("sudo usermod -aG dialout $USER")));
    EXPECT_TRUE(text.contains(QStringLiteral("log out and log in again")));
#endif
}

TEST(PortErrorTextTest, EachKindNamesTheDeviceAndTheSystemsReason) {
    const struct {
        CommError::Kind kind;
        const char* reason;
        const char* advice;
    } cases[] = {
        {CommError::Kind::NotFound, "No such file or directory", "plugged in"},
        {CommError::Kind::Busy, "in use by another program (Device or resource busy)",
         "Another program holds the port"},
        {CommError::Kind::Io, "not a serial port (Inappropriate ioctl for device)", nullptr},
        {CommError::Kind::Permission, "Permission denied", "Ask the administrator"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const CommError error(c.kind, QStringLiteral("/dev/ttyS4"), QLatin1String(c.reason));
        const QString text = describePortError(error, QStringLiteral("COM5"));
        EXPECT_TRUE(text.startsWith(QStringLiteral("cannot open COM5 (/dev/ttyS4): ") +
                                    QLatin1String(c.reason)))
            << text.toStdString();
        if (c.advice != nullptr) {
            EXPECT_TRUE(text.contains(QLatin1String(c.advice))) << text.toStdString();
        }
    }
}

TEST(PortErrorTextTest, AnOwnerOnlyDeviceNamesTheUdevRuleInsteadOfAGroup) {
    DeviceAccess access;
    access.known = true;
    access.owner = QStringLiteral("root");
    access.group = QStringLiteral("root");
    access.ownerMayUse = true;
    const CommError error(CommError::Kind::Permission, QStringLiteral("/dev/ttyUSB0"),
                          QStringLiteral("Permission denied"), access);
    const QString text = describePortError(error, QStringLiteral("COM33 (/dev/ttyUSB0)"));
#ifdef Q_OS_LINUX
    EXPECT_TRUE(text.contains(QStringLiteral("Only its owner root may open it")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String(kUdevRulePath))) << text.toStdString();
#endif
    EXPECT_FALSE(text.contains(QStringLiteral("usermod"))) << text.toStdString();
}

}  // namespace
}  // namespace tavrel::cli
