#include "HelpText.h"

#include <QStringList>
#include <algorithm>

namespace tavrel::cli {

namespace {

struct ExitStatusLine {
    ExitCode code;
    bool everyCommand;
    const char* text;
};

const ExitStatusLine kExitStatusLines[] = {
    {ExitCode::Ok, true, "  0  success\n"},
    {ExitCode::Internal, true, "  1  internal error of tavrel-cli\n"},
    {ExitCode::Usage, true,
     "  2  usage: unknown command or option, missing or malformed argument; set: an\n"
     "     unknown field or a value that is no number; --trace naming FILE or a backup;\n"
     "     a line of the --limits file that is no rule (its number is told)\n"},
    {ExitCode::File, true,
     "  3  file: a file cannot be read or written (the system's reason follows), is not\n"
     "     a regular file of 256 bytes, or exists (read, --trace, history --out); or the\n"
     "     output cannot be written; or the unit records cannot be used (history, records\n"
     "     check, restore, --records-required), or hold no such record\n"},
    {ExitCode::Port, false,
     "  4  port: the serial port cannot be opened, went away during a transfer, or\n"
     "     nothing came back, not even the echo (the port or the cable)\n"},
    {ExitCode::Radio, false,
     "  5  radio: the cable echoed but the radio did not answer, or answered wrongly,\n"
     "     after the silent restarts; or the transfer was stopped by Ctrl+C or SIGTERM\n"},
    {ExitCode::Mismatch, false,
     "  6  mismatch: the radio's block differs from FILE (verify, or read-back of write\n"
     "     and apply); diff: A and B differ; records check: a record was changed or\n"
     "     removed, or is not the --head noted; history, restore: a record they would\n"
     "     show or use, or its block, no longer matches its SHA-256; nothing written\n"},
    {ExitCode::Refused, false,
     "  7  refused: the checks before a write refused the block (write, apply, restore),\n"
     "     it is outside the limits of --limits, or restore found another unit's\n"
     "     calibration in the radio; nothing was written\n"},
    {ExitCode::OutOfLimits, false,
     "  8  out of limits: check found the block outside a rule of the limits file\n"},
    {ExitCode::NoRecords, false,
     "  9  no records: the records location holds no records database (no file, or its\n"
     "     tables are gone); nothing is made there\n"},
};

}  // namespace

QString wrapped(const QString& text, qsizetype width) {
    QString result;
    qsizetype lineLength = 0;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (lineLength > 0 && lineLength + 1 + word.size() > width) {
            result += QLatin1Char('\n');
            lineLength = 0;
        } else if (lineLength > 0) {
            result += QLatin1Char(' ');
            ++lineLength;
        }
        result += word;
        lineLength += word.size();
    }
    return result;
}

QString exitStatusText(const std::optional<std::vector<ExitCode>>& given) {
    QString text = QStringLiteral("Exit status:\n");
    for (const ExitStatusLine& line : kExitStatusLines) {
        if (!given || line.everyCommand ||
            std::find(given->begin(), given->end(), line.code) != given->end()) {
            text += QString::fromUtf8(line.text);
        }
    }
    return text;
}

}  // namespace tavrel::cli
