#include "BlockEdit.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

#include "BlockCompare.h"
#include "FieldRules.h"
#include "FieldText.h"

namespace tavrel::cli {

namespace {

using fields::Field;
using fields::FieldId;

QString nameOf(const Field& f) { return QString::fromLatin1(f.name); }

std::string text(const QString& value) { return value.toStdString(); }

QString fromStd(const std::string& value) { return QString::fromStdString(value); }

/** The stored value as show prints it, with what the window shows where that differs. */
StoredField storedField(const TuneImage& image, const Assignment& a, QString note) {
    const Field& f = *a.field;
    const int value = fields::storedValue(image, f, a.point);
    StoredField stored{a.name, QString::number(value), std::move(note)};
    if (f.encoding == fields::Encoding::FlagBit) {
        stored.value = value == 1 ? QStringLiteral("on") : QStringLiteral("off");
        return stored;
    }
    if (f.encoding == fields::Encoding::InvertedMicGain) {
        stored.note += (stored.note.isEmpty() ? QString() : QStringLiteral("; ")) +
                       QStringLiteral("byte %1").arg(image.at(fields::addressOf(f)));
    }
    const std::optional<int> shown = fields::shownValue(image, f, a.point);
    if (shown && *shown != value) {
        stored.note += (stored.note.isEmpty() ? QString() : QStringLiteral("; ")) +
                       QStringLiteral("the window shows %1 (high byte %2 or more)")
                           .arg(*shown)
                           .arg(f.defaultShownFromHighByte);
    }
    return stored;
}

/** Why a settled text differs from the one given. */
QString settleNote(const Field& f, const QString& given, const fields::Settled& settled) {
    if (!settled.text) {
        return {};
    }
    if (given.isEmpty()) {
        return settled.value ? QStringLiteral("empty: takes %1").arg(fromStd(*settled.text))
                             : QStringLiteral("empty: keeps its stored value");
    }
    return QStringLiteral("%1 is above %2: replaced by %3")
        .arg(given)
        .arg(f.commitBound)
        .arg(fromStd(*settled.text));
}

Assignment assignmentOf(FieldId id, const QString& value) {
    const Field& f = fields::field(id);
    return {&f, 1, nameOf(f), value};
}

std::vector<StoredField> commitBandHigh(TuneImage& image, const QString& given,
                                        const std::string& lowText) {
    const Field& high = fields::field(FieldId::BandHigh);
    const fields::Settled plain = fields::settle(image, high, 1, text(given));
    const fields::Settled settled = fields::settleBandHigh(image, text(given), lowText);
    fields::store(image, high, 1, settled.value.value_or(0));
    QString note = settleNote(high, given, plain);
    if (settled.text != plain.text) {
        note += (note.isEmpty() ? QString() : QStringLiteral("; ")) +
                QStringLiteral("raised above BandLow");
    }
    return {storedField(image, assignmentOf(FieldId::BandHigh, given), note)};
}

std::vector<StoredField> commitBandLow(TuneImage& image, const QString& given) {
    const Field& low = fields::field(FieldId::BandLow);
    const Field& high = fields::field(FieldId::BandHigh);
    const fields::Settled settled = fields::settle(image, low, 1, text(given));
    const int value = settled.value.value_or(0);
    std::vector<StoredField> stored;
    // The upper field shows the stored upper limit; the window commits it as it stands.
    const std::string highText = fields::shownText(image, high);
    if (fields::bandLowRaisesHigh(image, value, highText)) {
        stored = commitBandHigh(image, fromStd(highText), settled.text.value_or(text(given)));
    }
    fields::store(image, low, 1, value);
    stored.insert(stored.begin(), storedField(image, assignmentOf(FieldId::BandLow, given),
                                              settleNote(low, given, settled)));
    return stored;
}

}  // namespace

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
    Assignment a{f, 1, name, match.captured(3)};
    const QString point = match.captured(2);
    if (fields::isGridRow(*f)) {
        if (point.isEmpty()) {
            error = QStringLiteral(
                        "%1 has one value per frequency point: give the point, as "
                        "%1[3]=%2")
                        .arg(name, a.value.isEmpty() ? QStringLiteral("40") : a.value);
            return std::nullopt;
        }
        const int p = point.size() <= 2 ? point.toInt() : 0;
        if (p < 1 || p > f->points) {
            error = QStringLiteral("%1[%2]: the frequency points are 1 to %3")
                        .arg(name, point)
                        .arg(f->points);
            return std::nullopt;
        }
        a.point = p;
        a.name = fieldName(*f, p);
    } else if (!point.isEmpty()) {
        error = QStringLiteral("%1 is one value, not a row of points: give %1=VALUE").arg(name);
        return std::nullopt;
    }

    if (f->encoding == fields::Encoding::FlagBit) {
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
    if (readFieldNumber(text(a.value)).kind == FieldTextKind::NotANumber) {
        error = QStringLiteral(
                    "%1=%2: \"%2\" is not a number (digits 0-9 only, or empty for "
                    "the window's empty field)")
                    .arg(a.name, a.value);
        return std::nullopt;
    }
    return a;
}

std::vector<StoredField> applyAssignment(TuneImage& image, const Assignment& a) {
    const Field& f = *a.field;
    switch (f.id) {
        case FieldId::BandLow:
            return commitBandLow(image, a.value);
        case FieldId::BandHigh:
            // The lower field shows the stored lower limit.
            return commitBandHigh(image, a.value,
                                  fields::shownText(image, fields::field(FieldId::BandLow)));
        default:
            break;
    }
    const fields::Settled settled = fields::settle(image, f, a.point, text(a.value));
    // A grid point is stored only when it changes, as the cell editor does.
    if (settled.value &&
        (!fields::isGridRow(f) || fields::storedValue(image, f, a.point) != *settled.value)) {
        fields::store(image, f, a.point, *settled.value);
    }
    return {storedField(image, a, settleNote(f, a.value, settled))};
}

QString storedLines(const std::vector<StoredField>& stored) {
    QString out;
    for (const StoredField& s : stored) {
        QString line = QStringLiteral("  %1 %2").arg(s.name, -22).arg(s.value, 6);
        if (!s.note.isEmpty()) {
            line += QStringLiteral("   ") + s.note;
        }
        out += line + QLatin1Char('\n');
    }
    return out;
}

TuneBlock withFields(const TuneBlock& base, const TuneBlock& source,
                     const std::vector<const fields::Field*>& taken) {
    TuneImage result;
    TuneImage from;
    blockToImage(base, result);
    blockToImage(source, from);
    for (const Field* f : taken) {
        for (int point = 1; point <= f->points; ++point) {
            // A flag takes its bit only; every other field its bytes as they are (a value
            // would not carry a band's low nibble or a gain byte above its range).
            if (f->encoding == fields::Encoding::FlagBit) {
                fields::store(result, *f, point, fields::storedValue(from, *f, point));
                continue;
            }
            for (int i = 0; i < f->width; ++i) {
                const int address = fields::addressOf(*f, point) + i;
                result.set(address, from.at(address));
            }
        }
    }
    return blockFromImage(result);
}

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
