#include "BlockFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tavrel::cli {

namespace {

// Bounds the search in saveBackup: one name without a number, then "-2" to "-99".
constexpr int kMaxBackupSequence = 99;

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

QByteArray toBytes(const TuneBlock& block) {
    return QByteArray(reinterpret_cast<const char*>(block.data()),
                      static_cast<qsizetype>(block.size()));
}

#ifdef Q_OS_UNIX
// The permissions an ordinary new file gets (0666 less the umask). A temporary file is created
// private; the block file it becomes should look like any other file the technician saves.
QFile::Permissions newFilePermissions() {
    static const mode_t mask = [] {
        // umask can only be read by setting it; this runs once, before any file is written.
        const mode_t current = ::umask(0);
        ::umask(current);
        return current;
    }();
    const mode_t mode = 0666 & ~mask;
    QFile::Permissions permissions;
    if (mode & S_IRUSR) permissions |= QFile::ReadOwner | QFile::ReadUser;
    if (mode & S_IWUSR) permissions |= QFile::WriteOwner | QFile::WriteUser;
    if (mode & S_IRGRP) permissions |= QFile::ReadGroup;
    if (mode & S_IWGRP) permissions |= QFile::WriteGroup;
    if (mode & S_IROTH) permissions |= QFile::ReadOther;
    if (mode & S_IWOTH) permissions |= QFile::WriteOther;
    return permissions;
}
#endif

enum class Placed { Done, Exists, Failed };

// Writes the block into a temporary file in the directory of path, then renames it to path
// unless path exists. The check and the rename are one step of the file system, so a file that
// appears meanwhile is not replaced either, and a reader never sees half a block.
Placed placeNew(const QString& path, const TuneBlock& block, QString& error) {
    const QFileInfo info(path);
    QTemporaryFile temp(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                        QStringLiteral(".XXXXXX"));
    if (!temp.open()) {
        error = QStringLiteral("cannot create a file in %1: %2")
                    .arg(shown(info.absolutePath()), temp.errorString());
        return Placed::Failed;
    }
    const QByteArray bytes = toBytes(block);
    if (temp.write(bytes) != bytes.size() || !temp.flush()) {
        error = QStringLiteral("cannot write %1: %2").arg(shown(path), temp.errorString());
        return Placed::Failed;
    }
#ifdef Q_OS_UNIX
    // On disk before the rename, so a crash leaves no file or the whole block.
    if (::fsync(temp.handle()) != 0) {
        error = QStringLiteral("cannot write %1: %2").arg(shown(path), qt_error_string(errno));
        return Placed::Failed;
    }
    temp.setPermissions(newFilePermissions());
#endif
    // Renaming the open temporary file never replaces an existing one and never falls back
    // to copying; the temporary file is removed when it could not be renamed.
    if (temp.rename(path)) {
        temp.setAutoRemove(false);  // it is the block file now
        return Placed::Done;
    }
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        return Placed::Exists;
    }
    error = QStringLiteral("cannot write %1: %2").arg(shown(path), temp.errorString());
    return Placed::Failed;
}

FileResult existsError(const QString& path) {
    return {QStringLiteral("%1 exists; give --force to replace it").arg(shown(path))};
}

}  // namespace

// Index 0 of the block is address kTuneBlockStart; blockToImage uses the same mapping the other
// way and leaves addresses outside the block as they were.
TuneBlock blockFromImage(const TuneImage& image) {
    TuneBlock block{};
    for (int i = 0; i < layout::kTuneBlockLength; ++i) {
        block[static_cast<std::size_t>(i)] = image.at(layout::kTuneBlockStart + i);
    }
    return block;
}

void blockToImage(const TuneBlock& block, TuneImage& image) {
    for (int i = 0; i < layout::kTuneBlockLength; ++i) {
        image.set(layout::kTuneBlockStart + i, block[static_cast<std::size_t>(i)]);
    }
}

FileResult loadBlock(const QString& path, TuneBlock& block) {
    const QFileInfo info(path);
    if (info.isDir()) {
        return {QStringLiteral("%1 is a directory, not a block file").arg(shown(path))};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {QStringLiteral("cannot read %1: %2").arg(shown(path), file.errorString())};
    }
    // One byte more than a block tells a longer file without reading all of it.
    const QByteArray bytes = file.read(layout::kTuneBlockLength + 1);
    if (file.error() != QFileDevice::NoError) {
        return {QStringLiteral("cannot read %1: %2").arg(shown(path), file.errorString())};
    }
    if (bytes.size() != layout::kTuneBlockLength || !file.atEnd()) {
        const qint64 size = file.size() > 0 ? file.size() : bytes.size();
        return {QStringLiteral("%1 holds %2 bytes; a tuning block file holds exactly %3 "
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
    const QFileInfo info(path);
    if (info.isDir()) {
        return {QStringLiteral("%1 is a directory").arg(shown(path))};
    }
    if (overwrite == Overwrite::Replace) {
        // QSaveFile writes beside the file and renames over it on commit.
        QSaveFile file(path);
        const QByteArray bytes = toBytes(block);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
            !file.commit()) {
            return {QStringLiteral("cannot write %1: %2").arg(shown(path), file.errorString())};
        }
        return {};
    }
    if (info.exists() || info.isSymLink()) {
        return existsError(path);
    }
    QString error;
    switch (placeNew(path, block, error)) {
        case Placed::Done:
            return {};
        case Placed::Exists:
            return existsError(path);
        case Placed::Failed:
            break;
    }
    return {error};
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

FileResult saveBackup(const QString& file, const TuneBlock& block, const QDateTime& when,
                      QString& path) {
    for (int sequence = 1; sequence <= kMaxBackupSequence; ++sequence) {
        const QString candidate = backupPath(file, when, sequence);
        if (QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink()) {
            continue;
        }
        QString error;
        switch (placeNew(candidate, block, error)) {
            case Placed::Done:
                path = candidate;
                return {};
            case Placed::Exists:
                continue;  // taken meanwhile: the next name
            case Placed::Failed:
                return {QStringLiteral("backup: ") + error};
        }
    }
    return {QStringLiteral("cannot write a backup beside %1: %2 backups of this second exist")
                .arg(shown(file), QString::number(kMaxBackupSequence))};
}

}  // namespace tavrel::cli
