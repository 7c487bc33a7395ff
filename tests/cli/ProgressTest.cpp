// Progress: a bar redrawn in place on a terminal that can, one line a phase elsewhere, nothing
// with --quiet; notes in every style.

#include <gtest/gtest.h>

#include <QTextStream>

#include "Progress.h"

namespace tavrel::cli {
namespace {

using Style = Progress::Style;

// Two phases as a write's backup and write run them, the second stopped at a half, with a
// restart note in the first.
QString twoPhases(Style style) {
    QString text;
    QTextStream stream(&text);
    {
        // The inner scope destroys the Progress before the text is returned. The second phase has
        // no end call, so its line can only come from the destructor.
        Progress progress(stream, style);
        progress.begin(QStringLiteral("backup"));
        // A repeated value and one that is no whole percent (1/16 is 6.25%) must not add lines of
        // their own.
        for (double f : {0.0, 0.0, 1.0 / 16, 0.5}) {
            progress.update(f);
        }
        progress.note(QStringLiteral("starting again"));
        // After the restart the fraction falls back to 0, and the phase still tells only the last
        // value it reached.
        for (double f : {0.0, 0.5, 1.0}) {
            progress.update(f);
        }
        progress.end();
        progress.begin(QStringLiteral("write"));
        progress.update(0.0);
        progress.update(0.5);
    }  // the phase ends with the progress, as a stopped transfer's does
    return text;
}

// The note is written at once, but a phase's line only when the phase ends, so the note stands
// above "backup: 100%" although it came in the middle of that phase.
TEST(ProgressTest, OffATerminalOneLineAPhaseTellsHowFarItCame) {
    EXPECT_EQ(twoPhases(Style::Lines),
              QStringLiteral("starting again\nbackup: 100%\nwrite: 50%\n"));
}

TEST(ProgressTest, QuietShowsNoProgressButKeepsTheNotes) {
    EXPECT_EQ(twoPhases(Style::None), QStringLiteral("starting again\n"));
}

TEST(ProgressTest, APhaseThatNeverBeganTellsNothing) {
    QString text;
    QTextStream stream(&text);
    {
        Progress progress(stream, Style::Lines);
        // Neither this end nor the destructor after it may print a line, as there is no phase to
        // name.
        progress.end();
    }
    EXPECT_TRUE(text.isEmpty()) << text.toStdString();
}

TEST(ProgressTest, BarRedrawsInPlaceAndNotesGoAboveIt) {
    QString text;
    QTextStream stream(&text);
    Progress progress(stream, Style::Bar);
    progress.begin(QStringLiteral("write"));
    progress.update(0.25);
    progress.note(QStringLiteral("note"));
    progress.update(1.0);
    progress.end();
    // The carriage return goes back to the first column and the escape sequence erases to the end
    // of the line, so nothing of the earlier bar is left over.
    const QString redraw = QStringLiteral("\r\x1b[K");
    // begin alone draws nothing. The update draws 25%; the note erases that bar, takes its line
    // and has the same bar drawn again below; the next update redraws it at 100%, and end adds the
    // line break.
    EXPECT_EQ(text, redraw + Progress::barLine(QStringLiteral("write"), 25) + redraw +
                        QStringLiteral("note\n") + Progress::barLine(QStringLiteral("write"), 25) +
                        redraw + Progress::barLine(QStringLiteral("write"), 100) +
                        QLatin1Char('\n'));
    // The bar has 32 cells, so 25% fills 8. The name is padded to ten columns and the percent to
    // three, which keeps the bars of different phases aligned.
    EXPECT_EQ(Progress::barLine(QStringLiteral("write"), 25),
              QStringLiteral("write      [########                        ]  25%"));
    EXPECT_EQ(Progress::barLine(QStringLiteral("read"), 100),
              QStringLiteral("read       [################################] 100%"));
}

// term is the terminal type as the environment would give it, and it may be empty.
struct TerminalCase {
    bool isTerminal;
    const char* term;
    bool redraws;
};

class TerminalKindTest : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(TerminalKindTest, OnlyATerminalThatCanEraseALineGetsTheBar) {
    const TerminalCase c = GetParam();
    EXPECT_EQ(terminalRedraws(c.isTerminal, QByteArray(c.term)), c.redraws);
    const Style style =
        Progress::styleFor(terminalRedraws(c.isTerminal, QByteArray(c.term)), false);
    // A terminal that cannot redraw falls back to lines, not to silence.
    EXPECT_EQ(style, c.redraws ? Style::Bar : Style::Lines);
    EXPECT_EQ(Progress::styleFor(c.redraws, true), Style::None) << "--quiet wins everywhere";
}

// Both conditions are needed: a dumb or unnamed terminal gets no bar, and neither does a capable
// type when the output is no terminal.
INSTANTIATE_TEST_SUITE_P(Kinds, TerminalKindTest,
                         ::testing::Values(TerminalCase{true, "xterm-256color", true},
                                           TerminalCase{true, "linux", true},
                                           TerminalCase{true, "dumb", false},
                                           TerminalCase{true, "", false},
                                           TerminalCase{false, "xterm-256color", false},
                                           TerminalCase{false, "", false}));

}  // namespace
}  // namespace tavrel::cli
