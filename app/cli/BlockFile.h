#pragma once

#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>

#include "TuneImage.h"
#include "TuneLayout.h"

namespace tavrel::cli {

/** The tuning block 0x0700-0x07FF as a block file holds it: 256 raw bytes, lowest address first. */
using TuneBlock = std::array<std::uint8_t, layout::kTuneBlockLength>;

TuneBlock blockFromImage(const TuneImage& image);
void blockToImage(const TuneBlock& block, TuneImage& image);

/** What a file operation tells the technician when it fails; ok() when it did not. */
struct FileResult {
    QString error;
    bool ok() const { return error.isEmpty(); }
};

/** Reads a block file, which must hold exactly 256 bytes. */
FileResult loadBlock(const QString& path, TuneBlock& block);

enum class Overwrite { Never, Replace };

/**
 * Writes the block to path atomically: into a temporary file beside it, then renamed into
 * place, so a reader never sees half a block. With Overwrite::Never an existing path is left
 * as it is and the save fails, even if the file appears while the block is being written.
 */
FileResult saveBlock(const QString& path, const TuneBlock& block, Overwrite overwrite);

/**
 * The name of the backup of the radio's block taken before file is written: beside file,
 * "STEM.backup-YYYYMMDD-HHMMSS.bin" at the local time when; a second backup within the same
 * second gets "-2" before ".bin", and so on (sequence 1 has none).
 */
QString backupPath(const QString& file, const QDateTime& when, int sequence = 1);

/**
 * Saves block under the first backup name for file and when that is free, never over an
 * existing file. path receives the name used.
 */
FileResult saveBackup(const QString& file, const TuneBlock& block, const QDateTime& when,
                      QString& path);

}  // namespace tavrel::cli
