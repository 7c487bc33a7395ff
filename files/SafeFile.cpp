#include "SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "FileName.h"

namespace tavrel {

namespace {

QString shown(const QString& path) { return quotedFileName(path); }
QString reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The temporary files not yet committed, for a signal handler to remove: plain memory only,
// a slot is marked used after its name is complete.
constexpr int kPendingSlots = 4;
constexpr std::size_t kPendingLength = 4096;
std::array<std::array<char, kPendingLength>, kPendingSlots> pendingNames{};
std::array<volatile std::sig_atomic_t, kPendingSlots> pendingUsed{};

int notePending(const QByteArray& name) {
    if (static_cast<std::size_t>(name.size()) >= kPendingLength) {
        return -1;
    }
    for (int i = 0; i < kPendingSlots; ++i) {
        if (pendingUsed[static_cast<std::size_t>(i)] == 0) {
            auto& slot = pendingNames[static_cast<std::size_t>(i)];
            std::memcpy(slot.data(), name.constData(), static_cast<std::size_t>(name.size()) + 1);
            pendingUsed[static_cast<std::size_t>(i)] = 1;
            return i;
        }
    }
    return -1;
}

void forgetPending(int slot) {
    if (slot >= 0) {
        pendingUsed[static_cast<std::size_t>(slot)] = 0;
    }
}

// The permissions an ordinary new file gets: 0666 less the umask, which can only be read by
// setting it.
mode_t newFileMode() {
    static const mode_t mask = [] {
        const mode_t current = ::umask(0);
        ::umask(current);
        return current;
    }();
    return 0666 & ~mask;
}

QByteArray directoryOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) {
        return QByteArrayLiteral(".");
    }
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// As many links in a row as the kernel follows before it gives up with ELOOP.
constexpr int kMaxLinks = 40;

// Short and fixed, so a name as long as the system allows still leaves room for it.
constexpr char kTemporaryPattern[] = "/.tavrel-XXXXXX";

// A link the kernel's protected-symlinks rule keeps from being followed: in a sticky folder
// that anyone may write to, of a user other than ours and the folder's owner. Another user
// could plant it there to make us write over a file of our own.
bool protectedLink(const struct stat& link, const QByteArray& directory) {
    struct stat folder {};
    if (::stat(directory.constData(), &folder) != 0) {
        return false;
    }
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return shared && link.st_uid != ::geteuid() && link.st_uid != folder.st_uid;
}

// A rename that fails when the new name is taken, in one step of the file system; a hard link
// does the same where renameat2 is not offered.
int renameNoReplace(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return -1;
    }
#endif
    if (::link(from, to) != 0) {
        return -1;
    }
    ::unlink(from);
    return 0;
}

}  // namespace

LinkTarget followLinks(const QString& path) {
    QByteArray current = encodeFileName(path);
    for (int followed = 0;; ++followed) {
        struct stat st {};
        if (::lstat(current.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            // Not a link (or nothing there yet): the name to write; what is wrong with it
            // is told by the step that meets it.
            return {current, {}};
        }
        if (followed == kMaxLinks) {
            return {{}, QStringLiteral("cannot write %1: %2").arg(shown(path), reason(ELOOP))};
        }
        const QByteArray directory = directoryOf(current);
        if (protectedLink(st, directory)) {
            return {{},
                    QStringLiteral("cannot write %1: %2 is a symbolic link of another user in "
                                   "the shared folder %3; it is not followed")
                        .arg(shown(path), shown(decodeFileName(current)),
                             shown(decodeFileName(directory)))};
        }
        QByteArray leadsTo(static_cast<qsizetype>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t length = ::readlink(current.constData(), leadsTo.data(),
                                          static_cast<std::size_t>(leadsTo.size()));
        if (length < 0 || length >= leadsTo.size()) {
            // Changed while we looked: the next round sees what it is now.
            if (length < 0 && errno != EINVAL && errno != ENOENT) {
                return {{}, QStringLiteral("cannot write %1: %2").arg(shown(path), reason(errno))};
            }
            continue;
        }
        leadsTo.truncate(length);
        current = leadsTo.startsWith('/') ? leadsTo : directory + '/' + leadsTo;
    }
}

PathState inspectPath(const QString& path) {
    const QByteArray name = encodeFileName(path);
    PathState state;
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) {
        if (errno != ENOENT) {
            state.kind = PathState::Kind::Unknown;
            state.reason = reason(errno);
        }
        return state;
    }
    if (S_ISLNK(st.st_mode)) {
        state.symlink = true;
        if (::stat(name.constData(), &st) != 0) {
            if (errno != ENOENT) {
                state.kind = PathState::Kind::Unknown;
                state.reason = reason(errno);
            }
            return state;
        }
    }
    state.kind = S_ISREG(st.st_mode)   ? PathState::Kind::Regular
                 : S_ISDIR(st.st_mode) ? PathState::Kind::Directory
                                       : PathState::Kind::Other;
    state.device = st.st_dev;
    state.inode = st.st_ino;
    state.size = static_cast<qint64>(st.st_size);
    return state;
}

QString notRegularText(const QString& path, PathState::Kind kind) {
    return kind == PathState::Kind::Directory
               ? QStringLiteral("%1 is a directory").arg(shown(path))
               : QStringLiteral(
                     "%1 is not a regular file (a FIFO, a device or a socket); it is "
                     "left as it is")
                     .arg(shown(path));
}

SafeFile::SafeFile(QString path, QString kind) : path_(std::move(path)), kind_(std::move(kind)) {}

QString SafeFile::named() const {
    return kind_.isEmpty() ? shown(path_) : kind_ + QLatin1Char(' ') + shown(path_);
}

SafeFile::~SafeFile() { discard(); }

QString SafeFile::fail(const QString& step, int error) {
    if (error_.isEmpty()) {
        error_ = QStringLiteral("cannot write %1: %2%3").arg(named(), step, reason(error));
    }
    return error_;
}

FileResult SafeFile::open() {
    // A link is kept: the file it names is written, and its temporary file goes beside that
    // file, for a rename never crosses file systems.
    LinkTarget target = followLinks(path_);
    if (!target.error.isEmpty()) {
        return {FileResult::State::WriteFailed, target.error};
    }
    target_ = target.path;
    QByteArray pattern = directoryOf(target_) + kTemporaryPattern;
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) {
        const int error = errno;
        return {FileResult::State::WriteFailed,
                QStringLiteral("cannot write %1: cannot create a file in %2: %3")
                    .arg(named(), shown(decodeFileName(directoryOf(target_))), reason(error))};
    }
    temporary_ = pattern;
    slot_ = notePending(temporary_);
    return {};
}

