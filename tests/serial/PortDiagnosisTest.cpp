// Why a port would not open and what to advise: told from who owns the device and who may
// open it, never advising the group root.

#include <gtest/gtest.h>

#include "PortDiagnosis.h"

namespace tavrel {
namespace {

DeviceAccess access(const char* owner, const char* group, bool groupMayUse, bool others = false) {
    DeviceAccess result;
    result.known = true;
    result.owner = QLatin1String(owner);
    result.group = QLatin1String(group);
    result.ownerMayUse = true;
    result.groupMayUse = groupMayUse;
    result.othersMayUse = others;
    return result;
}

struct AdviceCase {
    const char* name;
    DeviceAccess access;
    PortAdvice advice;
    const char* reason;  // what the reason adds to the system's text
};

class PermissionAdvice : public ::testing::TestWithParam<AdviceCase> {};

TEST_P(PermissionAdvice, FollowsWhoMayOpenTheDevice) {
    const AdviceCase& c = GetParam();
    const QString device = QStringLiteral("/dev/ttyUSB0");
    const QString reason = permissionReason(device, QStringLiteral("Permission denied"), c.access);
    EXPECT_EQ(reason, QStringLiteral("Permission denied") + QLatin1String(c.reason));
    const CommError error(CommError::Kind::Permission, device, reason, c.access);
#ifdef Q_OS_LINUX
    EXPECT_EQ(adviceFor(error), c.advice);
#else
    EXPECT_EQ(adviceFor(error), PortAdvice::AskAdministrator);
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Devices, PermissionAdvice,
    ::testing::Values(AdviceCase{"GroupDevice", access("root", "dialout", true),
                                 PortAdvice::JoinGroup, " (/dev/ttyUSB0 belongs to group dialout)"},
                      AdviceCase{"OwnerOnlyDevice", access("root", "root", false),
                                 PortAdvice::UdevRule,
                                 " (only its owner root may open /dev/ttyUSB0)"},
                      AdviceCase{"OwnerOnlyInAGroup", access("root", "dialout", false),
                                 PortAdvice::UdevRule,
                                 " (only its owner root may open /dev/ttyUSB0)"},
                      AdviceCase{"GroupRootIsNeverAdvised", access("root", "root", true),
                                 PortAdvice::UdevRule, " (/dev/ttyUSB0 belongs to group root)"},
                      AdviceCase{"NothingKnown", DeviceAccess{}, PortAdvice::AskAdministrator, ""}),
    [](const ::testing::TestParamInfo<AdviceCase>& param) {
        return std::string(param.param.name);
    });

TEST(PortAdviceTest, OtherKindsHaveTheirOwnAdvice) {
    const QString device = QStringLiteral("/dev/ttyS4");
    EXPECT_EQ(adviceFor(CommError(CommError::Kind::NotFound, device, QString())),
              PortAdvice::CheckAdapter);
    EXPECT_EQ(adviceFor(CommError(CommError::Kind::Busy, device, QString())),
              PortAdvice::CloseOtherProgram);
    EXPECT_EQ(adviceFor(CommError(CommError::Kind::Io, device, QString())), PortAdvice::None);
}

TEST(PortAdviceTest, AnAbsentNodeTellsNoOwner) {
    EXPECT_FALSE(deviceAccess(QStringLiteral("/dev/tavrel-no-such-device")).known);
    EXPECT_EQ(deviceGroupName(QStringLiteral("/dev/tavrel-no-such-device")), QString());
#ifdef Q_OS_UNIX
    const DeviceAccess null = deviceAccess(QStringLiteral("/dev/null"));
    EXPECT_TRUE(null.known);
    EXPECT_EQ(null.owner, QStringLiteral("root"));
    EXPECT_TRUE(null.othersMayUse);
#endif
}

}  // namespace
}  // namespace tavrel
