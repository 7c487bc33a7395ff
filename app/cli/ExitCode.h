#pragma once

namespace tavrel::cli {

/**
 * The exit status of tavrel-cli, one value for each kind of trouble, so a script can tell a
 * typing mistake from an unplugged cable from a radio that did not take a write.
 */
enum class ExitCode : int {
    Ok = 0,
    Internal = 1,  // a fault of this program itself
    Usage = 2,     // unknown command or option, missing or malformed argument
    File = 3,      // a block file cannot be read or written, has the wrong size, or exists;
                   // or the output of show cannot be written
    Port = 4,      // the serial port cannot be opened, or went away during a transfer
    Radio = 5,     // the radio did not answer, or answered wrongly
    Mismatch = 6,  // the radio's block differs from the file (verify, or read-back of a write);
                   // or the two files of diff differ
    Refused = 7,   // the checks before a write refused the block; nothing was written
    // check: the block fails a rule of the limits file
    OutOfLimits = 8,
    // records check, history: the records location holds no records (no database file, or
    // its tables are gone); nothing was made there
    NoRecords = 9,
};

inline int toInt(ExitCode code) { return static_cast<int>(code); }

}  // namespace tavrel::cli