bool SafeFile::write(const QByteArray& bytes) {
    if (fd_ < 0 || !error_.isEmpty()) {
        return false;
    }
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd_, data, static_cast<std::size_t>(left));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A short write is followed by one that says why (a full disk, a file too large).
            fail({}, written < 0 ? errno : ENOSPC);
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

FileResult SafeFile::commit(Overwrite overwrite) {
    if (fd_ < 0) {
        return {failure_,
                error_.isEmpty() ? QStringLiteral("cannot write %1").arg(named()) : error_};
    }
    // Replace writes the file a link names; Never takes the name itself, which a link holds.
    const QByteArray target = overwrite == Overwrite::Replace ? target_ : encodeFileName(path_);
    const PathState there = inspectPath(decodeFileName(target));
    if (overwrite == Overwrite::Replace && there.kind != PathState::Kind::Missing) {
        if (there.kind == PathState::Kind::Unknown) {
            error_ = QStringLiteral("cannot write %1: %2").arg(named(), there.reason);
        } else if (there.kind != PathState::Kind::Regular) {
            error_ = notRegularText(path_, there.kind);
            failure_ = FileResult::State::NotAFile;
        } else {
            struct stat st {};
            if (::stat(target.constData(), &st) == 0) {
                ::fchmod(fd_, st.st_mode & 07777);
            }
        }
    } else if (::fchmod(fd_, newFileMode()) != 0) {
        fail(QStringLiteral("cannot set its permissions: "), errno);
    }
    if (error_.isEmpty() && ::fsync(fd_) != 0) {
        fail({}, errno);
    }
    // close() reports what a file system writes late (NFS); the descriptor is gone either way.
    if (::close(fd_) != 0 && error_.isEmpty()) {
        fail({}, errno);
    }
    fd_ = -1;
    if (!error_.isEmpty()) {
        discard();
        return {failure_, error_};
    }
    const int renamed = overwrite == Overwrite::Replace
                            ? ::rename(temporary_.constData(), target.constData())
                            : renameNoReplace(temporary_.constData(), target.constData());
    if (renamed != 0) {
        int error = errno;
        // A link holds the name while its temporary file is beside the file it names, on
        // another file system perhaps: the name is taken all the same.
        struct stat st {};
        if (error == EXDEV && overwrite == Overwrite::Never &&
            ::lstat(target.constData(), &st) == 0) {
            error = EEXIST;
        }
        discard();
        if (error == EEXIST) {
            return {FileResult::State::Exists,
                    QStringLiteral("%1 exists; give --force to replace it").arg(shown(path_))};
        }
        return {FileResult::State::WriteFailed, fail({}, error)};
    }
    forgetPending(slot_);
    slot_ = -1;
    temporary_.clear();
    // The rename is on disk only once the directory is.
    const int dir = ::open(directoryOf(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        const bool synced = ::fsync(dir) == 0 || errno == EINVAL;
        const int error = errno;
        ::close(dir);
        if (!synced) {
            return {FileResult::State::WriteFailed,
                    QStringLiteral("%1 is written, but its directory could not be synced: %2")
                        .arg(shown(path_), reason(error))};
        }
    }
    return {};
}

void SafeFile::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.isEmpty()) {
        ::unlink(temporary_.constData());
        temporary_.clear();
    }
    forgetPending(slot_);
    slot_ = -1;
}

FileResult saveFile(const QString& path, const QByteArray& bytes, Overwrite overwrite) {
    SafeFile file(path);
    if (FileResult opened = file.open(); !opened.ok()) {
        return opened;
    }
    file.write(bytes);
    return file.commit(overwrite);
}

void removePendingFiles() noexcept {
    for (int i = 0; i < kPendingSlots; ++i) {
        if (pendingUsed[static_cast<std::size_t>(i)] != 0) {
            ::unlink(pendingNames[static_cast<std::size_t>(i)].data());
        }
    }
}

}  // namespace tavrel
