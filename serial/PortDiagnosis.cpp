#include "PortDiagnosis.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>

#include "PortLocks.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>
#endif

namespace tavrel {

namespace {

using Kind = CommError::Kind;

#ifdef Q_OS_UNIX
// The buffer the reentrant user and group look-ups fill; large enough for any entry we meet.
constexpr std::size_t kEntryBuffer = 16384;

QString groupName(gid_t gid) {
    std::vector<char> buffer(kEntryBuffer);
    group entry{};
    group* found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return QString::fromLocal8Bit(found->gr_name);
    }
    return QString::number(gid);
}

QString userName(uid_t uid) {
    std::vector<char> buffer(kEntryBuffer);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return QString::fromLocal8Bit(found->pw_name);
    }
    return QString::number(uid);
}

// The groups this program runs with, fixed when its session began.
bool processHasGroup(gid_t gid) {
    if (::getegid() == gid) {
        return true;
    }
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) {
        return false;
    }
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i) {
        if (groups[static_cast<std::size_t>(i)] == gid) {
            return true;
        }
    }
    return false;
}

// The groups the user's account lists now, which a new login would bring.
bool accountHasGroup(gid_t gid) {
    std::vector<char> buffer(kEntryBuffer);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return false;
    }
    if (found->pw_gid == gid) {
        return true;
    }
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
            return false;
        }
    }
    for (int i = 0; i < count; ++i) {
        if (groups[static_cast<std::size_t>(i)] == gid) {
            return true;
        }
    }
    return false;
}

// True when the caller's own identity may not read and write the node. access() would ask
// for the real user instead, which is not who opens the port.
bool openRefused(const QByteArray& path) {
    return ::faccessat(AT_FDCWD, path.constData(), R_OK | W_OK, AT_EACCESS) != 0 &&
           (errno == EACCES || errno == EPERM);
}
#endif

bool nodeExists(const QString& device) { return !device.isEmpty() && QFileInfo::exists(device); }

// The fault's facts complete: whether the node is there, the advice they lead to, and how an
// administrator's command is run here.
CommError finished(Kind kind, PortFault fault) {
    fault.nodeExists = nodeExists(fault.device);
    fault.advice = adviceFor(fault);
    // Looked up on PATH, as the technician's shell would.
    fault.sudoMissing = QStandardPaths::findExecutable(QStringLiteral("sudo")).isEmpty();
#ifdef Q_OS_UNIX
    fault.userName = userName(::geteuid());
#endif
    return CommError(kind, std::move(fault));
}

CommError refusedFailure(const QString& device, int error, const QString& rulePath) {
    PortFault fault;
    fault.kind = PortFault::Kind::NoPermission;
    fault.device = device;
    fault.error = error;
    fault.systemText = qt_error_string(error);
    fault.access = deviceAccess(device);
    fault.udevRuleInstalled = udevRuleInstalled(rulePath);
    return finished(Kind::Permission, std::move(fault));
}

CommError simpleFailure(Kind kind, PortFault::Kind faultKind, const QString& device, int error,
                        const QString& text) {
    PortFault fault;
    fault.kind = faultKind;
    fault.device = device;
    fault.error = error;
    fault.systemText = text;
    return finished(kind, std::move(fault));
}

}  // namespace

bool udevRuleInstalled(const QString& path) { return QFile::exists(path); }

DeviceAccess deviceAccess(const QString& path) {
    DeviceAccess access;
#ifdef Q_OS_UNIX
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return access;
    }
    access.known = true;
    access.owner = userName(info.st_uid);
    access.group = groupName(info.st_gid);
    constexpr mode_t kUserReadWrite = S_IRUSR | S_IWUSR;
    constexpr mode_t kGroupReadWrite = S_IRGRP | S_IWGRP;
    constexpr mode_t kOthersReadWrite = S_IROTH | S_IWOTH;
    access.ownerMayUse = (info.st_mode & kUserReadWrite) == kUserReadWrite;
    access.groupMayUse = (info.st_mode & kGroupReadWrite) == kGroupReadWrite;
    access.othersMayUse = (info.st_mode & kOthersReadWrite) == kOthersReadWrite;
    access.userInGroup = accountHasGroup(info.st_gid);
    access.processInGroup = processHasGroup(info.st_gid);
#else
    Q_UNUSED(path);
#endif
    return access;
}

QString deviceGroupName(const QString& path) { return deviceAccess(path).group; }

QList<ProcessRef> otherProcessesUsing(const QString& device) {
    QList<ProcessRef> others = processesUsing(device);
    const qint64 self = QCoreApplication::applicationPid();
    others.removeIf([self](const ProcessRef& process) { return process.pid == self; });
    return others;
}

