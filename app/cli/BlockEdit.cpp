/*
 * Turns NAME=VALUE arguments into stores in a tuning image and words what happened.
 * parseAssignment() checks the form, name and point without an image, refusalOf() asks the field
 * rules about one image, and applyAssignment() changes that image. applyAssignment() does not call
 * refusalOf(), so a caller that wants refusals has to ask first. Each assignment meets the image
 * as earlier ones left it, so their order can matter. takenLines() stands apart: it compares
 * chosen fields of two blocks and changes neither.
 */
#include "BlockEdit.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

#include "BlockCompare.h"
#include "BlockReport.h"
#include "FieldModel.h"
#include "FieldRules.h"
#include "FieldText.h"

namespace tavrel::cli {

namespace {

using fields::Field;
using fields::FieldId;

QString nameOf(const Field& f) { return QString::fromLatin1(f.name); }

std::string text(const QString& value) { return value.toStdString(); }

QString fromStd(const std::string& value) { return QString::fromStdString(value); }

QString joined(const QStringList& notes) { return notes.join(QStringLiteral("; ")); }

/** Why a commit's step came out other than as given, in set's words; before is the field's raw
 *  value before the step. */
QString noteText(fields::CommitNote note, const fields::CommitStep& step, const QString& given,
                 int before) {
    // The text the step ended up with: its own where the commit supplied one, else what was given.
    const QString text = step.text ? fromStd(*step.text) : given;
    switch (note) {
        case fields::CommitNote::TookEmptyValue:
            // This note covers two inputs, an empty text and one that is no number, and the
            // wording tells them apart.
            return given.isEmpty() ? QStringLiteral("empty: takes %1").arg(text)
                                   : QStringLiteral("%1 is no number: takes %2").arg(given, text);
        case fields::CommitNote::KeptStored:
            return QStringLiteral("empty: keeps its stored value");
        case fields::CommitNote::Replaced:
            return QStringLiteral("%1 is above %2: replaced by %3")
                .arg(given)
                .arg(step.field->commitBound)
                .arg(text);
        case fields::CommitNote::RaisedAboveLow:
            return QStringLiteral("raised above %1").arg(nameOf(fields::field(FieldId::BandLow)));
        case fields::CommitNote::Unchanged:
            return QStringLiteral("already %1: nothing written").arg(text);
        case fields::CommitNote::RefreshReset:
            return QStringLiteral(
                       "the window's refresh after a band commit stores %1 (byte %2 had no shown "
                       "value)")
                .arg(step.value.value_or(0))
                .arg(before);
    }
    return {};
}

/** The stored value as show prints it, with what the window shows where that differs. */
StoredField storedField(const TuneImage& image, const Field& f, int point, QStringList notes) {
    // Read from the image as it is now, so the caller must have applied its steps first.
    const fields::ShownField shown = fields::present(image).at(f.id, point);
    if (!f.inWindow) {
        notes << QStringLiteral("the window does not show this field");
    }
    if (f.refreshResetsAboveRange) {
        notes << QStringLiteral("byte %1").arg(shown.raw);
    }
    // The dereference below relies on showsDefault being set only where there is a shown value.
    if (shown.showsDefault) {
        notes << QStringLiteral("the window shows %1 (high byte %2 or more)")
                     .arg(*shown.shown)
                     .arg(f.defaultShownFromHighByte);
    }
    // Unlike fieldValueText(), this prints the stored number even when the window shows none,
    // since the line reports what was stored.
    const QString value =
        f.group == fields::Group::Flag ? valueColumn(shown) : QString::number(shown.stored);
    return {fieldName(f, point), value, joined(notes)};
}

}  // namespace

// "Sensitivity[3]=40" is captured as name "Sensitivity", point "3" and value "40". The name takes
// letters only, so the first "=" ends it: "BandHigh=4=5" has the value "4=5", which is judged
// further down. Every failure sets error and returns nothing.
std::optional<Assignment> parseAssignment(const QString& argument, QString& error) {
    static const QRegularExpression form(QStringLiteral("^([A-Za-z]+)(?:\\[([0-9]+)\\])?=(.*)$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = form.match(argument);
    if (!match.hasMatch()) {
        error = QStringLiteral("\"%1\" is not NAME=VALUE").arg(argument);
        return std::nullopt;
    }
    const QString name = match.captured(1);
    const Field* f = fields::find(name.toStdString());
    if (f == nullptr) {
        error =
            QStringLiteral("unknown field \"%1\"; the fields are %2").arg(name, assignableNames());
        return std::nullopt;
    }
    // Point 1 stands for fields that are no grid row; a row overwrites it below.
    Assignment a{f, 1, name, match.captured(3)};
    const QString point = match.captured(2);
    if (fields::isGridRow(*f)) {
        if (point.isEmpty()) {
            // The example in the message reuses the value typed, or 40 if it was empty, so that it
            // can be copied as it stands.
            error = QStringLiteral(
                        "%1 has one value per frequency point: give the point, as "
                        "%1[3]=%2")
                        .arg(name, a.value.isEmpty() ? QStringLiteral("40") : a.value);
            return std::nullopt;
        }
        // Three digits or more become 0 and fail the range check, however large the number. "03"
        // is read as 3, but "003" is refused.
        const int p = point.size() <= 2 ? point.toInt() : 0;
        if (p < 1 || p > f->points) {
            error = QStringLiteral("%1[%2]: the frequency points are 1 to %3")
                        .arg(name, point)
                        .arg(f->points);
            return std::nullopt;
        }
        a.point = p;
        // Built from the parsed number, so "[03]" is named "[3]" from here on.
        a.name = fieldName(*f, p);
    } else if (!point.isEmpty()) {
        error = QStringLiteral("%1 is one value, not a row of points: give %1=VALUE").arg(name);
        return std::nullopt;
    }

    // Flags are settled here and return early, in any letter case. The number check below lets an
    // empty value through, but for a flag empty is an error.
    if (fields::isFlag(*f)) {
        const QString v = a.value.toLower();
        if (v == QLatin1String("1") || v == QLatin1String("on")) {
            a.value = QStringLiteral("1");
        } else if (v == QLatin1String("0") || v == QLatin1String("off")) {
            a.value = QStringLiteral("0");
        } else {
            error = QStringLiteral("%1=%2: a flag takes 0 or 1 (off or on)").arg(name, a.value);
            return std::nullopt;
        }
        return a;
    }
    // Only text that is no number is refused here. An empty value or a number above the range goes
    // on to the commit, which decides what is stored.
    if (readFieldNumber(text(a.value)).kind == FieldTextKind::NotANumber) {
        error = QStringLiteral(
                    "%1=%2: \"%2\" is not a number (digits 0-9 only, or empty for "
                    "the window's empty field)")
                    .arg(a.name, a.value);
        return std::nullopt;
    }
    return a;
}

// Only reads the image. Where BandHigh was changed by an earlier assignment, the grey points are
// judged by the new limit.
std::optional<QString> refusalOf(const TuneImage& image, const Assignment& a) {
    const std::optional<fields::Refusal> refusal =
        fields::refusal(image, *a.field, a.point, text(a.value));
    if (!refusal) {
        return std::nullopt;
    }
    switch (refusal->kind) {
        case fields::Refusal::Kind::GreyPoint:
            return QStringLiteral(
                       "%1: the point lies at or above %2 %3, where the window greys it and "
                       "opens no editor")
                .arg(a.name, nameOf(fields::field(FieldId::BandHigh)))
                .arg(refusal->limit);
        case fields::Refusal::Kind::TooLong:
            // The length limit belongs to the field, so the message ends with the bare row name,
            // while a.name also carries the point.
            return QStringLiteral("%1=%2: the window's %3 field takes at most %4 %5")
                .arg(a.name, a.value, nameOf(*a.field))
                .arg(refusal->length)
                .arg(refusal->length == 1 ? QStringLiteral("character")
                                          : QStringLiteral("characters"));
    }
    return std::nullopt;
}

std::vector<StoredField> applyAssignment(TuneImage& image, const Assignment& a) {
    // Taken before any step is applied: band.high later stands for the text given to a field the
    // assignment did not name, and after the first store it could be a different one.
    const fields::BandTexts band = fields::storedBandTexts(image);
    // touched keeps pointers into this vector, so it must stay unchanged until the results are
    // built.
    const std::vector<fields::CommitStep> steps =
        fields::commit(image, *a.field, a.point, text(a.value), band);
    // Each field once, with its notes, in the order the commit first touches it; the stores of
    // the window's refresh after a band step are the commit's too.
    std::vector<std::pair<const fields::CommitStep*, QStringList>> touched;
    for (const fields::CommitStep& step : steps) {
        // Must come before apply(), which may overwrite the byte that a refresh note quotes.
        const int before = fields::present(image).at(step.field->id, step.point).raw;
        fields::apply(image, step);
        // A field is matched by its address in the field table together with the point, so two
        // points of one row stay separate entries.
        auto it = std::find_if(touched.begin(), touched.end(), [&](const auto& t) {
            return t.first->field == step.field && t.first->point == step.point;
        });
        if (it == touched.end()) {
            touched.emplace_back(&step, QStringList{});
            // Looked up again because emplace_back may have moved the elements and left the old
            // iterator invalid.
            it = touched.end() - 1;
        }
        // The raised upper limit was given no text: the window commits what its field shows.
        const QString given = step.field == a.field ? a.value : fromStd(band.high);
        for (const fields::CommitNote note : step.notes) {
            // Notes of a later step on the same field join its first entry, so a field stored
            // twice gets one line holding both reasons.
            it->second << noteText(note, step, given, before);
        }
    }
    std::vector<StoredField> stored;
    // Runs after all steps, so each entry shows the final value and not the one its first step
    // stored.
    for (const auto& [step, notes] : touched) {
        stored.push_back(storedField(image, *step->field, step->point, notes));
    }
    return stored;
}

QString storedLines(const std::vector<StoredField>& stored) {
    QString out;
    for (const StoredField& s : stored) {
        out += reportRow(s.name, s.value, s.note);
    }
    return out;
}

// names and lines grow in step, one entry per point, and are printed in a second loop because the
// padding needs the widest name. Fields appear in the order of taken, and an empty list gives an
// empty string.
QString takenLines(const TuneBlock& base, const TuneBlock& source,
                   const std::vector<const fields::Field*>& taken) {
    TuneImage before;
    TuneImage after;
    blockToImage(base, before);
    blockToImage(source, after);
    QStringList names;
    QStringList lines;
    qsizetype width = 0;
    for (const Field* f : taken) {
        for (int point = 1; point <= f->points; ++point) {
            names << fieldName(*f, point);
            width = std::max(width, names.back().size());
            const QString was = fieldValueText(before, *f, point);
            const QString now = fieldValueText(after, *f, point);
            // Sameness is judged on the printed texts, so it means that a reader would see no
            // difference.
            lines << (was == now ? QStringLiteral("%1 (the same)").arg(now)
                                 : QStringLiteral("%1 → %2").arg(was, now));
        }
    }
    QString out;
    for (qsizetype i = 0; i < names.size(); ++i) {
        out += QStringLiteral("  %1  %2\n").arg(names[i].leftJustified(width), lines[i]);
    }
    return out;
}

// The names come straight from the field table, in its order. With points, a row of 16 is listed
// as "Sensitivity[1..16]"; without, as "Sensitivity".
QString assignableNames(bool withPoints) {
    QStringList names;
    for (const Field& f : fields::kFields) {
        names << (withPoints && fields::isGridRow(f)
                      ? QStringLiteral("%1[1..%2]").arg(nameOf(f)).arg(f.points)
                      : nameOf(f));
    }
    return names.join(QStringLiteral(", "));
}

}  // namespace tavrel::cli
