// How the readme test reads a console block, and that the words it puts on what differs
// between runs leave every other difference standing.

#include <gtest/gtest.h>

#include "ConsoleBlocks.h"

namespace tavrel::test::readme {
namespace {

TEST(ConsoleBlocks, ReadsCommandsOutputsContinuationsAndTheMarkOfABlockNotRun) {
    const ParsedReadme parsed =
        consoleBlocks(QStringLiteral("# Tavrel\n"
                                     "```sh\n"
                                     "$ not a console block\n"
                                     "```\n"
                                     "## Records\n"
                                     "```console\n"
                                     "$ radio &   # first\n"
                                     "/tmp/x\n"
                                     "$ tavrel-cli report --batch \\\n"
                                     "      --out batch.pdf\n"
                                     "wrote it\n"
                                     "\n"
                                     "$ kill %1\n"
                                     "```\n"
                                     "<!-- not run: it needs root -->\n"
                                     "\n"
                                     "```console\n"
                                     "$ sudo true && echo yes &\n"
                                     "```\n"));
    EXPECT_TRUE(parsed.errors.isEmpty()) << parsed.errors.join(QLatin1Char('\n')).toStdString();
    // Two, not three: the "sh" block is skipped together with its "$ " line. The check is an
    // ASSERT because the lines after it index into the blocks.
    ASSERT_EQ(parsed.blocks.size(), 2u);
    const ConsoleBlock& first = parsed.blocks[0];
    // A block is numbered by its opening fence, not by its first command.
    EXPECT_EQ(first.line, 6);
    // The nearest heading above wins over "Tavrel", and its "#" signs are dropped.
    EXPECT_EQ(first.heading, QStringLiteral("Records"));
    EXPECT_TRUE(first.notRun.isEmpty());
    ASSERT_EQ(first.commands.size(), 3u);
    EXPECT_EQ(first.commands[0].text, QStringLiteral("radio &   # first"));
    // The comment after the "&" does not hide it, and it stays in the text that bash gets.
    EXPECT_TRUE(first.commands[0].background);
    EXPECT_EQ(first.commands[0].expected, QStringList{QStringLiteral("/tmp/x")});
    EXPECT_EQ(first.commands[0].expectedLine, 8);
    // The backslash, the newline and the second line's indentation are kept, so bash joins the
    // lines itself.
    EXPECT_EQ(first.commands[1].text,
              QStringLiteral("tavrel-cli report --batch \\\n      --out batch.pdf"));
    EXPECT_FALSE(first.commands[1].background);
    EXPECT_EQ(first.commands[1].expected, (QStringList{QStringLiteral("wrote it"), QString()}));
    EXPECT_EQ(first.commands[2].line, 13);
    EXPECT_TRUE(first.commands[2].expected.isEmpty());
    EXPECT_EQ(parsed.blocks[1].notRun, QStringLiteral("it needs root"));
    // Holds both "&&" and a closing "&"; only the last one decides.
    EXPECT_TRUE(parsed.blocks[1].commands[0].background);
    EXPECT_EQ(parsed.blocks[1].commands[0].text, QStringLiteral("sudo true && echo yes &"));
}

TEST(ConsoleBlocks, NamesABlockThatCannotBeRead) {
    const ParsedReadme parsed = consoleBlocks(QStringLiteral(
        "```console\noutput first\n$ true\n```\n<!-- not run: -->\n```console\n$ true\n"));
    ASSERT_EQ(parsed.errors.size(), 3) << parsed.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(parsed.errors[0].startsWith(QStringLiteral("README.md:2: output before")));
    EXPECT_TRUE(parsed.errors[1].startsWith(QStringLiteral("README.md:6: \"not run\" without")));
    // Found only after the last line, but reported at the opening fence.
    EXPECT_TRUE(parsed.errors[2].startsWith(QStringLiteral("README.md:6: a console block that")));
}

// A line as the README shows it, a line as a run might print it, and whether the two must be equal
// once both went through comparable().
struct Pair {
    const char* readme;
    const char* printed;
    bool same;
};

// Each rule takes what differs between runs and nothing more: the counts, record numbers,
// values and words beside it still count.
const Pair kPairs[] = {
    {"saved the radio's block in edited.backup-20261222-084854.bin",
     "saved the radio's block in edited.backup-20270101-101010-2.bin", true},
    {"saved the radio's block in edited.backup-20261222-084854.bin",
     "saved the radio's block in tuned.backup-20261222-084854.bin", false},
    {"#3  2026-12-24 23:11:12 UTC  unit 4711  mei  read  done",
     "#3  2027-01-01 09:00:00 UTC  unit 4711  mei  read  done", true},
    {"#3  2026-12-24 23:11:12 UTC  unit 4711  mei  read  done",
     "#4  2026-12-24 23:11:12 UTC  unit 4711  mei  read  done", false},
    {"wrote record 1 of unit 4711 (read, 2026-12-24T23:11:12.318Z) into x",
     "wrote record 1 of unit 4711 (read, 2027-01-01T00:00:01.5Z) into x", true},
    {"head 5:3f9a6c0e51d2b7a48c1e9f0d2a6b5c4e3f2a1b0c9d8e7f6a5b4c3d2e1f0a9b8c",
     "head 5:0000000000000000000000000000000000000000000000000000000000000000", true},
    {"head 5:3f9a6c0e51d2b7a48c1e9f0d2a6b5c4e3f2a1b0c9d8e7f6a5b4c3d2e1f0a9b8c",
     "head 6:3f9a6c0e51d2b7a48c1e9f0d2a6b5c4e3f2a1b0c9d8e7f6a5b4c3d2e1f0a9b8c", false},
    {"the window was closed after 1 write in 9 s", "the window was closed after 1 write in 12 s",
     true},
    {"the window was closed after 1 write in 9 s", "the window was closed after 2 writes in 9 s",
     false},
    {"   round trip per byte: median 0.56 ms, worst 0.76 ms",
     "   round trip per byte: median 1.20 ms, worst 13.07 ms", true},
    {"3. The quiet line: nothing came in within 500 ms with nothing sent",
     "3. The quiet line: nothing came in within 400 ms with nothing sent", false},
    {"    port COM5 (/home/mei/radio), bench bench-3, tavrel-cli 1.0.4",
     "    port COM5 (/home/mei/radio), bench bench-3, tavrel-cli 1.1.0", true},
    {"    port COM5 (/home/mei/radio), bench bench-3, tavrel-cli 1.0.4",
     "    port COM5 (/home/mei/radio), bench vm, tavrel-cli 1.0.4", false},
    {"tavrel-cli doctor: /tmp/tavrel-radio-qvFF2z/ttyRADIO5696x0 (nothing is written)",
     "tavrel-cli doctor: /tmp/tavrel-radio-Ab12Cd/ttyRADIO17x3 (nothing is written)", true},
    {"   device:  /dev/pts/1", "   device:  /dev/pts/12", true},
    {"   device:  /dev/pts/1", "   device:  /dev/ttyUSB0", false},
};

// The pairs marked false guard against a rule that takes too much. Both backup names of the first
// pair become "edited.backup-<stamp>.bin", whereas "tuned.backup-..." keeps its own first word and
// stays different. "within 500 ms" is untouched, since the rule for durations wants the separate
// word "in" and a plain "s".
TEST(ConsoleBlocks, PutsWordsOnWhatDiffersBetweenRunsAndOnNothingElse) {
    for (const Pair& pair : kPairs) {
        // All pairs share one EXPECT_EQ, so the trace tells which of them failed.
        SCOPED_TRACE(pair.printed);
        // Compares the outcome with pair.same, so a pair fails when its lines wrongly differ and
        // also when they wrongly agree.
        EXPECT_EQ(comparable(QString::fromUtf8(pair.readme)) ==
                      comparable(QString::fromUtf8(pair.printed)),
                  pair.same)
            << comparable(QString::fromUtf8(pair.readme)).toStdString();
    }
}

TEST(ConsoleBlocks, WritesTheRunsPlacesAndLoginAsTheReadmeDoes) {
    // The folder has a "/tmp" in its own path, which must not be taken for the run's TMPDIR, and
    // the login is not "mei", so the login's replacement is exercised.
    const RunPlaces places{QStringLiteral("/var/tmp/t-1"), QStringLiteral("root")};
    EXPECT_EQ(asReadmeWrites(QStringLiteral("port COM5 (/var/tmp/t-1/home/radio)"), places),
              QStringLiteral("port COM5 (/home/mei/radio)"));
    EXPECT_EQ(asReadmeWrites(QStringLiteral("in /var/tmp/t-1/work/came.bin"), places),
              QStringLiteral("in /home/mei/tavrel/came.bin"));
    // Takes two steps: the path first becomes "/tmp/tavrel-radio-Ab12Cd/ttyRADIO7x0", which the
    // terminal's rule then replaces whole.
    EXPECT_EQ(
        asReadmeWrites(QStringLiteral("/var/tmp/t-1/tmp/tavrel-radio-Ab12Cd/ttyRADIO7x0"), places),
        QStringLiteral("<radio's terminal>"));
    // The login is replaced while the date and time still stand there; only then do they become
    // "<time>".
    EXPECT_EQ(
        asReadmeWrites(QStringLiteral("#12  2027-01-01 08:20:45 UTC  unit 4711  root  read  done"),
                       places),
        QStringLiteral("#12  <time> UTC  unit 4711  mei  read  done"));
    // The login elsewhere is a word like any other.
    EXPECT_EQ(asReadmeWrites(QStringLiteral("    root  tuned"), places),
              QStringLiteral("    root  tuned"));
}

TEST(ConsoleBlocks, ReadsAProgressBarAsTheLogLineOfItsPhase) {
    // A phase may hold a hyphen, and the run of blanks before the bar is dropped.
    EXPECT_EQ(barAsLogged(QStringLiteral("read-back  [################################] 100%")),
              QStringLiteral("read-back: 100%"));
    // The blanks that pad the number to three places are dropped too.
    EXPECT_EQ(barAsLogged(QStringLiteral("write      [########                        ]  25%")),
              QStringLiteral("write: 25%"));
    // A line already in the log's form is no bar; the empty result is how a caller tells the two
    // apart.
    EXPECT_TRUE(barAsLogged(QStringLiteral("read: 100%")).isEmpty());
    EXPECT_TRUE(isLoggedProgress(QStringLiteral("backup: 100%")));
    // Has neither the colon nor the percent sign, so it stays in the comparison as ordinary
    // output.
    EXPECT_FALSE(isLoggedProgress(QStringLiteral("1 of 10 rules fail")));
}

}  // namespace
}  // namespace tavrel::test::readme
