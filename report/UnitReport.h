#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QList>
#include <QString>

#include <optional>

#include "CurvesPicture.h"
#include "LimitJudge.h"

// The unit report for a line's paperwork: one page per unit (who, when, where, what tuning
// changed, pass or fail per limit, the curves), and for a batch a first page with its summary.
// The same HTML of each page gives the PDF (laid out by QTextDocument, painted onto QPdfWriter
// with the curves as vectors) and the HTML file. report uses it.
namespace tavrel::report {

/** A field the tuning changed, as shown: "35" → "40". */
struct FieldChange {
    QString name;     // as show prints it: "TxDeviationTotal"; a grid row's: "Sensitivity"
    QString caption;  // the window's caption: "发射总频偏"; may be empty
    QString before;
    QString after;
    int point = 0;  // a grid row's point, 1..16; 0 for a field of its own or a byte
};

/** A write the window made in a tuning session, as its page lists it. */
struct WindowWrite {
    QDateTime time;
    QString outcome;      // "done", "failed: port lost", "cancelled after 3 frames"
    QStringList changes;  // "Squelch 3 → 5", what it set out to change
};

/** A last tuning that was a session: its window's span and writes. */
struct SessionSheet {
    QDateTime start;
    QDateTime end;
    QString window;  // how the window went: "3 window writes in 12 min 5 s; the window was closed"
    QList<WindowWrite> writes;  // oldest first
};

struct UnitSheet {
    QString unit;
    QDateTime time;  // of the last tuning; printed in UTC
    QString operatorName;
    QString bench;  // the host
    QString cable;  // the port and the adapter's USB identity
    QList<FieldChange> changes;
    /**
     * A tuning written without a backup, or a session whose first read failed: the block
     * before it, and so what it changed, unknown.
     */
    bool beforeUnknown = false;
    /** The last tuning was a session: its changes are from its start to its end. */
    std::optional<SessionSheet> session;
    /** The limits' verdict on the block after tuning; none when no limits were given. */
    std::optional<limits::Verdict> verdict;
    QString limitsFile;
    std::optional<curves::CurvesInput> curves;
};

struct ReportInput {
    QString title;  // "Unit report" when empty
    QList<UnitSheet> units;
    /** A first page with how many passed and which failed where. */
    bool batchSummary = false;
    /** The span of a batch chosen by time, for its summary; both or neither. */
    std::optional<QDateTime> from;
    std::optional<QDateTime> to;
    /**
     * The records it was made from and the head of their history then ("7:9c1e…"), which
     * records check --head proves later; the report names them when given.
     */
    QString records;
    QString recordsHead;
};

/** Where a unit failed, one item a failing value: "Sensitivity[3] = 41 (30..40)". */
QStringList failuresOf(const limits::Verdict& verdict);

/** The kinds of report file, chosen by the path's suffix. */
enum class ReportFormat { Pdf, Html };
std::optional<ReportFormat> reportFormat(const QString& path);

/**
 * Writes the report to out as it goes, a unit at a time, so a day's production takes no more
 * memory than one unit. PDF: A4, a page a unit (more for a unit whose changes outgrow it), the
 * unit named at the foot of each page, the curves' heading always on the page of its picture.
 * The error's text, or none when every byte went out.
 */
std::optional<QString> writeReport(const ReportInput& input, ReportFormat format, QIODevice& out);

}  // namespace tavrel::report
