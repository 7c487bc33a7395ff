#pragma once

// The README's console examples as the readme test runs them: the blocks, their commands with
// the lines each is shown to print, and the rules that make a run's output comparable with
// those lines (paths, times, digests and durations differ from one run to the next).

#include <QString>
#include <QStringList>
#include <vector>

namespace tavrel::test::readme {

/** One "$ " line of a console block (with its continuation lines) and the lines shown after. */
struct ConsoleCommand {
    int line = 0;  // 1-based, in the README
    QString text;  // as bash takes it: a continuation keeps its backslash and newline
    QStringList expected;
    int expectedLine = 0;  // the README line of expected.front()
    /** Ends in "&": it runs on, and is compared once it printed as many lines as shown. */
    bool background = false;
};

/** A ```console block: where it begins, the heading it stands under, and its commands. */
struct ConsoleBlock {
    int line = 0;
    QString heading;
    /** The reason of a "<!-- not run: REASON -->" just before the block; empty: it runs. */
    QString notRun;
    std::vector<ConsoleCommand> commands;
};

struct ParsedReadme {
    std::vector<ConsoleBlock> blocks;
    /** What could not be read as a console block, with its line ("README.md:12: ..."). */
    QStringList errors;
};

ParsedReadme consoleBlocks(const QString& readme);

/** Where a run's own paths and names stand, to be written as the README writes them. */
struct RunPlaces {
    QString folder;  // the temporary folder; its "home", "work" and "tmp" are HOME, . and TMPDIR
    QString login;   // the account the test runs as, the operator of a record by default
};

/**
 * A line of a run's output as the README would show it: the run's home as /home/mei, its
 * working folder as /home/mei/tavrel, its TMPDIR as /tmp, and in a record's heading line the
 * login as mei. Then comparable().
 */
QString asReadmeWrites(const QString& line, const RunPlaces& places);

/**
 * A line, of the README or of a run, with what differs between runs put in words:
 *  - the virtual radio's terminal, /tmp/tavrel-radio-XXXXXX/ttyRADIO<pid>x<n>, and /dev/pts/N;
 *  - times: "YYYY-MM-DD HH:MM:SS UTC", ISO 8601 with a Z, and the stamp of a backup or a
 *    came-with file's name (YYYYMMDD-HHMMSS and its -N when two fall in one second);
 *  - SHA-256 digests (64 hexadecimal digits), since every record holds its time;
 *  - durations: a session's "in N s", the doctor's round trip "median X ms, worst Y ms";
 *  - the version after "tavrel-cli ".
 * Nothing else: a count, a record number, a field's value or a word still has to match.
 */
QString comparable(const QString& line);

/**
 * A progress bar as a terminal shows it ("read       [#####...] 100%") written as a log shows
 * it ("read: 100%"), which is how the test's commands print it; empty for any other line.
 */
QString barAsLogged(const QString& line);
/** A progress line as a log shows it, "PHASE: N%". */
bool isLoggedProgress(const QString& line);

}  // namespace tavrel::test::readme
