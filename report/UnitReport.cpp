#include "UnitReport.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QUrl>

namespace tavrel::report {

namespace {

QString esc(const QString& text) { return text.toHtmlEscaped(); }

QString utc(const QDateTime& time) {
    return time.isValid() ? time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"))
                          : QStringLiteral("-");
}

QString orDash(const QString& text) { return text.isEmpty() ? QStringLiteral("-") : text; }

const QString kTable = QStringLiteral(
    "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" width=\"100%\" "
    "style=\"border-collapse: collapse; border-color: #808080;\">");

QString verdictWord(const UnitSheet& u) {
    if (!u.verdict) {
        return QStringLiteral("not checked");
    }
    return u.verdict->passed() ? QStringLiteral("PASS") : QStringLiteral("FAIL");
}

QString pointsText(const limits::RuleResult& r) {
    if (!r.rule.isRow()) {
        const auto& p = r.points.first();
        return p.value ? QString::number(*p.value) : QStringLiteral("-");
    }
    QStringList failing;
    for (const limits::PointResult& p : r.failures()) {
        failing << QStringLiteral("point %1: %2")
                       .arg(p.point)
                       .arg(p.value ? QString::number(*p.value) : QStringLiteral("-"));
    }
    int grey = 0;
    for (const limits::PointResult& p : r.points) {
        grey += p.outcome == limits::Outcome::SkippedGrey ? 1 : 0;
    }
    QString text = failing.isEmpty() ? QStringLiteral("all inside") : failing.join(u", ");
    if (grey > 0) {
        text += QStringLiteral("; %1 grey, not judged").arg(grey);
    }
    return text;
}

QString unitPage(const UnitSheet& u, const QString& pictureName) {
    QString html =
        QStringLiteral("<h1>Unit %1 &nbsp; %2</h1>").arg(esc(orDash(u.unit)), esc(verdictWord(u)));
    html += kTable;
    const auto line = [](const QString& name, const QString& value) {
        return QStringLiteral("<tr><td width=\"25%\"><b>%1</b></td><td>%2</td></tr>")
            .arg(esc(name), esc(orDash(value)));
    };
    html += line(QStringLiteral("Unit"), u.unit);
    html += line(QStringLiteral("Time"), utc(u.time));
    html += line(QStringLiteral("Operator"), u.operatorName);
    html += line(QStringLiteral("Bench"), u.bench);
    html += line(QStringLiteral("Cable"), u.cable);
    html += QStringLiteral("</table>");

    html += QStringLiteral("<h2>What the last tuning changed</h2>");
    if (u.changes.isEmpty()) {
        html += QStringLiteral("<p>No field changed.</p>");
    } else {
        html += kTable + QStringLiteral(
                             "<tr><th align=\"left\">Field</th><th align=\"left\">"
                             "Caption</th><th align=\"right\">Before</th><th></th>"
                             "<th align=\"right\">After</th></tr>");
        for (const FieldChange& c : u.changes) {
            html += QStringLiteral(
                        "<tr><td>%1</td><td>%2</td><td align=\"right\">%3</td>"
                        "<td align=\"center\">→</td><td align=\"right\">%4</td></tr>")
                        .arg(esc(c.name), esc(c.caption), esc(c.before), esc(c.after));
        }
        html += QStringLiteral("</table>");
    }

    html += QStringLiteral("<h2>Limits</h2>");
    if (!u.verdict) {
        html += QStringLiteral("<p>Not checked against limits.</p>");
    } else {
        if (!u.limitsFile.isEmpty()) {
            html += QStringLiteral("<p>Limits file: %1</p>").arg(esc(u.limitsFile));
        }
        html += kTable + QStringLiteral(
                             "<tr><th align=\"left\">Limit</th><th align=\"left\">"
                             "Range</th><th align=\"left\">Value</th><th align="
                             "\"left\">Result</th></tr>");
        for (const limits::RuleResult& r : u.verdict->results) {
            const bool failed =
                r.outcome == limits::Outcome::Fail || r.outcome == limits::Outcome::Missing;
            html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td></tr>")
                        .arg(esc(r.rule.target()), esc(r.rule.limitsText()), esc(pointsText(r)),
                             failed ? QStringLiteral("<b><font color=\"#c00000\">FAIL</font></b>")
                                    : esc(limits::outcomeWord(r.outcome)));
        }
        html += QStringLiteral("</table>");
    }

    if (!pictureName.isEmpty()) {
        html += QStringLiteral("<h2>Sensitivity curves</h2><p><img src=\"%1\" width=\"460\"></p>")
                    .arg(pictureName);
    }
    return html;
}

QString summaryPage(const ReportInput& input) {
    int passed = 0;
    int failed = 0;
    int unchecked = 0;
    for (const UnitSheet& u : input.units) {
        if (!u.verdict) {
            ++unchecked;
        } else if (u.verdict->passed()) {
            ++passed;
        } else {
            ++failed;
        }
    }
    QString html = QStringLiteral("<h1>Batch summary</h1>");
    if (input.from && input.to) {
        html += QStringLiteral("<p>Units recorded from %1 to %2.</p>")
                    .arg(esc(utc(*input.from)), esc(utc(*input.to)));
    }
    html += QStringLiteral("<p><b>%1 units: %2 passed, %3 failed")
                .arg(input.units.size())
                .arg(passed)
                .arg(failed);
    if (unchecked > 0) {
        html += QStringLiteral(", %1 not checked").arg(unchecked);
    }
    html += QStringLiteral(".</b></p>");
    if (failed > 0) {
        html += QStringLiteral("<h2>Failed units</h2>") + kTable +
                QStringLiteral(
                    "<tr><th align=\"left\">Unit</th><th align=\"left\">Time</th>"
                    "<th align=\"left\">Where</th></tr>");
        for (const UnitSheet& u : input.units) {
            if (u.verdict && !u.verdict->passed()) {
                html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
                            .arg(esc(orDash(u.unit)), esc(utc(u.time)),
                                 esc(failuresOf(*u.verdict).join(u"; ")));
            }
        }
        html += QStringLiteral("</table>");
    }
    return html;
}

QFont reportFont() {
    QFont font;
    // The field captions are Chinese: the CJK faces the program installs back the Latin one.
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("AR PL UMing CN"),
                      QStringLiteral("WenQuanYi Micro Hei")});
    font.setPointSize(10);
    return font;
}

}  // namespace

