// Progress: plain lines for a log, a bar redrawn in place on a terminal.

#include <gtest/gtest.h>

#include <QTextStream>

#include "Progress.h"

namespace tavrel::cli {
namespace {

// Six updates give four lines: the second 0.0 and the second 0.5 would repeat a percentage, and
// 1/16, which is 6.25 %, is shown as 6%.
TEST(ProgressTest, PlainLinesOncePerPercentage) {
    QString text;
    QTextStream stream(&text);
    {
        // The inner block destroys progress before the text is compared, so output from its
        // destructor would count too.
        Progress progress(stream, false);
        progress.begin(QStringLiteral("read"));
        for (double f : {0.0, 0.0, 1.0 / 16, 0.5, 0.5, 1.0}) {
            progress.update(f);
        }
        progress.note(QStringLiteral("starting again"));
    }
    EXPECT_EQ(text, QStringLiteral("read: 0%\nread: 6%\nread: 50%\nread: 100%\nstarting again\n"));
}

TEST(ProgressTest, BarRedrawsInPlaceAndNotesGoAboveIt) {
    QString text;
    QTextStream stream(&text);
    Progress progress(stream, true);
    progress.begin(QStringLiteral("write"));
    progress.update(0.25);
    progress.note(QStringLiteral("note"));
    progress.update(1.0);
    progress.end();
    // Carriage return, then the terminal sequence that erases from the cursor to the line's end.
    const QString redraw = QStringLiteral("\r\x1b[K");
    EXPECT_EQ(text, redraw + Progress::barLine(QStringLiteral("write"), 25) + redraw +
                        QStringLiteral("note\n") + Progress::barLine(QStringLiteral("write"), 25) +
                        redraw + Progress::barLine(QStringLiteral("write"), 100) +
                        QLatin1Char('\n'));
    // The comparison above uses barLine itself, so the layout is pinned here: 25 % fills 8 of 32
    // cells.
    EXPECT_EQ(Progress::barLine(QStringLiteral("write"), 25),
              QStringLiteral("write      [########                        ]  25%"));
    EXPECT_EQ(Progress::barLine(QStringLiteral("read"), 100),
              QStringLiteral("read       [################################] 100%"));
}

}  // namespace
}  // namespace tavrel::cli
