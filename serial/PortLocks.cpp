#include "PortLocks.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdint>
#include <cstring>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

namespace tavrel {

namespace {

constexpr qsizetype kBinaryPidLength = 4;
// The kernel's largest pid_max (2^22).
constexpr std::int32_t kLargestPid = 4194304;
// More than any pid: a lock file of another kind is never mistaken for ours to read.
constexpr qsizetype kLockReadLimit = 128;
// A program writes its pid a moment after it creates its lock file; a lock file with none for
// longer than this was left so by a program ended in between (killed, a full disk).
constexpr qint64 kUnwrittenLockSeconds = 5;

// Alive, or alive under another user (which we may not signal): either way it holds the port.
bool processAlive(qint64 pid) {
#ifdef Q_OS_UNIX
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#else
    Q_UNUSED(pid);
    return true;
#endif
}

// The text form: the number the text starts with (Qt's lock files add more lines after it).
qint64 textPid(const QByteArray& content) {
    const QByteArray text = content.trimmed();
    qsizetype digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        ++digits;
    }
    if (digits == 0) {
        return 0;
    }
    bool ok = false;
    const qint64 pid = text.left(digits).toLongLong(&ok);
    return ok ? pid : 0;
}

// A lock file without a pid is being written while its time is this moment's; older (or
// far ahead of the clock) it never will be.
bool justCreated(const QFile& file) {
    const QDateTime modified = file.fileTime(QFileDevice::FileModificationTime);
    if (!modified.isValid()) {
        return true;  // unknown: taken as held, as an unreadable lock is
    }
    const qint64 age = modified.secsTo(QDateTime::currentDateTimeUtc());
    return age > -kUnwrittenLockSeconds && age < kUnwrittenLockSeconds;
}

}  // namespace

QStringList lockDirectories() {
    return {QStringLiteral("/var/lock"),       QStringLiteral("/run/lock"),
            QStringLiteral("/etc/locks"),      QStringLiteral("/var/spool/locks"),
            QStringLiteral("/var/spool/uucp"), QStringLiteral("/tmp"),
            QStringLiteral("/var/tmp"),        QStringLiteral("/var/lock/lockdev")};
}

QString lockFileNameAsGiven(const QString& name) {
    QString below = name;
    const QString dev = QStringLiteral("/dev/");
    if (below.startsWith(dev)) {
        below = below.mid(dev.size());
    }
    below.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + below;
}

QString lockFileName(const QString& device) {
    const QString resolved = QFileInfo(device).canonicalFilePath();
    return lockFileNameAsGiven(resolved.isEmpty() ? device : resolved);
}

QStringList lockFileNames(const QString& device, const QStringList& stableNameDirectories) {
    QStringList names{lockFileNameAsGiven(device)};
    const auto add = [&names](const QString& name) {
        if (!names.contains(name)) {
            names << name;
        }
    };
    add(lockFileName(device));
    const QString resolved = QFileInfo(device).canonicalFilePath();
    if (resolved.isEmpty()) {
        return names;
    }
    for (const QString& directory : stableNameDirectories) {
        const QDir stable(directory);
        for (const QString& entry :
             stable.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
            const QString path = stable.filePath(entry);
            if (QFileInfo(path).canonicalFilePath() == resolved) {
                add(lockFileNameAsGiven(path));
            }
        }
    }
    return names;
}

qint64 lockFilePid(const QByteArray& content) {
    // Four bytes are the binary form when they make a pid the kernel can hand out, even if
    // some of them look like digits (pid 12345 is "90" and two zero bytes); four bytes of text
    // make a number far above any pid.
    if (content.size() == kBinaryPidLength) {
        std::int32_t pid = 0;
        std::memcpy(&pid, content.constData(), sizeof pid);
        if (pid > 0 && pid <= kLargestPid) {
            return pid;
        }
    }
    return textPid(content);
}

PortLockHolder findPortLock(const QString& device, const QStringList& stableNameDirectories) {
    QStringList seen;
    for (const QString& name : lockFileNames(device, stableNameDirectories)) {
        for (const QString& directory : lockDirectories()) {
            const QString path = QDir(directory).filePath(name);
            // /var/lock is usually a link to /run/lock: one file, looked at once.
            const QString canonical = QFileInfo(path).canonicalFilePath();
            if (canonical.isEmpty() || seen.contains(canonical)) {
                continue;
            }
            seen << canonical;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                // There, but not ours to read: someone holds the port.
                return {true, 0, QString(), path};
            }
            const qint64 pid = lockFilePid(file.read(kLockReadLimit));
            const bool held = pid > 0 ? processAlive(pid) : justCreated(file);
            file.close();
            if (held) {
                return {true, pid, pid > 0 ? processName(pid) : QString(), path};
            }
            // Left behind by a program that has ended, or one that never wrote its pid: the
            // port is free.
            if (!QFile::remove(path) && QFile::exists(path)) {
                return {true, pid, QString(), path, true};
            }
        }
    }
    return {};
}

