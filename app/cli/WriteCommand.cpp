// tavrel-cli write: a saved block into the radio, with the checks, a backup before and a
// read-back after.

#include "BlockFile.h"
#include "CommandList.h"
#include "CommandRecord.h"
#include "CommonOptions.h"
#include "ConsoleReport.h"
#include "RadioOperations.h"
#include "RadioSession.h"

namespace tavrel::cli {

namespace {

// The rules named here are the ones bench/BlockChecks.cpp applies: the blank block, the band
// nibbles above 9, the band order, and the exception for bytes the radio already holds. A rule
// changed there needs its sentence changed here, because nothing ties the two together. Each line
// carries its own line break.
const char kDescription[] =
    "Writes the 256-byte tuning block in FILE into the radio. First it checks FILE: a block\n"
    "whose every byte is 00 or FF (erased or blank), band-limit bytes that are not packed\n"
    "decimal, or a BandLow not below BandHigh is refused, naming each finding, unless\n"
    "--force is given or the radio already holds those same bytes (so a block read from a\n"
    "radio can always go back into it). Values outside the window's ranges are warnings.\n"
    "Then it reads the radio and saves that block beside FILE as\n"
    "STEM.backup-YYYYMMDD-HHMMSS.bin (never over an existing file; --no-backup skips it,\n"
    "and with it the radio's say in the checks). After the write it reads the block back\n"
    "and compares it; a difference is an error that lists the fields and bytes.\n"
    "With --limits, a FILE outside a rule of LIMITS (as check judges it) is refused before\n"
    "the radio is asked anything, naming each value outside; --force writes it all the same.";

// Hands the whole job to bench::writeBlock and only translates on either side: the parsed request
// goes in as plain values, and the outcome comes back as the command's exit code.
ExitCode runWrite(const CliRequest& request, Console& console, const RunSettings& settings) {
    // One face serves the whole run. It supplies the link, is passed to writeBlock as its last
    // argument and then closes the command, so it has to be created first and outlive the call.
    RadioFace face(request, console, settings, shown(request.file));
    // The nested braces are filled by position, so their order must follow the members of the
    // structs they build. The backup flag is turned round on the way: --no-backup sets noBackup to
    // true, and writeBlock receives false. The limits go in twice, as given and in the form shown
    // to the user.
    const bench::Outcome outcome =
        bench::writeBlock(face.link(),
                          {request.file,
                           !request.noBackup,
                           {request.force, request.limits, shown(request.limits), settings.now}},
                          face);
    return face.finishWrite(outcome);
}

}  // namespace

// The command is built on the first call and lives until the program ends, so callers may keep the
// reference. Designated initializers must stay in the order in which CliCommand declares its
// members, or this does not compile. runWrite is reached only through the recorded wrapper, which
// pairs with the options that withRecording returns.
const CliCommand& writeCommand() {
    static const CliCommand command{
        .name = QStringLiteral("write"),
        .summary =
            QStringLiteral("write FILE into the radio, with a backup before and a read-back after"),
        .description = QString::fromUtf8(kDescription),
        .options = withRecording(
            {portOption(),
             flagOption(QCommandLineOption(
                            QStringLiteral("no-backup"),
                            QStringLiteral("Do not read and save the radio's block first.")),
                        &CliRequest::noBackup),
             forceOption(QStringLiteral("Write even what the checks or the limits refuse.")),
             limitsOption(kLimitsHelp, false), jsonOption(kRadioJsonHelp), traceOption(),
             quietOption()}),
        .arguments = {blockFileArgument(QStringLiteral("FILE"),
                                        QStringLiteral("The block file to write (256 bytes)."))},
        .takeArguments = oneFile(),
        .statuses = {ExitCode::Port, ExitCode::Radio, ExitCode::Mismatch, ExitCode::Refused},
        .statusWords =
            {
                {ExitCode::File,
                 QStringLiteral("FILE cannot be read (the system's reason follows) or is not a "
                                "regular file of 256 bytes; the backup cannot be written")},
                {ExitCode::Mismatch,
                 QStringLiteral("the read-back of the radio differs from FILE")},
                {ExitCode::Refused,
                 QStringLiteral("the checks before a write refused FILE, or it is outside the "
                                "rules of LIMITS; nothing was written")},
            },
        .run = recorded<runWrite>,
    };
    return command;
}

}  // namespace tavrel::cli
