#pragma once

#include <QString>
#include <QTextStream>

namespace tavrel::cli {

/**
 * Shows how far a transfer has come: on a terminal a bar redrawn in place, otherwise one plain
 * line per step, which a log or a script can read. Notes (a silent restart) go on lines of
 * their own in both.
 */
class Progress {
public:
    static constexpr int kBarWidth = 32;

    Progress(QTextStream& stream, bool terminal) : stream_(stream), terminal_(terminal) {}
    ~Progress() { end(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    /** A transfer begins; phase names it ("read", "write", "read-back"). */
    void begin(const QString& phase);
    /** The share done, 0 to 1. */
    void update(double fraction);
    /** A line of its own, above the bar. */
    void note(const QString& text);
    /** The transfer is over: the bar's line is finished. */
    void end();

    /** The bar's line for a percentage: "read       [########        ]  25%". */
    static QString barLine(const QString& phase, int percent);

private:
    QTextStream& stream_;
    bool terminal_;
    QString phase_;
    int percent_ = -1;  // last shown; -1 before the first
    bool barDrawn_ = false;
};

/** Whether standard error is a terminal, where the bar can be redrawn. */
bool stderrIsTerminal();

}  // namespace tavrel::cli