QStringList failuresOf(const limits::Verdict& verdict) {
    QStringList where;
    for (const limits::RuleResult* r : verdict.failed()) {
        for (const limits::PointResult& p : r->failures()) {
            const QString target = p.point == 0
                                       ? r->rule.name
                                       : QStringLiteral("%1[%2]").arg(r->rule.name).arg(p.point);
            where << QStringLiteral("%1 = %2 (%3)")
                         .arg(target, p.value ? QString::number(*p.value) : QStringLiteral("none"),
                              r->rule.limitsText());
        }
    }
    return where;
}

std::unique_ptr<QTextDocument> buildReport(const ReportInput& input) {
    auto doc = std::make_unique<QTextDocument>();
    doc->setDefaultFont(reportFont());
    const QString title = input.title.isEmpty() ? QStringLiteral("Unit report") : input.title;
    doc->setMetaInformation(QTextDocument::DocumentTitle, title);

    QString html = QStringLiteral(
                       "<html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                       "<body>")
                       .arg(esc(title));
    bool first = true;
    const auto page = [&](const QString& body) {
        html += first ? QStringLiteral("<div>")
                      : QStringLiteral("<div style=\"page-break-before: always;\">");
        html += body + QStringLiteral("</div>");
        first = false;
    };
    if (input.batchSummary) {
        page(summaryPage(input));
    }
    for (const UnitSheet& u : input.units) {
        QString pictureName;
        if (u.curves) {
            // Named by its own data, so the HTML carries the picture and the PDF finds it.
            const QImage picture = curves::renderImage(*u.curves, 2);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            if (picture.save(&buffer, "PNG")) {
                pictureName =
                    QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
                doc->addResource(QTextDocument::ImageResource, QUrl(pictureName), picture);
            }
        }
        page(unitPage(u, pictureName));
    }
    if (!input.recordsHead.isEmpty()) {
        html += QStringLiteral("<p>Made from the records of %1, head %2.</p>")
                    .arg(esc(input.records), esc(input.recordsHead));
    }
    html += QStringLiteral("</body></html>");
    doc->setHtml(html);
    return doc;
}

EncodedReport encodeReport(const ReportInput& input, const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    const std::unique_ptr<QTextDocument> doc = buildReport(input);
    EncodedReport report;
    if (suffix == QLatin1String("pdf")) {
        QBuffer buffer(&report.bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        writer.setResolution(300);
        writer.setTitle(doc->metaInformation(QTextDocument::DocumentTitle));
        writer.setCreator(QStringLiteral("Tavrel"));
        doc->print(&writer);
    } else if (suffix == QLatin1String("html") || suffix == QLatin1String("htm")) {
        report.bytes = doc->toHtml().toUtf8();
    } else {
        report.error = QStringLiteral("%1: the report is .pdf or .html").arg(path);
    }
    return report;
}

std::optional<QString> saveReport(const ReportInput& input, const QString& path) {
    const EncodedReport report = encodeReport(input, path);
    if (!report.ok()) {
        return report.error;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(report.bytes) != report.bytes.size() ||
        !file.commit()) {
        return QStringLiteral("%1: %2").arg(path, file.errorString());
    }
    return std::nullopt;
}

}  // namespace tavrel::report
