#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTextDocument>

#include <memory>
#include <optional>

#include "CurvesPicture.h"
#include "LimitJudge.h"

// The unit report for a line's paperwork: one page per unit (who, when, where, what tuning
// changed, pass or fail per limit, the curves), and for a batch a first page with its summary.
// One QTextDocument gives both the PDF (through QPdfWriter) and the HTML. report uses it.
namespace tavrel::report {

/** A field the tuning changed, as shown: "35" → "40". */
struct FieldChange {
    QString name;     // as show prints it: "TxDeviationTotal", "Sensitivity[3]"
    QString caption;  // the window's caption: "发射总频偏"; may be empty
    QString before;
    QString after;
};

struct UnitSheet {
    QString unit;
    QDateTime time;  // of the last tuning; printed in UTC
    QString operatorName;
    QString bench;  // the host
    QString cable;  // the port and the adapter's USB identity
    QList<FieldChange> changes;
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

/** The report as a document: page breaks before every unit's page but the first page. */
std::unique_ptr<QTextDocument> buildReport(const ReportInput& input);

/** A report's bytes for a path's suffix (.pdf, A4, or .html), or why there are none. */
struct EncodedReport {
    QByteArray bytes;
    QString error;
    bool ok() const { return error.isEmpty(); }
};
EncodedReport encodeReport(const ReportInput& input, const QString& path);

/** Writes .pdf (A4) or .html by the path's suffix; the error's text, or none when written. */
std::optional<QString> saveReport(const ReportInput& input, const QString& path);

}  // namespace tavrel::report
