// Which message a port fault calls for, told once below the window and the command-line tool.

#include <gtest/gtest.h>

#include "PortFaultCase.h"

namespace tavrel {
namespace {

using By = PortHolder::By;

// The builders from here on fill in only the fields their kind of fault needs; the rest keep
// PortFault's defaults, so a row shows which fields decide the case.
PortFault absent(bool nodeExists) {
    PortFault fault;
    fault.kind = PortFault::Kind::Absent;
    fault.nodeExists = nodeExists;
    return fault;
}

// The holder's process is left unset, so the rows that use this choose their case from `by` and
// `stale` alone.
PortFault busy(By by, bool stale = false) {
    PortFault fault;
    fault.kind = PortFault::Kind::Busy;
    fault.holder.by = by;
    fault.holder.stale = stale;
    return fault;
}

PortFault refused(bool known, const char* group, bool groupMayUse, bool othersMayUse = false) {
    PortFault fault;
    fault.kind = PortFault::Kind::NoPermission;
    fault.access.known = known;
    fault.access.group = QLatin1String(group);
    // Fixed for every row: the table varies only what is known, the group, and the rights of the
    // group and of others.
    fault.access.ownerMayUse = true;
    fault.access.groupMayUse = groupMayUse;
    fault.access.othersMayUse = othersMayUse;
    return fault;
}

PortFault lost(PortLoss loss) {
    PortFault fault;
    fault.kind = PortFault::Kind::Lost;
    fault.loss = loss;
    return fault;
}

PortFault ofKind(PortFault::Kind kind) {
    PortFault fault;
    fault.kind = kind;
    return fault;
}

struct CaseRow {
    const char* name;
    PortFault fault;
    PortFaultCase expected;
};

// Order does not matter, but each name becomes part of a test name, so it must be unique and hold
// only letters, digits and underscores. Neighbouring rows often differ in one input: root with
// group rights gives RefusedGroupRoot, while root without them but with rights for others gives
// RefusedGroup. A loss of None, like the kinds Setup and None, ends in SystemText.
const CaseRow kRows[] = {
    {"NoSuchDevice", absent(false), PortFaultCase::Absent},
    {"NodeWithoutHardware", absent(true), PortFaultCase::NoHardware},
    {"LiveLockFile", busy(By::LockFile), PortFaultCase::BusyByLockFile},
    {"StaleLockFile", busy(By::LockFile, true), PortFaultCase::BusyByStaleLock},
    {"Flock", busy(By::Flock), PortFaultCase::BusyByFlock},
    {"Exclusive", busy(By::Exclusive), PortFaultCase::BusyExclusive},
    {"BusyUntold", busy(By::Unknown), PortFaultCase::BusyUnknown},
    {"BusyByNobodyNamed", busy(By::Nobody), PortFaultCase::BusyUnknown},
    {"AccessUnknown", refused(false, "", false), PortFaultCase::RefusedUnknown},
    {"NoGroupName", refused(true, "", true), PortFaultCase::RefusedUnknown},
    {"OwnerOnly", refused(true, "dialout", false), PortFaultCase::RefusedOwnerOnly},
    {"GroupRoot0660", refused(true, "root", true), PortFaultCase::RefusedGroupRoot},
    {"Group", refused(true, "dialout", true), PortFaultCase::RefusedGroup},
    {"OpenToOthers", refused(true, "root", false, true), PortFaultCase::RefusedGroup},
    {"Removed", lost(PortLoss::Removed), PortFaultCase::LostRemoved},
    {"HungUp", lost(PortLoss::HungUp), PortFaultCase::LostHungUp},
    {"DeviceError", lost(PortLoss::DeviceError), PortFaultCase::LostDeviceError},
    {"Stopped", lost(PortLoss::Stopped), PortFaultCase::LostStopped},
    {"LostUntold", lost(PortLoss::None), PortFaultCase::SystemText},
    {"Setup", ofKind(PortFault::Kind::Setup), PortFaultCase::SystemText},
    {"None", ofKind(PortFault::Kind::None), PortFaultCase::SystemText},
};

class PortFaultCaseTest : public ::testing::TestWithParam<CaseRow> {};

TEST_P(PortFaultCaseTest, IsToldFromTheFaultAlone) {
    EXPECT_EQ(caseOf(GetParam().fault), GetParam().expected);
}

// Without this generator gtest would number the rows, and a failure would not say which fault it
// was.
INSTANTIATE_TEST_SUITE_P(Faults, PortFaultCaseTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<CaseRow>& param) {
                             return std::string(param.param.name);
                         });

TEST(ProcessesToClose, AreTheHolderOfABusyPortElseTheOthersWithItOpen) {
    const ProcessRef minicom{4242, QStringLiteral("minicom")};
    const ProcessRef screen{99, QStringLiteral("screen")};

    // A named holder wins: screen also has the port open, yet only minicom is returned.
    PortFault held = busy(By::LockFile);
    held.holder.process = minicom;
    held.alsoOpenIn = {screen};
    EXPECT_EQ(processesToClose(held), QList<ProcessRef>{minicom});

    // Busy without a named process gives an empty list, so nobody is told to close a program that
    // may not be the one in the way.
    PortFault unnamed = busy(By::Unknown);
    unnamed.alsoOpenIn = {screen};
    EXPECT_TRUE(processesToClose(unnamed).isEmpty()) << "an unnamed holder is not the others";

    // A lost port has no holder to look for, so all the others are returned, in the order they
    // were listed.
    PortFault shared = lost(PortLoss::Stopped);
    shared.alsoOpenIn = {screen, minicom};
    // The parentheses keep the comma between the braces from splitting the macro's arguments.
    EXPECT_EQ(processesToClose(shared), (QList<ProcessRef>{screen, minicom}));
}

}  // namespace
}  // namespace tavrel
