/*
 * Finds the differences between two tuning blocks and words them for a person or a program.
 * blockChanges() loads both blocks into images and compares them field by field, then uses
 * differingAddresses() to pick up the bytes no changed field accounts for. Its list feeds both
 * changeLines() and changesJson(), so text and JSON tell of the same changes. mismatchReport()
 * puts the byte count and address ranges ahead of those lines.
 */
#include "BlockCompare.h"

#include <QJsonArray>
#include <QStringList>
#include <algorithm>
#include <set>

#include "BlockReport.h"
#include "FieldRules.h"

namespace tavrel::cli {

namespace {
// Two upper-case digits without a prefix, padded with a zero: 10 gives "0A".
QString hexByte(std::uint8_t value) {
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}
}  // namespace

// An index into a block is the offset from the block's start, so offset 0x50 becomes address
// 0x0750. The ascending order matters: addressRanges() joins only neighbours in the list.
std::vector<int> differingAddresses(const TuneBlock& expected, const TuneBlock& actual) {
    std::vector<int> addresses;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] != actual[i]) {
            addresses.push_back(layout::kTuneBlockStart + static_cast<int>(i));
        }
    }
    return addresses;
}

// For 0x0750, 0x0751, 0x0752, 0x0790 the first run goes from index 0 to 2 and prints
// "0x0750-0x0752"; the next starts at index 3 and prints "0x0790". An empty list gives an empty
// string.
QString addressRanges(const std::vector<int>& addresses) {
    QStringList ranges;
    std::size_t i = 0;
    while (i < addresses.size()) {
        std::size_t last = i;
        while (last + 1 < addresses.size() && addresses[last + 1] == addresses[last] + 1) {
            ++last;
        }
        ranges << (last == i
                       ? hexAddress(addresses[i])
                       : hexAddress(addresses[i]) + QLatin1Char('-') + hexAddress(addresses[last]));
        i = last + 1;
    }
    return ranges.join(QStringLiteral(", "));
}

// The count is of bytes while the lines below are of fields, so one changed field two bytes wide
// may count as 2 bytes and still give one line.
QString mismatchReport(const TuneBlock& file, const TuneBlock& radio) {
    const std::vector<int> addresses = differingAddresses(file, radio);
    QString report =
        QStringLiteral("%1 %2 differ%3: %4\n")
            .arg(addresses.size())
            .arg(addresses.size() == 1 ? QStringLiteral("byte") : QStringLiteral("bytes"))
            .arg(addresses.size() == 1 ? QStringLiteral("s") : QString())
            .arg(addressRanges(addresses));
    return report + QStringLiteral("  (the file's value → the radio's)\n") +
           changeLines(blockChanges(file, radio));
}

QString fieldName(const fields::Field& f, int point) {
    const QString name = QString::fromLatin1(f.name);
    return fields::isGridRow(f) ? QStringLiteral("%1[%2]").arg(name).arg(point) : name;
}

// The number printed is the stored one, even where the window shows another; the shown value only
// decides whether there is a number to print at all.
QString fieldValueText(const fields::ShownField& s) {
    if (s.field->group == fields::Group::Flag) {
        return valueColumn(s);
    }
    if (!s.shown) {
        return QStringLiteral("- (byte %1)").arg(s.raw);
    }
    return QString::number(s.stored);
}

QString fieldValueText(const TuneImage& image, const fields::Field& f, int point) {
    return fieldValueText(fields::present(image).at(f.id, point));
}

namespace {

/** A field's value for a program: what the bytes hold, none where the window shows no value. */
std::optional<int> jsonValue(const fields::ShownField& s) {
    return s.shown ? std::optional<int>(s.stored) : std::nullopt;
}

}  // namespace

std::vector<BlockChange> blockChanges(const TuneBlock& a, const TuneBlock& b) {
    TuneImage from;
    TuneImage to;
    blockToImage(a, from);
    blockToImage(b, to);
    const fields::Presentation before = fields::present(from);
    const fields::Presentation after = fields::present(to);
    std::vector<BlockChange> changes;
    std::set<int> explained;
    // Both presentations list the same fields and points in the same order.
    for (std::size_t i = 0; i < before.fields.size(); ++i) {
        const fields::ShownField& was = before.fields[i];
        const fields::ShownField& now = after.fields[i];
        // Both parts are compared because a value can stop being shown while its stored number
        // stays equal. A byte that differs without changing either part is left to the second pass
        // below.
        if (was.stored == now.stored && was.shown == now.shown) {
            continue;
        }
        const fields::Field& f = *was.field;
        BlockChange change;
        change.name = fieldName(f, was.point);
        change.from = fieldValueText(was);
        change.to = fieldValueText(now);
        change.fromValue = jsonValue(was);
        change.toValue = jsonValue(now);
        // All bytes of a changed field count as explained, even if only one of them differs, so
        // none is listed again as a raw byte.
        for (int byte = 0; byte < f.width; ++byte) {
            const int address = fields::addressOf(f, was.point) + byte;
            change.addresses.push_back(address);
            explained.insert(address);
        }
        changes.push_back(change);
    }
    for (int address : differingAddresses(a, b)) {
        if (explained.count(address) != 0) {
            continue;
        }
        const auto i = static_cast<std::size_t>(address - layout::kTuneBlockStart);
        BlockChange change;
        change.name = hexAddress(address);
        change.from = hexByte(a[i]);
        change.to = hexByte(b[i]);
        change.addresses = {address};
        change.isByte = true;
        changes.push_back(change);
    }
    return changes;
}

// The widths come from a first pass over the whole list. Old values are right-justified so that
// their digits line up; the last column needs no padding. No changes give an empty string.
QString changeLines(const std::vector<BlockChange>& changes) {
    qsizetype nameWidth = 0;
    qsizetype fromWidth = 0;
    for (const BlockChange& change : changes) {
        nameWidth = std::max(nameWidth, change.name.size());
        fromWidth = std::max(fromWidth, change.from.size());
    }
    QString text;
    for (const BlockChange& change : changes) {
        text += QStringLiteral("  %1  %2 → %3\n")
                    .arg(change.name.leftJustified(nameWidth),
                         change.from.rightJustified(fromWidth), change.to);
    }
    return text;
}

// fromName and toName are keys of one object, so they must differ from each other. With "file" as
// fromName, a field carries its number under "file" and its printed form under "fileText"; a byte
// has only its hex text.
QJsonObject changesJson(const std::vector<BlockChange>& changes, const QString& fromName,
                        const QString& toName) {
    // A value that is not shown becomes null, so the key is present in every field entry.
    const auto value = [](const std::optional<int>& v) {
        return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
    };
    QJsonArray fieldArray;
    QJsonArray byteArray;
    for (const BlockChange& change : changes) {
        if (change.isByte) {
            byteArray.append(QJsonObject{{QStringLiteral("address"), change.name},
                                         {fromName, change.from},
                                         {toName, change.to}});
        } else {
            fieldArray.append(QJsonObject{{QStringLiteral("name"), change.name},
                                          {fromName, value(change.fromValue)},
                                          {toName, value(change.toValue)},
                                          {fromName + QStringLiteral("Text"), change.from},
                                          {toName + QStringLiteral("Text"), change.to}});
        }
    }
    return QJsonObject{{QStringLiteral("same"), changes.empty()},
                       {QStringLiteral("fields"), fieldArray},
                       {QStringLiteral("bytes"), byteArray}};
}

}  // namespace tavrel::cli
