#pragma once

#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>

#include "SafeFile.h"
#include "TuneImage.h"
#include "TuneLayout.h"

namespace tavrel {

/** The tuning block 0x0700-0x07FF as a block file holds it: 256 raw bytes, lowest address first. */
using TuneBlock = std::array<std::uint8_t, layout::kTuneBlockLength>;

TuneBlock blockFromImage(const TuneImage& image);
void blockToImage(const TuneBlock& block, TuneImage& image);

/**
 * Reads a block file, which must be a regular file of exactly 256 bytes; anything else (a
 * FIFO, a device) is refused without waiting on it.
 */
FileResult loadBlock(const QString& path, TuneBlock& block);

/**
 * Writes the block to path through a SafeFile, so a reader never sees half a block and a
 * failure leaves the old file whole. With Overwrite::Never an existing path is left as it is
 * and the save fails, even if the file appears while the block is being written.
 */
FileResult saveBlock(const QString& path, const TuneBlock& block, Overwrite overwrite);

/**
 * The name of the backup of the radio's block taken before file is written: beside file,
 * "STEM.backup-YYYYMMDD-HHMMSS.bin" at the local time when; a second backup within the same
 * second gets "-2" before ".bin", and so on (sequence 1 has none).
 */
QString backupPath(const QString& file, const QDateTime& when, int sequence = 1);

/**
 * The last part of a path is named as backupPath() names a backup, of any file: only backups
 * bear such names, and nothing but a backup may replace one.
 */
bool isBackupName(const QString& name);

/**
 * Saves block under the first backup name for file and when that is free, never over an
 * existing file. path receives the name used.
 */
FileResult saveBackup(const QString& file, const TuneBlock& block, const QDateTime& when,
                      QString& path);

}  // namespace tavrel
