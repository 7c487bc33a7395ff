/*
 * Carries the tuning block between the radio image, a TuneBlock and a raw file that has no header
 * or checksum, so the exact length is the only test of a file's content. Loading reads through a
 * POSIX descriptor and checks the file's type and size before it touches the caller's block. Both
 * kinds of save go through saveFile(), and backups add a search for a free name built from the
 * file and the time. Failures come back as a FileResult with a finished message.
 */
#include "BlockFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "FileName.h"

namespace tavrel {

namespace {

constexpr int kMaxBackupSequence = 99;

QString shown(const QString& path) { return quotedFileName(path); }
// strerror() answers in the locale's encoding, hence the local 8-bit conversion.
QString reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QByteArray toBytes(const TuneBlock& block) {
    return QByteArray(reinterpret_cast<const char*>(block.data()),
                      static_cast<qsizetype>(block.size()));
}

// Closes the descriptor of a file being read, whatever way the read ends.
struct Descriptor {
    // -1 stands for no open file, which the destructor leaves alone.
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

}  // namespace

TuneBlock blockFromImage(const TuneImage& image) {
    TuneBlock block{};
    for (int i = 0; i < layout::kTuneBlockLength; ++i) {
        block[static_cast<std::size_t>(i)] = image.at(layout::kTuneBlockStart + i);
    }
    return block;
}

// Sets the block's own addresses and no others, so the rest of the image keeps its values.
void blockToImage(const TuneBlock& block, TuneImage& image) {
    for (int i = 0; i < layout::kTuneBlockLength; ++i) {
        image.set(layout::kTuneBlockStart + i, block[static_cast<std::size_t>(i)]);
    }
}

// block is filled only after every check has passed; on any failure the caller's bytes are
// unchanged.
FileResult loadBlock(const QString& path, TuneBlock& block) {
    // Without blocking: a FIFO with no writer would otherwise hold the open for ever.
    Descriptor file{::open(encodeFileName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) {
        // errno is copied before the message is built, because the calls that build it may change
        // it.
        const int error = errno;
        return {FileResult::State::ReadFailed,
                QStringLiteral("cannot read %1: %2").arg(shown(path), reason(error))};
    }
    struct stat st {};
    // Asks about the open descriptor, not the path, so the type checked is that of the very file
    // read below, even if the path is replaced meanwhile.
    if (::fstat(file.fd, &st) != 0) {
        const int error = errno;
        return {FileResult::State::ReadFailed,
                QStringLiteral("cannot read %1: %2").arg(shown(path), reason(error))};
    }
    // Opening a directory read-only succeeds, so it has to be refused here.
    if (S_ISDIR(st.st_mode)) {
        return {FileResult::State::NotAFile,
                QStringLiteral("%1 is a directory, not a block file").arg(shown(path))};
    }
    if (!S_ISREG(st.st_mode)) {
        return {FileResult::State::NotAFile,
                QStringLiteral("%1 is not a regular file (a FIFO, a device or a socket), not a "
                               "block file")
                    .arg(shown(path))};
    }
    // One byte more than a block tells a longer file without reading all of it.
    char bytes[layout::kTuneBlockLength + 1];
    qsizetype got = 0;
    // read() may return less than asked, so the loop runs until end of file or a full buffer. A
    // 300-byte file stops at 257, which is not 256 and is refused.
    while (got < static_cast<qsizetype>(sizeof bytes)) {
        const ssize_t n =
            ::read(file.fd, bytes + got, sizeof bytes - static_cast<std::size_t>(got));
        // A signal interrupted the call before any byte was read; the same read is tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int error = errno;
            return {FileResult::State::ReadFailed,
                    QStringLiteral("cannot read %1: %2").arg(shown(path), reason(error))};
        }
        if (n == 0) {
            break;
        }
        got += n;
    }
    if (got != layout::kTuneBlockLength) {
        // The size was taken before the reading. If a 256-byte file grew meanwhile, got is 257 and
        // the message says 257, not a puzzling 256.
        const qint64 size = std::max<qint64>(st.st_size, got);
        return {FileResult::State::WrongSize,
                QStringLiteral("%1 holds %2 bytes; a tuning block file holds exactly %3 "
                               "(addresses 0x0700-0x07FF)")
                    .arg(shown(path), QString::number(size),
                         QString::number(layout::kTuneBlockLength))};
    }
    for (int i = 0; i < layout::kTuneBlockLength; ++i) {
        block[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bytes[i]);
    }
    return {};
}

FileResult saveBlock(const QString& path, const TuneBlock& block, Overwrite overwrite) {
    // Only directories and other non-regular files are refused here; whether an existing file may
    // be replaced is left to saveFile().
    const PathState there = inspectPath(path);
    if (there.kind == PathState::Kind::Directory || there.kind == PathState::Kind::Other) {
        return {FileResult::State::NotAFile, notRegularText(path, there.kind)};
    }
    return saveFile(path, toBytes(block), overwrite);
}

QString backupPath(const QString& file, const QDateTime& when, int sequence) {
    // completeBaseName() drops only the last suffix: "radio.v2.bin" gives the stem "radio.v2".
    const QFileInfo info(file);
    QString name = info.completeBaseName() + QStringLiteral(".backup-") +
                   when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (sequence > 1) {
        name += QLatin1Char('-') + QString::number(sequence);
    }
    // Beside file, in the directory as the technician wrote it.
    return file.left(file.size() - info.fileName().size()) + name + QStringLiteral(".bin");
}

// Must be kept in step with the format in backupPath(). It takes a bare name, not a path, and
// counts digits without checking that they form a real date.
bool isBackupName(const QString& name) {
    static const QRegularExpression backup(
        QStringLiteral("^.+\\.backup-\\d{8}-\\d{6}(-\\d+)?\\.bin$"));
    return backup.match(name).hasMatch();
}

FileResult saveBackup(const QString& file, const TuneBlock& block, const QDateTime& when,
                      QString& path) {
    for (int sequence = 1; sequence <= kMaxBackupSequence; ++sequence) {
        const QString candidate = backupPath(file, when, sequence);
        // The second test matters for a symlink whose kind is Missing: that name counts as taken
        // too.
        if (inspectPath(candidate).kind != PathState::Kind::Missing ||
            inspectPath(candidate).symlink) {
            continue;
        }
        // The name can be taken between the check and this write. Overwrite::Never then makes the
        // save fail with exists set, and the loop goes on.
        const FileResult saved = saveFile(candidate, toBytes(block), Overwrite::Never);
        if (saved.ok()) {
            path = candidate;
            return {};
        }
        // Any other failure ends the search at once and keeps its state; path is left unset.
        if (!saved.exists) {
            return {saved.state(), QStringLiteral("backup: ") + saved.error};
        }
        // taken meanwhile: the next name
    }
    // Reached only when all 99 names were taken.
    return {FileResult::State::Exists,
            QStringLiteral("cannot write a backup beside %1: %2 backups of this second exist")
                .arg(shown(file), QString::number(kMaxBackupSequence))};
}

}  // namespace tavrel
