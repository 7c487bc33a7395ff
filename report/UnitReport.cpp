/*
 * Builds each page of a report as an HTML fragment and sends it out by one of two routes: straight
 * into an HTML file, or through Qt's text layout onto a PDF. writeReport() picks the route; both
 * put the batch summary first when asked for and then the units in input order, building one
 * unit's page at a time. The page builders only read the input and return strings, so both formats
 * carry the same text. The curves are kept out of the shared fragment, because the HTML embeds
 * them as a picture while the PDF must measure and place them itself. Both writers return an error
 * text, or nothing on success.
 */
#include "UnitReport.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgRenderer>
#include <QTextDocument>
#include <QTextFrame>

#include <algorithm>
#include <cmath>

namespace tavrel::report {

namespace {

// Input text must pass through here once before it joins the markup: "A<1" would otherwise open a
// tag. wholeCell() and unitPage()'s line() escape for their callers, so those hand over raw text;
// escaping it first would print "&lt;" on the page.
QString esc(const QString& text) { return text.toHtmlEscaped(); }

// Milliseconds are dropped: 12:00:00.123 prints as "12:00:00 UTC". The inner quotes keep the
// letters UTC from being read as format codes. An unset time gives "-".
QString utc(const QDateTime& time) {
    return time.isValid() ? time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"))
                          : QStringLiteral("-");
}

QString orDash(const QString& text) { return text.isEmpty() ? QStringLiteral("-") : text; }

// Only the opening tag: whoever starts with it must append "</table>" after the last row.
const QString kTable = QStringLiteral(
    "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\" "
    "style=\"border-collapse: collapse; border-color: #808080;\">");

QString verdictWord(const UnitSheet& u) {
    if (!u.verdict) {
        return QStringLiteral("not checked");
    }
    return u.verdict->passed() ? QStringLiteral("PASS") : QStringLiteral("FAIL");
}

// The Value column of the limits table. A rule on a single field shows its value; a rule on a grid
// row names only the points that failed. With point 3 at 41 outside its range and two points grey,
// the text is "point 3: 41; 2 grey, not judged".
QString pointsText(const limits::RuleResult& r) {
    if (!r.rule.isRow()) {
        // Needs at least one point in the result, even when the value is missing; a missing value
        // is a point without a value and shows as "-".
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

// The text goes in as markup, unescaped; the callers here pass fixed column titles only.
QString headCell(const QString& text, const QString& align = QStringLiteral("left")) {
    return QStringLiteral("<th align=\"%1\">%2</th>").arg(align, text);
}

/** Names, ranges and values that must stay whole on their line. */
QString wholeCell(const QString& text, const QString& align = QStringLiteral("left")) {
    // Both values go into one arg() call, which fills the places in a single pass. A "%1" inside
    // the text itself therefore stays as it is instead of being taken for a place to fill.
    return QStringLiteral("<td align=\"%1\" style=\"white-space: nowrap;\">%2</td>")
        .arg(align, esc(text));
}

/** The fields and bytes of their own, one a line: name, caption, before → after. */
QString fieldChanges(const QList<FieldChange>& changes) {
    QString html =
        kTable + QStringLiteral("<tr>") + headCell(QStringLiteral("Field")) +
        headCell(QStringLiteral("Caption")) +
        headCell(QStringLiteral("Before"), QStringLiteral("right")) + QStringLiteral("<th></th>") +
        headCell(QStringLiteral("After"), QStringLiteral("right")) + QStringLiteral("</tr>");
    for (const FieldChange& c : changes) {
        html += QStringLiteral("<tr>") + wholeCell(c.name) +
                QStringLiteral("<td>%1</td>").arg(esc(c.caption)) +
                wholeCell(c.before, QStringLiteral("right")) +
                QStringLiteral("<td align=\"center\">→</td>") +
                wholeCell(c.after, QStringLiteral("right")) + QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

/**
 * A grid row's changed points as three lines (point, before, after), so both rows retuned take
 * six lines of the page, not thirty-two.
 */
QString rowChanges(const QList<const FieldChange*>& points) {
    // The list must not be empty, and its points must belong to one row: name and caption are
    // taken from the first for all of them. changesPart() ensures both by grouping on the name.
    const FieldChange& first = *points.first();
    // The three lines grow side by side, one cell each per point, so that a point's number, old
    // value and new value end up in the same column.
    QString numbers;
    QString before;
    QString after;
    for (const FieldChange* c : points) {
        numbers += QStringLiteral("<td align=\"right\"><b>%1</b></td>").arg(c->point);
        before += wholeCell(c->before, QStringLiteral("right"));
        after += wholeCell(c->after, QStringLiteral("right"));
    }
    const QString label = QStringLiteral("<td style=\"white-space: nowrap;\">%1</td>");
    // Each line starts with two cells before the values: the row's name, its caption or nothing,
    // then the line's label. Dropping the empty cell of the third line would shift its values one
    // column to the left.
    return kTable +
           QStringLiteral("<tr><td width=\"22%\" style=\"white-space: nowrap;\"><b>%1</b></td>")
               .arg(esc(first.name)) +
           label.arg(QStringLiteral("<b>point</b>")) + numbers + QStringLiteral("</tr><tr>") +
           QStringLiteral("<td>%1</td>").arg(esc(first.caption)) +
           label.arg(QStringLiteral("before")) + before + QStringLiteral("</tr><tr><td></td>") +
           label.arg(QStringLiteral("after")) + after + QStringLiteral("</tr></table>");
}

/** A session's span and the writes of its window, oldest first. */
QString sessionPart(const SessionSheet& s) {
    QString html = QStringLiteral("<p>A tuning session from %1 to %2: %3.</p>")
                       .arg(esc(utc(s.start)), esc(utc(s.end)), esc(s.window));
    // Without writes the sentence on the span stands alone, rather than above a table with only a
    // header.
    if (s.writes.isEmpty()) {
        return html;
    }
    html += QStringLiteral("<h3>The window's writes</h3>") + kTable + QStringLiteral("<tr>") +
            headCell(QStringLiteral("Time")) + headCell(QStringLiteral("Outcome")) +
            headCell(QStringLiteral("Changed")) + QStringLiteral("</tr>");
    for (const WindowWrite& w : s.writes) {
        html += QStringLiteral("<tr>") + wholeCell(utc(w.time)) + wholeCell(w.outcome) +
                QStringLiteral("<td>%1</td>")
                    .arg(w.changes.isEmpty() ? QStringLiteral("-")
                                             : esc(w.changes.join(QStringLiteral("; ")))) +
                QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

// The unknown block is tested before the empty list of changes, because "No field changed" would
// be a false statement about a unit whose earlier block nobody knows.
QString changesPart(const UnitSheet& u) {
    QString html = QStringLiteral("<h2>What the last tuning changed</h2>");
    if (u.session) {
        html += sessionPart(*u.session);
        // The window's writes are already in the text at this point, so they stay on the page even
        // when the overall change cannot be shown.
        if (u.beforeUnknown) {
            return html + QStringLiteral(
                              "<p>The block the unit came with is unknown: the session's first "
                              "read failed, so what it changed cannot be shown. The limits and "
                              "the curves are of the block it left with.</p>");
        }
        // Sets the net change apart from the writes listed above it. A value taken from 3 to 5 and
        // later back to 3 can appear among the writes and yet not below this heading.
        html += QStringLiteral("<h3>From the session's start to its end</h3>");
    } else if (u.beforeUnknown) {
        return html + QStringLiteral(
                          "<p>The block before this tuning is unknown: it was written without a "
                          "backup, so what it changed cannot be shown. The limits and the curves "
                          "are of the block it left.</p>");
    }
    if (u.changes.isEmpty()) {
        return html + QStringLiteral("<p>No field changed.</p>");
    }
    QList<FieldChange> own;
    // The pointers lead into u.changes, which is not altered here, so they stay valid until the
    // rows are printed.
    QList<QList<const FieldChange*>> rows;  // in the order the rows first appear
    for (const FieldChange& c : u.changes) {
        // Point 0 marks a field that is no part of a grid row. Such fields go into one table,
        // printed before the rows wherever they stood in the list.
        if (c.point == 0) {
            own.append(c);
            continue;
        }
        // Looks through all rows found so far, not just the last, so points of two rows that
        // alternate in the list still end up in one table per row, in list order.
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const auto& r) { return r.first()->name == c.name; });
        if (row == rows.end()) {
            rows.append({&c});
        } else {
            row->append(&c);
        }
    }
    if (!own.isEmpty()) {
        html += fieldChanges(own);
    }
    for (const auto& row : rows) {
        html += rowChanges(row);
    }
    return html;
}

QString limitsPart(const UnitSheet& u) {
    QString html = QStringLiteral("<h2>Limits</h2>");
    if (!u.verdict) {
        return html + QStringLiteral("<p>Not checked against limits.</p>");
    }
    if (!u.limitsFile.isEmpty()) {
        html += QStringLiteral("<p>Limits file: %1</p>").arg(esc(u.limitsFile));
    }
    html += kTable + QStringLiteral("<tr>") + headCell(QStringLiteral("Limit")) +
            headCell(QStringLiteral("Range")) + headCell(QStringLiteral("Value")) +
            headCell(QStringLiteral("Result")) + QStringLiteral("</tr>");
    for (const limits::RuleResult& r : u.verdict->results) {
        // A value that is missing counts as a failure and gets the same red FAIL; other outcomes
        // show their own word.
        const bool failed =
            r.outcome == limits::Outcome::Fail || r.outcome == limits::Outcome::Missing;
        html += QStringLiteral("<tr>") + wholeCell(r.rule.target()) +
                wholeCell(r.rule.limitsText()) +
                QStringLiteral(
                    "<td width=\"40%\">%1</td><td style=\"white-space: nowrap;\">%2</td></tr>")
                    .arg(esc(pointsText(r)),
                         failed ? QStringLiteral("<b><font color=\"#c00000\">FAIL</font></b>")
                                : esc(limits::outcomeWord(r.outcome)));
    }
    return html + QStringLiteral("</table>");
}

/** The records a report was made from and their head then, for the line's paperwork. */
QString recordsSource(const ReportInput& input) {
    // The head decides whether a source is named: without it the text is empty, and both the unit
    // pages and the summary then leave the source out.
    if (input.recordsHead.isEmpty()) {
        return {};
    }
    return input.records.isEmpty()
               ? QStringLiteral("head %1").arg(input.recordsHead)
               : QStringLiteral("%1, head %2").arg(input.records, input.recordsHead);
}

/** A unit's page but its curves, which the PDF draws and the HTML file embeds. */
QString unitPage(const UnitSheet& u, const ReportInput& input) {
    QString html =
        QStringLiteral("<h1>Unit %1 &nbsp; %2</h1>").arg(esc(orDash(u.unit)), esc(verdictWord(u)));
    html += kTable;
    // Escapes both texts and turns an empty value into "-", so a field nobody filled in still has
    // its row. The Records row below is different: it is left out when there is no source.
    const auto line = [](const QString& name, const QString& value) {
        return QStringLiteral("<tr><td width=\"25%\"><b>%1</b></td><td>%2</td></tr>")
            .arg(esc(name), esc(orDash(value)));
    };
    html += line(QStringLiteral("Unit"), u.unit);
    html += line(QStringLiteral("Time"), utc(u.time));
    html += line(QStringLiteral("Operator"), u.operatorName);
    html += line(QStringLiteral("Bench"), u.bench);
    html += line(QStringLiteral("Cable"), u.cable);
    if (const QString source = recordsSource(input); !source.isEmpty()) {
        html += line(QStringLiteral("Records"), source);
    }
    html += QStringLiteral("</table>");
    return html + changesPart(u) + limitsPart(u);
}

const QString kCurvesHeading = QStringLiteral("<h2>Sensitivity curves</h2>");

// Each unit falls into exactly one of the three counts. Five units, three passing, one failing and
// one without a verdict, give "5 units: 3 passed, 1 failed, 1 not checked."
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
    // The bold paragraph stays open here so that the optional count can join the sentence; the
    // full stop and the closing tags follow after it.
    html += QStringLiteral("<p><b>%1 units: %2 passed, %3 failed")
                .arg(input.units.size())
                .arg(passed)
                .arg(failed);
    if (unchecked > 0) {
        html += QStringLiteral(", %1 not checked").arg(unchecked);
    }
    html += QStringLiteral(".</b></p>");
    if (const QString source = recordsSource(input); !source.isEmpty()) {
        html += QStringLiteral("<p>Made from the records of %1.</p>").arg(esc(source));
    }
    if (failed > 0) {
        html += QStringLiteral("<h2>Failed units</h2>") + kTable +
                QStringLiteral(
                    "<tr><th align=\"left\">Unit</th><th align=\"left\">Time</th>"
                    "<th align=\"left\">Where</th></tr>");
        for (const UnitSheet& u : input.units) {
            // The verdict must be tested before it is read. Units without one are left out of this
            // table, in line with the count of failed units above.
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

// Used for the PDF's text and footers; the HTML file names its font in its own style element.
QFont reportFont() {
    QFont font;
    // The field captions are Chinese: the CJK faces the program installs back the Latin one.
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("AR PL UMing CN"),
                      QStringLiteral("WenQuanYi Micro Hei")});
    font.setPointSize(9);
    return font;
}

/** The curves as a data: URL for the HTML file: the SVG, sharp at any size and small. */
QString pictureUrl(const curves::CurvesInput& curves) {
    // Embedding the picture keeps the HTML in a single file. Base64 is plain ASCII, so the
    // conversion loses nothing and the result needs no escaping inside the src attribute.
    return QStringLiteral("data:image/svg+xml;base64,") +
           QString::fromLatin1(curves::renderSvg(curves).toBase64());
}

std::optional<QString> writeHtml(const ReportInput& input, const QString& title, QIODevice& out) {
    bool ok = true;
    // Success is sticky: after one failed or short write, ok stays false and nothing more is sent,
    // so the device's error text is still that of the failure. The length is compared in UTF-8
    // bytes, not characters, as one Chinese character takes several bytes.
    const auto put = [&](const QString& text) {
        const QByteArray bytes = text.toUtf8();
        ok = ok && out.write(bytes) == bytes.size();
    };
    put(QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title>"
                       "<style>body { font-family: 'DejaVu Sans', sans-serif; font-size: 10pt; }"
                       "</style></head><body>\n")
            .arg(esc(title)));
    bool first = true;
    const auto page = [&](const QString& body) {
        // Every page but the first asks for a break before it, so a printout neither starts with
        // an empty sheet nor runs two units together.
        put(first ? QStringLiteral("<div>")
                  : QStringLiteral("<div style=\"page-break-before: always;\">"));
        put(body);
        put(QStringLiteral("</div>\n"));
        first = false;
    };
    if (input.batchSummary) {
        page(summaryPage(input));
    }
    for (const UnitSheet& u : input.units) {
        QString body = unitPage(u, input);
        if (u.curves) {
            body +=
                kCurvesHeading +
                QStringLiteral("<p><img src=\"%1\" width=\"620\"></p>").arg(pictureUrl(*u.curves));
        }
        page(body);
        // put() would already discard the text; leaving the loop also saves building the pages and
        // curves of the units that remain.
        if (!ok) {
            break;
        }
    }
    put(QStringLiteral("</body></html>\n"));
    if (!ok) {
        return QStringLiteral("the report could not be written: %1").arg(out.errorString());
    }
    return std::nullopt;
}

/**
 * The PDF, painted page by page: each unit's text is laid out by a QTextDocument of its own
 * on the writer's resolution, its pages cut from it, and its curves drawn after the text as
 * vectors, on a fresh page when their heading and picture do not both fit below it.
 */
class PdfReport {
public:
    // The page layout has to be in place before begin(), because that call starts the first page
    // with it.
    PdfReport(QIODevice& out, const QString& title) : writer_(&out) {
        writer_.setPageSize(QPageSize(QPageSize::A4));
        // In the order left, top, right, bottom. On A4, 210 by 297 mm, this leaves an area of 180
        // by 270 mm, and painting coordinates start at its top left corner.
        writer_.setPageMargins(QMarginsF(15, 15, 15, 12), QPageLayout::Millimeter);
        writer_.setResolution(kDpi);
        writer_.setTitle(title);
        writer_.setCreator(QStringLiteral("Tavrel"));
    }

    // Must succeed before the first print(); end() comes after the last one and completes the
    // document.
    bool begin() { return painter_.begin(&writer_); }
    bool end() { return painter_.end(); }

    /** One part of the report (the summary, a unit), named at the foot of each of its pages. */
    void print(const QString& name, const QString& html, const curves::CurvesInput* curves) {
        // The text gets the page less the footer's share. The slices painted below use this same
        // height, so the layout's page breaks and the printed pages fall together.
        const QSizeF body(writer_.width(), writer_.height() - footerHeight());
        QTextDocument text;
        prepare(text, html);
        text.setPageSize(body);

        // Where the text ends: on which of its pages, and how far down.
        const qreal end = text.documentLayout()->blockBoundingRect(text.lastBlock()).bottom();
        // With a body height of 1000, text ending at 2300 gives page 2, counted from 0, and y =
        // 300. Text ending exactly at 2000 counts as filling page 1, not as opening page 2. The
        // max() covers text that ends at 0, which would give -1.
        const int endPage = std::max(0, static_cast<int>(std::ceil(end / body.height())) - 1);
        qreal y = end - endPage * body.height();
        int pages = std::max(text.pageCount(), endPage + 1);

        QTextDocument heading;
        QRectF picture;
        // Matches no page, so without curves the loop below draws no picture.
        int picturePage = -1;
        if (curves != nullptr) {
            prepare(heading, kCurvesHeading);
            // Only a width is set, no page size: the heading then has a natural height that can be
            // measured.
            heading.setTextWidth(body.width());
            const QSize size = curves::curvesLayout(*curves).size;
            const qreal width = body.width() * kPictureWidth;
            // Keeps the picture's proportions. A layout of 800 by 500 on a body 2000 wide is drawn
            // 1280 by 800.
            const qreal height = width * size.height() / size.width();
            const qreal needed = heading.size().height() + height;
            picturePage = endPage;
            // Heading and picture move together. With a body height of 1000 and y = 300, a need of
            // 600 stays on this page, while a need of 900 goes to the top of the next.
            if (y + needed > body.height()) {
                picturePage = endPage + 1;
                y = 0;
            }
            // The picture may need a page beyond the text's last one; its slice of the text is
            // then empty and only the heading, picture and footer show.
            pages = std::max(pages, picturePage + 1);
            picture = QRectF(0, y + heading.size().height(), width, height);
        }

        for (int p = 0; p < pages; ++p) {
            // begin() has already opened the first page, so a new one is asked for only from the
            // second on. The counter runs across calls, which makes each later unit start on a
            // fresh page.
            if (pagesDone_ > 0) {
                writer_.newPage();
            }
            ++pagesDone_;
            const QRectF slice(0, p * body.height(), body.width(), body.height());
            painter_.save();
            // The clip is set before the shift, so it is in page coordinates and keeps the
            // neighbouring slices out of the footer. The shift then brings this page's slice to
            // the top; for page 2 of a body 1000 high it is 2000 upwards.
            painter_.setClipRect(QRectF(QPointF(0, 0), body));
            painter_.translate(0, -slice.top());
            QAbstractTextDocumentLayout::PaintContext context;
            context.clip = slice;
            text.documentLayout()->draw(&painter_, context);
            // Undoes clip and shift together, since the heading, picture and footer are placed in
            // page coordinates.
            painter_.restore();
            if (p == picturePage) {
                painter_.save();
                painter_.translate(0, y);
                heading.drawContents(&painter_);
                painter_.restore();
                // The rectangle already includes y, so it is drawn after the heading's shift has
                // been undone. Rendering the SVG through the painter keeps the curves as vectors.
                QSvgRenderer(curves::renderSvg(*curves)).render(&painter_, picture);
            }
            footer(QStringLiteral("%1, page %2 of %3").arg(name).arg(p + 1).arg(pages));
        }
    }

private:
    // Lengths in this class are in dots of this resolution; the fonts are given in points and
    // scale with it.
    static constexpr int kDpi = 300;
    static constexpr qreal kPictureWidth = 0.64;

    void prepare(QTextDocument& doc, const QString& html) {
        doc.setDefaultFont(reportFont());
        // Makes the layout measure fonts at the writer's resolution: 9 points are 37.5 dots at 300
        // dpi. Measured for a 96 dpi screen they would be 12 dots, and the text would come out at
        // about a third of its size.
        doc.documentLayout()->setPaintDevice(&writer_);
        doc.setHtml(html);
        // Done after setHtml(), which rebuilds the document's content. Without a root margin the
        // text starts at the body's left edge, where the picture starts too; the paper's margins
        // are the writer's.
        QTextFrameFormat root = doc.rootFrame()->frameFormat();
        root.setMargin(0);
        doc.rootFrame()->setFrameFormat(root);
    }

    QFont footerFont() const {
        QFont font = reportFont();
        font.setPointSize(8);
        return font;
    }

    // Twice the line height: the lower half holds the footer and the upper half is the gap to the
    // text. print() and footer() both use this value, so body and footer cannot overlap.
    qreal footerHeight() const { return QFontMetricsF(footerFont(), &writer_).height() * 2; }

    void footer(const QString& name) {
        const qreal height = footerHeight();
        const QRectF band(0, writer_.height() - height / 2, writer_.width(), height / 2);
        painter_.save();
        painter_.setFont(footerFont());
        painter_.setPen(QColor(0x40, 0x40, 0x40));
        painter_.drawText(band, Qt::AlignLeft | Qt::AlignBottom, name);
        // The right side carries the page number within the whole report, while the name on the
        // left counts within its part. print() has already raised the counter, so the first page
        // shows 1.
        painter_.drawText(band, Qt::AlignRight | Qt::AlignBottom, QString::number(pagesDone_));
        painter_.restore();
    }

    // The painter is declared after the writer and so destroyed before it; it never outlives the
    // device it paints on.
    QPdfWriter writer_;
    QPainter painter_;
    // Pages started in the whole report, not reset between parts.
    int pagesDone_ = 0;
};

std::optional<QString> writePdf(const ReportInput& input, const QString& title, QIODevice& out) {
    PdfReport pdf(out, title);
    if (!pdf.begin()) {
        return QStringLiteral("the PDF could not be begun");
    }
    if (input.batchSummary) {
        pdf.print(QStringLiteral("Batch summary"), summaryPage(input), nullptr);
    }
    for (const UnitSheet& u : input.units) {
        // The pointer leads into the unit held by input and is used only during the call; null
        // means no curves.
        pdf.print(QStringLiteral("Unit %1").arg(orDash(u.unit)), unitPage(u, input),
                  u.curves ? &*u.curves : nullptr);
    }
    if (!pdf.end()) {
        return QStringLiteral("the PDF could not be finished");
    }
    return std::nullopt;
}

}  // namespace

QStringList failuresOf(const limits::Verdict& verdict) { return limits::failureTexts(verdict); }

// Only the part after the last dot counts, in any case: "day.PDF" gives Pdf and "day.html.gz"
// gives none. The caller has to deal with none, as no default is chosen here.
std::optional<ReportFormat> reportFormat(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("pdf")) {
        return ReportFormat::Pdf;
    }
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm")) {
        return ReportFormat::Html;
    }
    return std::nullopt;
}

std::optional<QString> writeReport(const ReportInput& input, ReportFormat format, QIODevice& out) {
    // The title goes into the PDF's document properties or the HTML's title element; the pages
    // themselves do not print it.
    const QString title = input.title.isEmpty() ? QStringLiteral("Unit report") : input.title;
    return format == ReportFormat::Pdf ? writePdf(input, title, out) : writeHtml(input, title, out);
}

}  // namespace tavrel::report
