#pragma once

#include <sys/types.h>
#include <QByteArray>
#include <QString>
#include <utility>

// The one way tavrel-cli writes a file: blocks, backups and traces alike. The bytes go into a
// temporary file beside the target; every write, the sync and the close are checked; only then
// is it renamed into place and the directory synced. Whatever fails, the file that was there
// keeps every byte, and the error says what the system said.
namespace tavrel {

/**
 * How a file operation ended: ok, or a kind of failure with the words the technician reads of
 * it. The kind decides; the words are only its detail, so a failure is never taken for
 * success for want of a message.
 */
struct FileResult {
    enum class State {
        Ok,
        Exists,       // the name is taken and Overwrite::Never was asked
        NotAFile,     // a directory, a FIFO, a device or a socket stands at the name
        WrongSize,    // a block file that does not hold exactly one block
        ReadFailed,   // the system would not give the bytes
        WriteFailed,  // the system would not take them (create, write, sync, close, rename)
    };

    /** Done. */
    FileResult() = default;
    /** A failure of kind state, told as words. */
    FileResult(State state, QString words)
        : error(std::move(words)), exists(state == State::Exists), state_(state) {}

    State state() const { return state_; }
    bool ok() const { return state_ == State::Ok; }

    /** The failure as the technician reads it; empty when ok. */
    QString error;
    /** It failed because the name is taken and Overwrite::Never was asked: State::Exists. */
    bool exists = false;

private:
    State state_ = State::Ok;
};

enum class Overwrite { Never, Replace };

/** What a name stands for now, following symbolic links. */
struct PathState {
    enum class Kind { Missing, Regular, Directory, Other, Unknown };
    Kind kind = Kind::Missing;
    /** A symbolic link is there (Missing when it leads nowhere). */
    bool symlink = false;
    dev_t device = 0;
    ino_t inode = 0;
    /** The bytes of a regular file. */
    qint64 size = 0;
    /** Why the system could not tell, for Unknown (a name too long, no permission). */
    QString reason;

    bool sameFileAs(const PathState& other) const {
        return kind != Kind::Missing && other.kind == kind && device == other.device &&
               inode == other.inode;
    }
};
PathState inspectPath(const QString& path);

/** "X is not a regular file ..." and the other texts for a name that no file of ours may take. */
QString notRegularText(const QString& path, PathState::Kind kind);

/** The name a write through path goes to; error when it may not be written through. */
struct LinkTarget {
    QByteArray path;
    QString error;
};

/**
 * The file path leads to, its symbolic links followed: the file a link names (which need not
 * exist yet), path itself when it is no link. A link of another user in a sticky folder that
 * anyone may write to (/tmp) is refused, as the kernel's protected-symlinks rule refuses it,
 * unless the folder's owner made it.
 */
LinkTarget followLinks(const QString& path);

/**
 * A file being written: open() creates the temporary file beside path (beside the file it
 * names, for a symbolic link), write() adds to it, commit() puts it in place. A file that is not
 * committed is removed, also when a signal ends the program.
 */
class SafeFile {
public:
    /** kind names the file in messages ("the trace"); empty for a block file. */
    explicit SafeFile(QString path, QString kind = {});
    ~SafeFile();
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    FileResult open();
    bool isOpen() const { return fd_ >= 0; }
    /** Adds bytes; false once anything failed, and commit() then tells why. */
    bool write(const QByteArray& bytes);
    /**
     * Syncs the file and renames it to path: with Overwrite::Never only if path is free at
     * that moment (one step of the file system), with Replace over a regular file only.
     */
    FileResult commit(Overwrite overwrite);
    /** Removes the temporary file; path is not touched. */
    void discard();

    const QString& path() const { return path_; }

private:
    QString fail(const QString& step, int error);

    QString named() const;

    QString path_;
    QString kind_;
    QByteArray target_;  // the file path_ leads to, links followed
    QByteArray temporary_;
    int fd_ = -1;
    int slot_ = -1;
    QString error_;
    FileResult::State failure_ = FileResult::State::WriteFailed;  // the kind of error_
};

/** Writes bytes to path through a SafeFile. */
FileResult saveFile(const QString& path, const QByteArray& bytes, Overwrite overwrite);

/**
 * Removes the temporary files not yet committed; safe inside a signal handler, for a signal
 * that ends the program.
 */
void removePendingFiles() noexcept;

}  // namespace tavrel
