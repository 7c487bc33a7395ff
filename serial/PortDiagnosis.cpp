#include "PortDiagnosis.h"

#include <QFile>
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

// True when the caller's own identity may not read and write the node. access() would ask
// for the real user instead, which is not who opens the port.
bool openRefused(const QByteArray& path) {
    return ::faccessat(AT_FDCWD, path.constData(), R_OK | W_OK, AT_EACCESS) != 0 &&
           (errno == EACCES || errno == EPERM);
}
#endif

}  // namespace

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
#else
    Q_UNUSED(path);
#endif
    return access;
}

QString deviceGroupName(const QString& path) { return deviceAccess(path).group; }

QString permissionReason(const QString& path, const QString& systemReason,
                         const DeviceAccess& access) {
    if (!access.known || access.group.isEmpty()) {
        return systemReason;
    }
    if (!access.groupMayUse && !access.othersMayUse) {
        return QStringLiteral("%1 (only its owner %2 may open %3)")
            .arg(systemReason, access.owner, path);
    }
    return QStringLiteral("%1 (%2 belongs to group %3)").arg(systemReason, path, access.group);
}

// A busy port, with the processes that hold it where the system tells.
static CommError busy(const QString& device, const QString& reason) {
    const QString holders = describeProcesses(processesUsing(device));
    return CommError(
        Kind::Busy, device,
        holders.isEmpty() ? reason : QStringLiteral("%1; open in %2").arg(reason, holders));
}

CommError diagnoseOpenFailure(const OpenAttempt& attempt) {
    const QString& device = attempt.device;
    const QString& qtReason = attempt.qtReason;
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(device);
    struct stat info {};
    if (::stat(path.constData(), &info) != 0 && errno == ENOENT) {
        return CommError(Kind::NotFound, device, qt_error_string(ENOENT));
    }
    const auto refused = [&](const QString& reason) {
        const DeviceAccess access = deviceAccess(device);
        return CommError(Kind::Permission, device, permissionReason(device, reason, access),
                         access);
    };
    // When Qt's text is the system's text for errno, errno names the failure exactly; Qt
    // folds several of them into one code.
    const int savedErrno = attempt.savedErrno;
    if (savedErrno != 0 && qtReason == qt_error_string(savedErrno)) {
        switch (savedErrno) {
            case ENOENT:
            case ENODEV:
            case ENXIO:
                return CommError(Kind::NotFound, device, qtReason);
            case EACCES:
            case EPERM:
                return refused(qtReason);
            case EBUSY:
                return busy(device, qtReason);
            case EIO:
                // A serial node whose driver found no hardware behind it.
                return CommError(Kind::NotFound, device,
                                 QStringLiteral("no hardware answers (%1)").arg(qtReason));
            case ENOTTY:
                return CommError(Kind::Io, device,
                                 QStringLiteral("not a serial port (%1)").arg(qtReason));
            default:
                break;
        }
    }
#endif
    switch (attempt.error) {
        case QSerialPort::DeviceNotFoundError:
            return CommError(Kind::NotFound, device, qtReason);
        case QSerialPort::PermissionError:
#ifdef Q_OS_UNIX
            // Qt reports a device locked by another program as a permission error too.
            if (openRefused(path)) {
                return refused(qt_error_string(EACCES));
            }
#endif
            return busy(device, QStringLiteral("in use by another program (%1)").arg(qtReason));
        case QSerialPort::OpenError:
            return busy(device, qtReason);
        case QSerialPort::UnsupportedOperationError:
            return CommError(Kind::BadSetting, device, qtReason);
        default:
            return CommError(Kind::Io, device, qtReason);
    }
}

PortAdvice adviceFor(const CommError& error) {
    switch (error.kind()) {
        case Kind::NotFound:
            return PortAdvice::CheckAdapter;
        case Kind::Busy:
            return PortAdvice::CloseOtherProgram;
        case Kind::Permission:
#ifdef Q_OS_LINUX
        {
            const DeviceAccess& access = error.access();
            if (!access.known) {
                return PortAdvice::AskAdministrator;
            }
            if (access.groupMayUse && !access.group.isEmpty() &&
                access.group != QLatin1String("root")) {
                return PortAdvice::JoinGroup;
            }
            return PortAdvice::UdevRule;
        }
#else
            return PortAdvice::AskAdministrator;
#endif
        default:
            return PortAdvice::None;
    }
}

}  // namespace tavrel
