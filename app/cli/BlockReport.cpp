/*
 * Words a tuning block for show, as a table for a person or as JSON for a program. A block's bytes
 * go into a TuneImage, the field model turns that into a Presentation, and formatTable or toJson
 * renders it. Both sort fields by the same traits, tested in the same order: flag, default shown
 * from a high byte, reset above the range, then the rest. The sensitivity rows take a path of
 * their own, since they hold one value per frequency point. No state is kept between calls.
 */
#include "BlockReport.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QStringList>

namespace tavrel::cli {

namespace {

using fields::Field;
using fields::FieldId;
using fields::Group;
using fields::ShownField;

QString nameOf(const Field& f) { return QString::fromLatin1(f.name); }

// Gives at least two digits, so 10 becomes "0A"; toUpper is there because arg writes hex digits in
// lower case.
QString hex2(int value) {
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

// Counts the shifts that bring the mask down to 1: 0x08 takes three, so the result is 3. Masks 0
// and 1 both give 0, and with several bits set the highest one counts.
int bitOf(std::uint8_t mask) {
    int bit = 0;
    while (mask > 1) {
        mask = static_cast<std::uint8_t>(mask >> 1);
        ++bit;
    }
    return bit;
}

/** The flags kept in the byte f shows whole: "bits 3 and 4". */
QStringList flagBitsOf(const Field& f) {
    QStringList bits;
    for (const Field& flag : fields::kFields) {
        // Leaves out f itself, so a field that shares its byte with no flag gets an empty list,
        // which displayNote takes to mean that this note does not apply.
        if (flag.group == Group::Flag && flag.address == f.address && &flag != &f) {
            bits << QString::number(bitOf(flag.mask));
        }
    }
    return bits;
}

/** The byte a refresh stores for a field without a shown value. */
int resetByte(const Field& f, int shown) {
    // Encoding into an empty image leaves the rule from shown value to byte to fields::encode.
    // Where encode gives nothing, the result is 0.
    const TuneImage empty;
    const auto bytes = fields::encode(empty, f, 1, shown);
    return bytes ? bytes->bytes[0] : 0;
}

struct GroupTitle {
    Group group;
    const char* title;  // %1: the field whose byte holds the flags
};
// The order here is the order of the table's sections. formatTable prints only groups listed here,
// so a new group needs an entry to appear.
constexpr GroupTitle kGroupTitles[] = {
    {Group::Band, "Band limits (MHz)"}, {Group::Sensitivity, "Sensitivity by frequency point"},
    {Group::Deviation, "Deviations"},   {Group::Squelch, "Squelch"},
    {Group::MicGain, "Mic gains"},      {Group::Test, "Test bytes"},
    {Group::Flag, "Flags (bits of %1)"},
};

/** The field that shows whole the byte the flags are bits of. */
const Field& flagsByte() {
    // Takes the first flag that has a non-flag field at its address. One name stands for all flags
    // in the title, which fits only while the flags share one byte.
    for (const Field& flag : fields::kFields) {
        if (fields::isFlag(flag)) {
            for (const Field& f : fields::kFields) {
                if (!fields::isFlag(f) && f.address == flag.address) {
                    return f;
                }
            }
        }
    }
    return fields::field(FieldId::RxAgc);  // not reached: the flags are bits of a shown byte
}

QString titleOf(const GroupTitle& group) {
    QString title = QLatin1String(group.title);
    // Only the flag title holds a %1; calling arg on the others would make Qt warn of a missing
    // placeholder.
    return group.group == Group::Flag ? title.arg(nameOf(flagsByte())) : title;
}

QString gridTable(const fields::Presentation& p) {
    QStringList names;
    QString text = QStringLiteral("  point    MHz");
    std::vector<const Field*> rows;
    // Header and row list are filled in one pass, so the values below follow the order of the
    // column names.
    for (const Field& f : fields::kFields) {
        if (fields::isGridRow(f)) {
            rows.push_back(&f);
            text += QStringLiteral("  ") + nameOf(f);
        }
    }
    text += QLatin1Char('\n');
    for (int point = 1; point <= layout::kFrequencyPoints; ++point) {
        const auto i = static_cast<std::size_t>(point - 1);
        // The two widths of 5 put the numbers right-aligned under "point" and "MHz" in the header.
        QString line = QStringLiteral("  %1  %2").arg(point, 5).arg(p.axis.frequencies[i], 5);
        for (const Field* f : rows) {
            // Each value is as wide as its column's name at least, which keeps it under the
            // header.
            line += QStringLiteral("  %1").arg(p.at(f->id, point).stored,
                                                static_cast<int>(f->name.size()));
        }
        if (p.axis.greyed[i]) {
            line += QStringLiteral("   not below %1: greyed in the window")
                        .arg(nameOf(fields::field(FieldId::BandHigh)));
        }
        text += line + QLatin1Char('\n');
    }
    return text;
}

}  // namespace

fields::Presentation presentBlock(const TuneBlock& block) {
    TuneImage image;
    blockToImage(block, image);
    return fields::present(image);
}

QString valueColumn(const ShownField& s) {
    // A flag is on only when its stored value is 1. Other fields print the shown value, which may
    // be a default and not what the bytes hold.
    if (s.field->group == Group::Flag) {
        return s.stored == 1 ? QStringLiteral("on") : QStringLiteral("off");
    }
    return s.shown ? QString::number(*s.shown) : QStringLiteral("-");
}

// The first test that fits decides the note, so the order of the tests matters.
QString displayNote(const ShownField& s) {
    const Field& f = *s.field;
    if (f.group == Group::Flag) {
        return QStringLiteral("bit %1").arg(bitOf(f.mask));
    }
    // A byte that holds flags is explained by its bits, before its other traits are looked at.
    if (const QStringList bits = flagBitsOf(f); !bits.isEmpty()) {
        return QStringLiteral("whole byte; bits %1 below").arg(bits.join(QStringLiteral(" and ")));
    }
    if (f.defaultShownFromHighByte > 0) {
        // The raw value is split into its high and low byte: 4660 is 18 * 256 + 52 and prints as
        // "raw 4660 (bytes 12 34)".
        const QString raw = QStringLiteral("raw %1 (bytes %2 %3)")
                                .arg(s.raw)
                                .arg(hex2(s.raw / 256), hex2(s.raw % 256));
        // s.shown is read only when showsDefault is set, and must then hold a value.
        return s.showsDefault ? raw + QStringLiteral(": high byte %1 or more, shown as %2")
                                          .arg(f.defaultShownFromHighByte)
                                          .arg(*s.shown)
                              : raw;
    }
    if (f.refreshResetsAboveRange) {
        if (s.resetTo) {
            return QStringLiteral(
                       "byte %1 is above %2: no shown value; the window would reset it to %3 "
                       "(shown %4)")
                .arg(s.raw)
                .arg(f.rangeMax)
                .arg(resetByte(f, *s.resetTo))
                .arg(*s.resetTo);
        }
        // With a rangeMax of 9, for example, a byte of 2 would be shown as 7.
        return QStringLiteral("byte %1 (shown = %2 - byte)").arg(s.raw).arg(f.rangeMax);
    }
    if (s.cut) {
        return QStringLiteral("the window's field shows only \"%1\"")
            .arg(QString::fromStdString(s.text));
    }
    return {};
}

QString reportRow(const QString& name, const QString& value, const QString& note) {
    // The negative width aligns the name left in 22 columns, and the value is aligned right in 6.
    // Longer texts are not cut but push the rest of the line along.
    QString line = QStringLiteral("  %1 %2").arg(name, -22).arg(value, 6);
    if (!note.isEmpty()) {
        line += QStringLiteral("   ") + note;
    }
    return line + QLatin1Char('\n');
}

QString formatTable(const fields::Presentation& p, const QString& title) {
    QString text = title + QLatin1Char('\n');
    for (const GroupTitle& group : kGroupTitles) {
        text += QStringLiteral("\n%1\n").arg(titleOf(group));
        if (group.group == Group::Sensitivity) {
            text += gridTable(p);
            continue;
        }
        // Scanning all fields once per group keeps the presentation's order within a section.
        for (const ShownField& s : p.fields) {
            if (s.field->group == group.group) {
                text += reportRow(nameOf(*s.field), valueColumn(s), displayNote(s));
            }
        }
    }
    return text;
}

QJsonObject toJson(const fields::Presentation& p) {
    const auto key = [](const Field& f) { return QString::fromLatin1(f.jsonKey); };
    QJsonArray points;
    for (int point = 1; point <= layout::kFrequencyPoints; ++point) {
        const auto i = static_cast<std::size_t>(point - 1);
        QJsonObject o{{QStringLiteral("point"), point},
                      {QStringLiteral("frequency"), p.axis.frequencies[i]},
                      {QStringLiteral("belowBandHigh"), !p.axis.greyed[i]}};
        for (const Field& f : fields::kFields) {
            if (fields::isGridRow(f)) {
                o.insert(key(f), p.at(f.id, point).stored);
            }
        }
        points.append(o);
    }
    QJsonObject json{{QStringLiteral("points"), points}};
    for (const ShownField& s : p.fields) {
        const Field& f = *s.field;
        // These rows are already in the points array, one value per point.
        if (fields::isGridRow(f)) {
            continue;
        }
        if (f.group == Group::Flag) {
            json.insert(key(f), s.stored == 1);
        } else if (f.defaultShownFromHighByte > 0) {
            // Both numbers are given because the shown one may be a default; a field without a
            // shown value gets 0 here.
            json.insert(key(f), QJsonObject{{QStringLiteral("raw"), s.raw},
                                            {QStringLiteral("shown"), s.shown.value_or(0)}});
        } else if (f.refreshResetsAboveRange) {
            QJsonObject o{{QStringLiteral("byte"), s.raw}};
            // An empty QJsonValue is null, so the key is present even when there is no shown
            // value.
            o.insert(QStringLiteral("shown"), s.shown ? QJsonValue(*s.shown) : QJsonValue());
            if (s.resetTo) {
                // This is the byte the reset stores, not the value shown for it; the key is left
                // out when no reset would happen.
                o.insert(QStringLiteral("windowResetsTo"), resetByte(f, *s.resetTo));
            }
            json.insert(key(f), o);
        } else {
            json.insert(key(f), s.stored);
        }
    }
    return json;
}

}  // namespace tavrel::cli