CommError busyFailure(const QString& device, const PortHolder& holder) {
    PortFault fault;
    fault.kind = PortFault::Kind::Busy;
    fault.device = device;
    fault.holder = holder;
    if (fault.holder.process.pid > 0 && fault.holder.process.name.isEmpty()) {
        fault.holder.process.name = processName(fault.holder.process.pid);
    }
    // A stale lock has no live holder; anyone else with the device open is named apart.
    fault.alsoOpenIn = processesUsing(device);
    fault.alsoOpenIn.removeIf(
        [&fault](const ProcessRef& process) { return process.pid == fault.holder.process.pid; });
    if (fault.holder.by == PortHolder::By::Exclusive && fault.holder.process.pid == 0 &&
        fault.alsoOpenIn.size() == 1) {
        // The exclusive mode names no process; the only one with the device open set it.
        fault.holder.process = fault.alsoOpenIn.takeFirst();
    }
    fault.error = fault.holder.by == PortHolder::By::Exclusive ? EBUSY : 0;
    return finished(Kind::Busy, std::move(fault));
}

PortFault lostFault(const QString& device, PortLoss loss) {
    PortFault fault;
    fault.kind = PortFault::Kind::Lost;
    fault.device = device;
    fault.loss = loss;
    fault.nodeExists = nodeExists(device);
    fault.alsoOpenIn = fault.nodeExists ? otherProcessesUsing(device) : QList<ProcessRef>{};
    fault.advice = adviceFor(fault);
    return fault;
}

CommError diagnoseOpenFailure(const OpenAttempt& attempt) {
    const QString& device = attempt.device;
    const QString& qtReason = attempt.qtReason;
    const int savedErrno = attempt.savedErrno;
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(device);
    struct stat info {};
    if (::stat(path.constData(), &info) != 0 && errno == ENOENT) {
        return simpleFailure(Kind::NotFound, PortFault::Kind::Absent, device, ENOENT,
                             qt_error_string(ENOENT));
    }
    // errno, taken right after the open, names the failure exactly; Qt folds several of them
    // into one code. After Qt's open it counts only where Qt's text is errno's own: Qt may
    // fail for a reason of its own and leave an unrelated errno behind.
    const bool errnoTells =
        savedErrno != 0 && (qtReason.isEmpty() || qtReason == qt_error_string(savedErrno));
    switch (errnoTells ? savedErrno : 0) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
        // A serial node whose driver found no hardware behind it.
        case EIO:
            return simpleFailure(Kind::NotFound, PortFault::Kind::Absent, device, savedErrno,
                                 qt_error_string(savedErrno));
        case EACCES:
        case EPERM:
            if (openRefused(path)) {
                return refusedFailure(device, savedErrno, attempt.udevRulePath);
            }
            // Allowed by the node's mode, so refused by another program's lock.
            return busyFailure(device, {PortHolder::By::Unknown, {}, {}, false});
        case EBUSY:
            return busyFailure(device, {PortHolder::By::Exclusive, {}, {}, false});
        case ENOTTY:
            return simpleFailure(Kind::Io, PortFault::Kind::Setup, device, ENOTTY,
                                 qt_error_string(ENOTTY));
        default:
            break;
    }
#endif
    switch (attempt.error) {
        case QSerialPort::DeviceNotFoundError:
            return simpleFailure(Kind::NotFound, PortFault::Kind::Absent, device, savedErrno,
                                 qtReason);
        case QSerialPort::PermissionError:
#ifdef Q_OS_UNIX
            // Qt reports a device locked by another program as a permission error too.
            if (openRefused(path)) {
                return refusedFailure(device, EACCES, attempt.udevRulePath);
            }
#endif
            return busyFailure(device, {PortHolder::By::Unknown, {}, {}, false});
        case QSerialPort::OpenError:
            return busyFailure(device, {PortHolder::By::Unknown, {}, {}, false});
        case QSerialPort::UnsupportedOperationError:
            return simpleFailure(Kind::BadSetting, PortFault::Kind::Setup, device, savedErrno,
                                 qtReason);
        default:
            return simpleFailure(Kind::Io, PortFault::Kind::Setup, device, savedErrno,
                                 qtReason.isEmpty() ? qt_error_string(savedErrno) : qtReason);
    }
}

PortAdvice adviceFor(const PortFault& fault) {
    switch (fault.kind) {
        case PortFault::Kind::Absent:
            return PortAdvice::CheckAdapter;
        case PortFault::Kind::Busy:
            return fault.holder.stale ? PortAdvice::RemoveStaleLock : PortAdvice::CloseHolder;
        case PortFault::Kind::Lost:
            return fault.alsoOpenIn.isEmpty() && !fault.othersOpened ? PortAdvice::ReconnectCable
                                                                     : PortAdvice::CloseHolder;
        case PortFault::Kind::NoPermission:
#ifdef Q_OS_LINUX
        {
            const DeviceAccess& access = fault.access;
            if (!access.known) {
                return PortAdvice::AskAdministrator;
            }
            if (access.groupMayUse && !access.group.isEmpty() &&
                access.group != QLatin1String("root")) {
                // The account has the group, this program not: it counts from the next login.
                return access.userInGroup && !access.processInGroup ? PortAdvice::LogInAgain
                                                                    : PortAdvice::JoinGroup;
            }
            return fault.udevRuleInstalled ? PortAdvice::ReplugCable : PortAdvice::InstallUdevRule;
        }
#else
            return PortAdvice::AskAdministrator;
#endif
        case PortFault::Kind::Setup:
        case PortFault::Kind::None:
            break;
    }
    return PortAdvice::None;
}

}  // namespace tavrel
