#pragma once

#include <QByteArray>
#include <QString>
#include <QTextStream>

namespace tavrel::cli {

/**
 * Shows how far a transfer has come. On a terminal that can redraw a line, a bar redrawn in
 * place; elsewhere (a log, a pipe, a dumb terminal) one plain line a phase, when it ends, with
 * how far it came; with --quiet nothing. Notes (a silent restart, a warning) go on lines of
 * their own in every style.
 */
class Progress {
public:
    static constexpr int kBarWidth = 32;

    /** How progress is shown. */
    enum class Style {
        /** A bar redrawn in place with each percentage. */
        Bar,
        /** One line a phase, once it ends: "read: 100%". */
        Lines,
        /** No progress at all; notes still. */
        None,
    };

    Progress(QTextStream& stream, Style style) : stream_(stream), style_(style) {}
    ~Progress() { end(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    /** A transfer begins; phase names it ("read", "write", "read-back"). */
    void begin(const QString& phase);
    /** The share done, 0 to 1. */
    void update(double fraction);
    /** A line of its own, above the bar. */
    void note(const QString& text);
    /** The transfer is over: the bar's line is finished, or the phase's line told. */
    void end();

    /** The bar's line for a percentage: "read       [########        ]  25%". */
    static QString barLine(const QString& phase, int percent);

    /** The style where the stream can (or cannot) redraw a line; none when quiet. */
    static Style styleFor(bool redraws, bool quiet);

private:
    QTextStream& stream_;
    Style style_;
    QString phase_;
    bool begun_ = false;
    int percent_ = -1;  // last shown (Bar) or reached (Lines); -1 before the first
    bool barDrawn_ = false;
};

/**
 * Whether a stream can redraw a line: it is a terminal, and its kind (TERM) is one that knows
 * how; an unset, empty or "dumb" one prints the erase as garbage.
 */
bool terminalRedraws(bool isTerminal, const QByteArray& term);
/** Whether standard error is a terminal that can redraw a line, by the program's TERM. */
bool stderrRedraws();

}  // namespace tavrel::cli
