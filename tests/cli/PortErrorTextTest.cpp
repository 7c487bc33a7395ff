// The message a technician acts on when a port would not open: which port, why, and what to do,
// worded from the values the serial layer found.

#include <gtest/gtest.h>

#include "PortDiagnosis.h"
#include "PortErrorText.h"

namespace tavrel::bench {
namespace {

// userInGroup is left as PortFault sets it; joinedLate builds on this and turns it on.
PortFault refused(const char* group, bool groupMayUse) {
    PortFault fault;
    fault.kind = PortFault::Kind::NoPermission;
    fault.device = QStringLiteral("/dev/ttyUSB0");
    fault.access.known = true;
    fault.access.owner = QStringLiteral("root");
    fault.access.group = QLatin1String(group);
    fault.access.ownerMayUse = true;
    fault.access.groupMayUse = groupMayUse;
    // adviceFor takes the fault itself, so it comes after the fields are filled. The same order
    // holds in the other helpers.
    fault.advice = adviceFor(fault);
    return fault;
}

// One fault and what its text must and must not hold. The reason is compared up to the end of its
// line, the advice may stand anywhere in the text, and a null notAdvice forbids nothing.
struct TextCase {
    const char* name;
    PortFault fault;
    const char* reason;     // the text after "cannot open COM33 (/dev/ttyUSB0): "
    const char* advice;     // in the text
    const char* notAdvice;  // never in the text
};

// Without a second argument no further process has the port open, and the reason ends with the
// holder.
PortFault busy(PortHolder holder, QList<ProcessRef> also = {}) {
    PortFault fault;
    fault.kind = PortFault::Kind::Busy;
    fault.device = QStringLiteral("/dev/ttyUSB0");
    fault.holder = std::move(holder);
    fault.alsoOpenIn = std::move(also);
    fault.advice = adviceFor(fault);
    return fault;
}

// The group may use the device and the user is in it, yet the open was refused: a membership that
// the running session does not have yet.
PortFault joinedLate() {
    PortFault fault = refused("dialout", true);
    fault.access.userInGroup = true;
    // refused already chose an advice for a user outside the group, so it has to be chosen again
    // after the change.
    fault.advice = adviceFor(fault);
    return fault;
}

// No sudo on the machine: the administrator's command as root, for the user named.
PortFault withoutSudo(PortFault fault) {
    // The advice is not chosen again: the same step is only worded differently. "sudo usermod -aG
    // dialout $USER" becomes "usermod -aG dialout mei", with the user named because root runs the
    // command.
    fault.sudoMissing = true;
    fault.userName = QStringLiteral("mei");
    return fault;
}

PortFault absent() {
    PortFault fault;
    fault.kind = PortFault::Kind::Absent;
    fault.device = QStringLiteral("/dev/ttyUSB0");
    fault.advice = adviceFor(fault);
    return fault;
}

// Neighbouring rows differ in a single fact, and notAdvice often holds what the other row would
// say. With group dialout the user is told to join it; with group root the same rights lead to the
// udev rule instead. A live lock holder is to be closed and its file left alone, while a stale
// lock is to be removed and there is nothing to close. In the rows without sudo the line break and
// the indent before the command belong to the match, and the word sudo may not appear at all.
const TextCase kCases[] = {
    {"Absent", absent(), "no such device", "plugged in", nullptr},
    {"GroupDevice", refused("dialout", true),
     "permission denied (/dev/ttyUSB0 belongs to group dialout)",
     "sudo usermod -aG dialout $USER", kUdevRulePath},
    {"JoinedLate", joinedLate(), "permission denied (/dev/ttyUSB0 belongs to group dialout)",
     "log out and log in again", "usermod"},
    {"OwnerOnly", refused("root", false),
     "permission denied (only its owner root may open /dev/ttyUSB0)", kUdevRulePath, "usermod"},
    {"GroupRootIsNotOnlyItsOwner", refused("root", true),
     "permission denied (only root and the members of group root may open /dev/ttyUSB0)",
     kUdevRulePath, "only its owner"},
    {"LockFile",
     busy({PortHolder::By::LockFile, {4242, QStringLiteral("minicom")},
           QStringLiteral("/run/lock/LCK..ttyUSB0"), false},
          {{99, QStringLiteral("screen")}}),
     "in use by process 4242 (minicom), which holds the lock file /run/lock/LCK..ttyUSB0; also "
     "open in process 99 (screen)",
     "Close process 4242 (minicom)", "sudo rm"},
    {"StaleLock",
     busy({PortHolder::By::LockFile, {4242, {}}, QStringLiteral("/run/lock/LCK..ttyUSB0"), true}),
     "the lock file /run/lock/LCK..ttyUSB0 of process 4242, which has ended, cannot be removed "
     "by this user",
     "sudo rm /run/lock/LCK..ttyUSB0", "Close"},
    {"GroupDeviceWithoutSudo", withoutSudo(refused("dialout", true)),
     "permission denied (/dev/ttyUSB0 belongs to group dialout)",
     "As root, join the group with\n    usermod -aG dialout mei\n", "sudo"},
    {"StaleLockWithoutSudo",
     withoutSudo(busy(
         {PortHolder::By::LockFile, {4242, {}}, QStringLiteral("/run/lock/LCK..ttyUSB0"), true})),
     "the lock file /run/lock/LCK..ttyUSB0 of process 4242, which has ended, cannot be removed "
     "by this user",
     "As root, remove the lock file with\n    rm /run/lock/LCK..ttyUSB0\n", "sudo"},
    {"Exclusive", busy({PortHolder::By::Exclusive, {7, QStringLiteral("socat")}, {}, false}),
     "in use by process 7 (socat), which holds the device in exclusive mode", "Close process 7",
     nullptr},
};

// Holds no state; it only gives the cases a suite to run in.
class PortErrorTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(PortErrorTextTest, NamesThePortWhyAndWhatToDo) {
    const TextCase& c = GetParam();
    const CommError error(CommError::Kind::Io, c.fault);
    const QString text = describePortError(error, QStringLiteral("COM33"));
    // The line break at the end makes the reason complete: a further "also open in" or any other
    // addition would fail. The advice follows on the lines below it.
    EXPECT_TRUE(text.startsWith(QStringLiteral("cannot open COM33 (/dev/ttyUSB0): ") +
                                QLatin1String(c.reason) + QLatin1Char('\n')))
        << text.toStdString();
#ifdef Q_OS_LINUX
    // The advice is expected on Linux only, whereas the reason and the forbidden words are checked
    // on each platform.
    EXPECT_TRUE(text.contains(QLatin1String(c.advice))) << text.toStdString();
#endif
    if (c.notAdvice != nullptr) {
        EXPECT_FALSE(text.contains(QLatin1String(c.notAdvice))) << text.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, PortErrorTextTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TextCase>& param) {
                             // The row's name becomes the end of the test's name, so it must be
                             // unique and made of letters and digits, as GoogleTest asks.
                             return std::string(param.param.name);
                         });

// A case the serial layer does not tell apart keeps the system's own words.
TEST(PortErrorTextUnknown, KeepsTheSystemsText) {
    // This error is made from a device and a text, without a PortFault, so there is nothing to
    // choose a reason or an advice from.
    const CommError error(CommError::Kind::Io, QStringLiteral("/dev/null"),
                          QStringLiteral("Inappropriate ioctl for device"));
    // Compared as a whole: no advice and no line break may follow the system's words.
    EXPECT_EQ(describePortError(error, QStringLiteral("COM5")),
              QStringLiteral("cannot open COM5 (/dev/null): Inappropriate ioctl for device"));
}

}  // namespace
}  // namespace tavrel::bench
