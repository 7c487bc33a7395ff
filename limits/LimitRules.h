#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The limits file a line engineer writes by hand: one rule a line, `NAME = LOW..HIGH` or
// `NAME = NOMINAL +- TOLERANCE`, a frequency-point row taking a point, a span or all of them.
// The parser knows no field: the caller gives the names it accepts, so the file speaks the names
// `tavrel-cli show` prints. tavrel-cli's check, write, apply, restore, plot and report use it.
namespace tavrel::limits {

/** A name a rule may limit: a single value (points 0) or a row of frequency points 1..points. */
struct LimitName {
    QString name;
    int points = 0;
};

/** One rule of a limits file. */
struct Rule {
    int line = 0;  // in the file, from 1
    QString name;
    /** The points of a row the rule covers, 1-based and inclusive; both 0 for a single value. */
    int firstPoint = 0;
    int lastPoint = 0;
    int low = 0;  // inclusive
    int high = 0;
    /** Set when the rule was written as NOMINAL +- TOLERANCE. */
    std::optional<int> nominal;
    std::optional<int> tolerance;

    bool isRow() const { return firstPoint > 0; }
    bool covers(int point) const { return point >= firstPoint && point <= lastPoint; }
    /** What the rule limits, as a file would write it: "BandLow", "Sensitivity[1..8]". */
    QString target() const;
    /** Its limits as written, with the range a tolerance gives: "6..10", "35 +- 5 (30..40)". */
    QString limitsText() const;
};

/** A line of the file that is not a rule, and what is wrong with it. */
struct LineError {
    int line = 0;  // 0 when the fault is the file's as a whole: unreadable, or without a rule
    QString text;  // the line as written, without its line end
    QString message;
};

/** A parsed limits file: its rules in file order, or every line that is wrong. */
struct RuleSet {
    QList<Rule> rules;
    QList<LineError> errors;
    /** The file could not be read at all (missing, not a regular file, too large, not UTF-8). */
    bool unreadable = false;

    bool ok() const { return errors.isEmpty(); }
    /** The rules that limit point `point` of row `name` (or the single value when point is 0). */
    QList<const Rule*> rulesFor(const QString& name, int point = 0) const;
};

/**
 * Every error, one a line, as "LIMITS:LINE: message: TEXT". The line is the file's, written by
 * anyone: its control characters are shown as \xHH, never sent to the terminal as they are.
 */
QString formatErrors(const RuleSet& set, const QString& fileName);

/**
 * Parses the text of a limits file against the names the caller accepts. A wrong line is
 * reported with its number and what is wrong; every wrong line is reported, and no rule of a
 * file with a wrong line should be used. A text without a rule is an error too: judged by it,
 * every block would pass.
 */
RuleSet parseLimits(QStringView text, const QList<LimitName>& names);

/**
 * Reads and parses a limits file (UTF-8); a file that cannot be read is an error of line 0 and
 * marks the set unreadable. Only a regular file of at most 1 MiB is read: a FIFO, a device or
 * a directory is refused at once, without waiting on it or reading it.
 */
RuleSet readLimitsFile(const QString& path, const QList<LimitName>& names);
/** The same for a path as the system holds it, in bytes (a name that is not UTF-8 too). */
RuleSet readLimitsFile(const QByteArray& systemPath, const QList<LimitName>& names);

}  // namespace tavrel::limits