bool takeDeviceFlock(int fd) {
#ifdef Q_OS_UNIX
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        return true;
    }
    return errno != EWOULDBLOCK;
#else
    Q_UNUSED(fd);
    return true;
#endif
}

namespace {

// The index of a pseudo-terminal's slave (/dev/pts/3 gives 3); -1 for other devices.
int ptsIndex(const QString& device) {
    const QString resolved = QFileInfo(device).canonicalFilePath();
    const QString prefix = QStringLiteral("/dev/pts/");
    if (!resolved.startsWith(prefix)) {
        return -1;
    }
    bool ok = false;
    const int index = resolved.mid(prefix.size()).toInt(&ok);
    return ok ? index : -1;
}

// True when descriptor fd of a process is the master of pseudo-terminal index.
bool holdsMaster(const QDir& process, const QString& fd, int index) {
    QFile info(process.filePath(QStringLiteral("fdinfo/") + fd));
    if (!info.open(QIODevice::ReadOnly)) {
        return false;
    }
    for (const QByteArray& line : info.readAll().split('\n')) {
        if (line.startsWith("tty-index:")) {
            return line.mid(10).trimmed().toInt() == index;
        }
    }
    return false;
}

}  // namespace

#ifdef Q_OS_LINUX
namespace {

// Whether process pid has the character device rdev open, and is not the far end of
// pseudo-terminal index (-1 for other devices). Plain system calls: the port watch asks this
// of a process that may live only a few hundred microseconds.
bool opensDevice(qint64 pid, dev_t rdev, int index) {
    const QByteArray fdDir = "/proc/" + QByteArray::number(pid) + "/fd";
    DIR* fds = ::opendir(fdDir.constData());
    if (fds == nullptr) {
        return false;  // ended, or not ours to see
    }
    bool opens = false;
    bool farEnd = false;
    while (const dirent* entry = ::readdir(fds)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        struct stat opened {};
        if (::fstatat(::dirfd(fds), entry->d_name, &opened, 0) != 0 || !S_ISCHR(opened.st_mode)) {
            continue;
        }
        if (opened.st_rdev == rdev) {
            opens = true;
        } else if (index >= 0 &&
                   holdsMaster(QDir(QStringLiteral("/proc/%1").arg(pid)),
                               QString::fromLatin1(entry->d_name), index)) {
            farEnd = true;
        }
    }
    ::closedir(fds);
    return opens && !farEnd;
}

QList<ProcessRef> usersAmong(const QString& device, const QList<qint64>& pids) {
    QList<ProcessRef> users;
    struct stat target {};
    if (::stat(QFile::encodeName(device).constData(), &target) != 0 || !S_ISCHR(target.st_mode)) {
        return users;
    }
    // A process that holds a pseudo-terminal's master is the far end of the line, not another
    // user of our end.
    const int index = ptsIndex(device);
    for (const qint64 pid : pids) {
        if (opensDevice(pid, target.st_rdev, index)) {
            users << ProcessRef{pid, processName(pid)};
        }
    }
    return users;
}

}  // namespace
#endif

QList<ProcessRef> processesUsing(const QString& device) {
#ifdef Q_OS_LINUX
    // Only the processes whose descriptors we may see: our own user's, or all for root.
    QList<qint64> pids;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (isPid) {
            pids << pid;
        }
    }
    return usersAmong(device, pids);
#else
    Q_UNUSED(device);
    return {};
#endif
}

QList<ProcessRef> processesUsing(const QString& device, const QList<qint64>& among) {
#ifdef Q_OS_LINUX
    return usersAmong(device, among);
#else
    Q_UNUSED(device);
    Q_UNUSED(among);
    return {};
#endif
}

ProcessRef flockHolder(const QString& device) {
#ifdef Q_OS_LINUX
    struct stat target {};
    if (::stat(QFile::encodeName(device).constData(), &target) != 0) {
        return {};
    }
    // "1: FLOCK  ADVISORY  WRITE 1234 00:05:17 0 EOF": the lock's pid, then the file as the
    // major and minor of its file system in hex and its inode.
    const QString file = QStringLiteral("%1:%2:%3")
                             .arg(major(target.st_dev), 2, 16, QLatin1Char('0'))
                             .arg(minor(target.st_dev), 2, 16, QLatin1Char('0'))
                             .arg(target.st_ino);
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A lock others wait for is listed again behind "->"; only the holder counts.
        if (fields.size() < 6 || fields[1] != "FLOCK" || fields[0].contains("->")) {
            continue;
        }
        if (QString::fromLatin1(fields[5]) == file) {
            const qint64 pid = fields[4].toLongLong();
            return {pid, pid > 0 ? processName(pid) : QString()};
        }
    }
#else
    Q_UNUSED(device);
#endif
    return {};
}

QString processName(qint64 pid) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromLocal8Bit(comm.readAll().trimmed());
}

}  // namespace tavrel
