#pragma once

#include <QString>

namespace tavrel::bench {

/** Which transfer of an operation runs: what the progress and the trace call it, and its record. */
enum class TransferPhase { Read, Verify, Backup, Write, ReadBack };

/** "read", "verify", "backup", "write" or "read-back". */
QString phaseName(TransferPhase phase);

/** The phase reads the radio (everything but the write). */
inline bool readsRadio(TransferPhase phase) { return phase != TransferPhase::Write; }

}  // namespace tavrel::bench
