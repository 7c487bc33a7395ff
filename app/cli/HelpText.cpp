/*
 * Keeps the wording of the exit statuses in one table and builds the help's text from it. A
 * status's name, its general words and the pieces of a command's words come from one row, which
 * factsOf finds. commandStatusWords joins those pieces with the words a command brings;
 * exitStatusLine numbers, fills and indents the result; exitStatusText runs the rows through it
 * under one heading. The order of the rows is the order of the listing and of allStatuses, so a
 * row's place matters as much as its words.
 */
#include "HelpText.h"

#include <QStringList>
#include <algorithm>

namespace tavrel::cli {

namespace {

/** A status: its name, its general words and what a command's words of it are made of. */
struct ExitStatusFacts {
    // The key factsOf searches by. It takes the first match, so each code belongs in one row only.
    ExitCode code;
    // True keeps the row in exitStatusText even when the caller's list leaves the status out.
    bool everyCommand;
    const char* name;
    /** The program's words of it, for its own help, the manual page and the README. */
    const char* general;
    /** What every command's words of it begin with. */
    const char* head;
    /** A command's words of it where the command has none of its own. */
    const char* body;
    /** What every command's words of it end with. */
    const char* tail;
};

// An empty string marks a piece the status lacks, and commandStatusWords leaves it out of the
// sentence. File has only a tail, so a command's own words "X" become "X; or the output cannot be
// written". Internal must stay the second row, because factsOf falls back to it by index.
const ExitStatusFacts kStatuses[] = {
    {ExitCode::Ok, true, "success", "", "", "", ""},
    {ExitCode::Internal, true, "internal error", "a fault of tavrel-cli itself", "",
     "a fault of tavrel-cli itself", ""},
    {ExitCode::Usage, true, "usage",
     "unknown command or option, missing or malformed argument; set: an unknown field or a "
     "value that is no number; --trace naming FILE or a backup; a line of the --limits file "
     "that is no rule (its number is told)",
     "an unknown option, a missing or malformed argument", "", ""},
    {ExitCode::File, true, "file",
     "a file cannot be read or written (the system's reason follows), is not a regular file "
     "of 256 bytes, or exists (read, --trace, history --out); or the output cannot be written; "
     "or the unit records cannot be used (history, records check, restore, "
     "--records-required), or hold no such record",
     "", "", "the output cannot be written"},
    {ExitCode::Port, false, "port",
     "the serial port cannot be opened, went away during a transfer, or nothing came back, not "
     "even the echo (the port or the cable)",
     "",
     "the serial port cannot be opened, went away during a transfer, or nothing came back, not "
     "even the echo (the port or the cable)",
     ""},
    {ExitCode::Radio, false, "radio",
     "the cable echoed but the radio did not answer, or answered wrongly, after the silent "
     "restarts; or the transfer was stopped by Ctrl+C or SIGTERM",
     "",
     "the cable echoed but the radio did not answer, or answered wrongly, after the silent "
     "restarts; or the transfer was stopped by Ctrl+C or SIGTERM",
     ""},
    {ExitCode::Mismatch, false, "mismatch",
     "the radio's block differs from FILE (verify, or read-back of write and apply); diff: A "
     "and B differ; records check: a record was changed or removed, or is not the --head "
     "noted; history, restore: a record they would show or use, or its block, no longer "
     "matches its SHA-256; nothing written",
     "", "the radio's block differs from FILE", ""},
    {ExitCode::Refused, false, "refused",
     "the checks before a write refused the block (write, apply, restore), it is outside the "
     "limits of --limits, or restore found another unit's calibration in the radio; nothing "
     "was written",
     "", "the checks before a write refused the block; nothing was written", ""},
    {ExitCode::OutOfLimits, false, "out of limits",
     "check found the block outside a rule of the limits file", "",
     "the block is outside a rule of the limits file", ""},
    {ExitCode::NoRecords, false, "no records",
     "the records location holds no records database (no file, or its tables are gone); "
     "nothing is made there",
     "",
     "the records location holds no records database (no file, or its tables are gone); "
     "nothing is made there",
     ""},
};

// The reference points into the static table, so callers may keep it.
const ExitStatusFacts& factsOf(ExitCode status) {
    for (const ExitStatusFacts& facts : kStatuses) {
        if (facts.code == status) {
            return facts;
        }
    }
    // Falls back to the internal error's row, so a code without a row still gives words rather
    // than reading past the table.
    return kStatuses[1];  // every ExitCode is in the table (ExitStatusTest)
}

// The number's column and the space after it.
constexpr qsizetype kStatusIndent = 5;

}  // namespace

QString programDescription() {
    return QStringLiteral(
        "Reads, writes, verifies and shows the radio's 256-byte tuning block (0x0700-0x07FF) "
        "over the programming cable, the companion of the Tavrel window for backups and "
        "restores; edits and compares saved blocks, applies a template's settings, lists the "
        "serial ports and tells the port, the cable and the radio apart. Every radio command is "
        "recorded with the unit it touched (--unit), so \"history\" tells what a unit held and "
        "what changed, and \"restore\" puts any recorded block back.");
}

// Fills greedily: a word goes on the current line if it fits, else it starts the next. Runs of
// spaces shrink to one, and spaces at either end vanish. A word longer than width is not split but
// stands on a line of its own that runs over.
QString wrapped(const QString& text, qsizetype width) {
    QString result;
    qsizetype lineLength = 0;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The 1 is the space before the word. With width 10 and 4 characters on the line, a word
        // of 5 fits exactly (4 + 1 + 5), and one of 6 breaks. The test for an empty line keeps an
        // overlong first word from leaving a blank line above it.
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

const std::vector<ExitCode>& allStatuses() {
    // Filled on the first call and kept, so the returned reference stays valid for the rest of the
    // run.
    static const std::vector<ExitCode> statuses = [] {
        std::vector<ExitCode> codes;
        for (const ExitStatusFacts& facts : kStatuses) {
            codes.push_back(facts.code);
        }
        return codes;
    }();
    return statuses;
}

bool everyCommandGives(ExitCode status) { return factsOf(status).everyCommand; }

QString statusName(ExitCode status) { return QString::fromUtf8(factsOf(status).name); }

QString generalStatusWords(ExitCode status) { return QString::fromUtf8(factsOf(status).general); }

QString commandStatusWords(ExitCode status, const std::optional<QString>& own,
                           const QStringList& added) {
    const ExitStatusFacts& facts = factsOf(status);
    // Own words replace the body even when they are empty; only a missing optional brings the body
    // in.
    QStringList parts{QString::fromUtf8(facts.head), own.value_or(QString::fromUtf8(facts.body))};
    parts << added;
    // An empty QString equals a null one, so this drops each empty piece. Without it the join
    // would leave a stray "; " where a status has no head or body.
    parts.removeAll(QString());
    const QString tail = QString::fromUtf8(facts.tail);
    if (tail.isEmpty()) {
        return parts.join(QStringLiteral("; "));
    }
    // With nothing before it the tail stands alone, without the "; or " that would otherwise open
    // the sentence.
    return parts.isEmpty() ? tail
                           : parts.join(QStringLiteral("; ")) + QStringLiteral("; or ") + tail;
}

QString exitStatusLine(ExitCode status, const QString& words) {
    const QString name = statusName(status);
    const QString text = words.isEmpty() ? name : name + QStringLiteral(": ") + words;
    const QString indent(kStatusIndent, QLatin1Char(' '));
    // Two spaces, one digit and two spaces make the five columns of kStatusIndent. A status of two
    // digits would push its first line one column past the lines below it.
    QString line = QStringLiteral("  %1  ").arg(toInt(status));
    // Filled to 86 - 5 = 81 characters first and indented afterwards, so the indented lines still
    // end within kHelpWidth.
    line += wrapped(text, kHelpWidth - kStatusIndent)
                .replace(QLatin1Char('\n'), QLatin1Char('\n') + indent);
    return line + QLatin1Char('\n');
}

QString exitStatusText(const std::optional<std::vector<ExitCode>>& given) {
    QString text = QStringLiteral("Exit status:\n");
    for (const ExitStatusFacts& facts : kStatuses) {
        // A missing list is tested first, which keeps given from being dereferenced when it is
        // empty. The table drives the loop, so the order of the given codes and any repeats do not
        // show. For Mismatch and NoRecords the result is six lines: the four of every command and
        // these two.
        if (!given || facts.everyCommand ||
            std::find(given->begin(), given->end(), facts.code) != given->end()) {
            text += exitStatusLine(facts.code, QString::fromUtf8(facts.general));
        }
    }
    return text;
}

}  // namespace tavrel::cli
