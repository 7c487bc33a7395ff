/*
 * Splits a caption at its blank runs and paints the pieces one by one, so that text after a run
 * can start further right than its blanks would put it. pieces() works out the places from the
 * font and the fields' current geometry; painting and fitsWith() both go through it, so the fit is
 * judged on the layout that is drawn. Nothing is cached: each call reads the fields' places anew.
 */
#include "CaptionLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <algorithm>

namespace tavrel {

namespace {

// A blank run is two blanks or more: a single blank belongs to the text (" —").
const QRegularExpression& blankRun() {
    static const QRegularExpression run(QStringLiteral(" {2,}"));
    return run;
}

}  // namespace

CaptionLabel::CaptionLabel(const QString& caption, QWidget* parent) : QLabel(caption, parent) {
    // Widths are measured on the raw caption, so markup in it must not be interpreted.
    setTextFormat(Qt::PlainText);
}

void CaptionLabel::keepClearOf(const QList<QWidget*>& fields) {
    fields_.clear();
    for (QWidget* field : fields) {
        // A guarded pointer turns null when its field is destroyed, so the label need not outlive
        // or own the fields.
        fields_ << QPointer<QWidget>(field);
    }
    update();
}

std::vector<QRect> CaptionLabel::fieldsHere() const {
    std::vector<QRect> here;
    for (const QPointer<QWidget>& field : fields_) {
        // geometry() is in the parent's coordinates, so subtracting pos() is right only for
        // siblings of the label. isHidden() still counts fields of a window not yet shown.
        if (field != nullptr && !field->isHidden() && field->parentWidget() == parentWidget()) {
            here.push_back(field->geometry().translated(-pos()));
        }
    }
    // pieces() takes the first field that reaches a run, which relies on this order.
    std::sort(here.begin(), here.end(),
              [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
    return here;
}

std::vector<CaptionLabel::Piece> CaptionLabel::pieces(const QFont& font) const {
    const QFontMetrics metrics(font);
    const QString caption = text();
    const std::vector<QRect> fields = fieldsHere();
    const int start = contentsRect().left();
    std::vector<Piece> drawn;
    qsizetype done = 0;
    int shift = 0;  // how far the pieces so far were moved right
    const auto add = [&](qsizetype from, qsizetype to) {
        // A run at either end of the caption leaves an empty piece, which is dropped.
        if (to > from) {
            drawn.push_back({caption.mid(from, to - from),
                             start + shift + metrics.horizontalAdvance(caption.left(from))});
        }
    };
    for (auto it = blankRun().globalMatch(caption); it.hasNext();) {
        const QRegularExpressionMatch run = it.next();
        add(done, run.capturedStart());
        done = run.capturedEnd();
        // The field over this run: the first one that reaches past where the run begins.
        const int runStart = start + shift + metrics.horizontalAdvance(caption.left(done));
        const int blanksFrom =
            start + shift + metrics.horizontalAdvance(caption.left(run.capturedStart()));
        for (const QRect& field : fields) {
            // Fields ending left of the run are passed over. With the run from 60 to 100 and a
            // field whose right() is 111, shift grows by 13 and the text starts at 113; a field
            // ending at 90 moves nothing.
            if (field.right() >= blanksFrom) {
                // One pixel of air after the field's frame.
                shift += std::max(0, field.right() + 2 - runStart);
                break;
            }
        }
    }
    add(done, caption.size());
    return drawn;
}

bool CaptionLabel::fitsWith(const QFont& font) const {
    const QFontMetrics metrics(font);
    const QRect room = contentsRect();
    if (metrics.height() > room.height()) {
        return false;
    }
    const std::vector<Piece> drawn = pieces(font);
    const std::vector<QRect> fields = fieldsHere();
    for (const Piece& piece : drawn) {
        const int end = piece.x + metrics.horizontalAdvance(piece.text);
        if (end > room.right() + 1) {
            return false;
        }
        // A field that starts within the piece would hide its end.
        for (const QRect& field : fields) {
            // A field starting exactly at the piece's end is still clear of it.
            if (field.left() > piece.x && field.left() < end) {
                return false;
            }
        }
    }
    return true;
}

void CaptionLabel::paintEvent(QPaintEvent* event) {
    // The pieces are placed from the left edge, so other alignments are left to QLabel.
    if (fields_.isEmpty() || !(alignment() & Qt::AlignLeft)) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect room = contentsRect();
    for (const Piece& piece : pieces(font())) {
        style()->drawItemText(&painter, QRect(piece.x, room.top(), room.right() + 1 - piece.x,
                                              room.height()),
                              Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, palette(),
                              isEnabled(), piece.text, foregroundRole());
    }
}

}  // namespace tavrel
