// Why a port would not open and what to advise: told from who owns the device and who may
// open it, never advising the group root.

#include <gtest/gtest.h>

#include "PortDiagnosis.h"

namespace tavrel {
namespace {

// Builds port faults by hand and checks which advice adviceFor() draws from them, so no real
// adapter or special rights are needed. This helper describes a known device that its owner may
// use, and joined() adds group membership where a case needs it. A table covers refused
// permission, one test walks through the other kinds of fault, and the last asks deviceAccess()
// about real paths.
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

// The account and the running process are told apart because a session keeps the groups it began
// with: true and false together mean that the user has joined but must log in again. The access is
// taken by value, so the caller's copy stays as it was.
DeviceAccess joined(DeviceAccess access, bool account, bool process) {
    access.userInGroup = account;
    access.processInGroup = process;
    return access;
}

struct AdviceCase {
    const char* name;
    DeviceAccess access;
    bool udevRuleInstalled;
    PortAdvice advice;
};

class PermissionAdvice : public ::testing::TestWithParam<AdviceCase> {};

// Advice true on this machine: the group where it helps, a new login where the account has
// joined it since this session began, the udev rule only where it is missing, plugging the
// cable in again where it is installed.
TEST_P(PermissionAdvice, FollowsWhoMayOpenTheDeviceAndWhatIsInstalled) {
    const AdviceCase& c = GetParam();
    PortFault fault;
    fault.kind = PortFault::Kind::NoPermission;
    fault.device = QStringLiteral("/dev/ttyUSB0");
    fault.access = c.access;
    fault.udevRuleInstalled = c.udevRuleInstalled;
#ifdef Q_OS_LINUX
    // The advice column of the table counts only on Linux; elsewhere each case must end in asking
    // the administrator.
    EXPECT_EQ(adviceFor(fault), c.advice);
#else
    EXPECT_EQ(adviceFor(fault), PortAdvice::AskAdministrator);
#endif
}

// Neighbouring cases differ in little, to show what decides. Group dialout leads to joining it
// only if the group may use the device; otherwise membership would not help and the udev rule is
// advised. With group root the rule is advised even though the group has access.
INSTANTIATE_TEST_SUITE_P(
    Devices, PermissionAdvice,
    ::testing::Values(
        AdviceCase{"GroupDevice", access("root", "dialout", true), false, PortAdvice::JoinGroup},
        AdviceCase{"JoinedSinceTheSessionBegan",
                   joined(access("root", "dialout", true), true, false), false,
                   PortAdvice::LogInAgain},
        AdviceCase{"OwnerOnlyWithoutTheRule", access("root", "root", false), false,
                   PortAdvice::InstallUdevRule},
        AdviceCase{"OwnerOnlyWithTheRule", access("root", "root", false), true,
                   PortAdvice::ReplugCable},
        AdviceCase{"OwnerOnlyInAGroup", access("root", "dialout", false), false,
                   PortAdvice::InstallUdevRule},
        AdviceCase{"GroupRootIsNeverAdvised", access("root", "root", true), false,
                   PortAdvice::InstallUdevRule},
        AdviceCase{"NothingKnown", DeviceAccess{}, false, PortAdvice::AskAdministrator}),
    [](const ::testing::TestParamInfo<AdviceCase>& param) {
        // The test framework accepts only letters, digits and underscores here, and each name must
        // be unique.
        return std::string(param.param.name);
    });

TEST(PortAdviceTest, OtherKindsHaveTheirOwnAdvice) {
    PortFault fault;
    fault.kind = PortFault::Kind::Absent;
    EXPECT_EQ(adviceFor(fault), PortAdvice::CheckAdapter);
    fault.kind = PortFault::Kind::Busy;
    EXPECT_EQ(adviceFor(fault), PortAdvice::CloseHolder);
    // The kind is still Busy; the holder found through a lock file turns the advice from closing a
    // program into removing the lock.
    fault.holder = {PortHolder::By::LockFile, {4242, {}}, QStringLiteral("/run/lock/LCK..x"), true};
    EXPECT_EQ(adviceFor(fault), PortAdvice::RemoveStaleLock);
    // Clears the holder, so that it cannot influence the next kind.
    fault = {};
    fault.kind = PortFault::Kind::Lost;
    EXPECT_EQ(adviceFor(fault), PortAdvice::ReconnectCable);
    // Another program that has the device open outweighs the advice to reconnect the cable.
    fault.alsoOpenIn = {{99, QStringLiteral("screen")}};
    EXPECT_EQ(adviceFor(fault), PortAdvice::CloseHolder);
    fault = {};
    fault.kind = PortFault::Kind::Setup;
    EXPECT_EQ(adviceFor(fault), PortAdvice::None);
}

TEST(PortAdviceTest, AnAbsentNodeTellsNoOwner) {
    EXPECT_FALSE(deviceAccess(QStringLiteral("/dev/tavrel-no-such-device")).known);
    EXPECT_EQ(deviceGroupName(QStringLiteral("/dev/tavrel-no-such-device")), QString());
#ifdef Q_OS_UNIX
    // A node found on Unix systems, owned by root and open to all, so a successful lookup can be
    // checked without an adapter.
    const DeviceAccess null = deviceAccess(QStringLiteral("/dev/null"));
    EXPECT_TRUE(null.known);
    EXPECT_EQ(null.owner, QStringLiteral("root"));
    EXPECT_TRUE(null.othersMayUse);
#endif
}

}  // namespace
}  // namespace tavrel
