#include "BlockCompare.h"

#include <QJsonArray>
#include <QStringList>
#include <algorithm>
#include <set>

#include "FieldRules.h"

namespace tavrel::cli {

namespace {
QString hexByte(std::uint8_t value) {
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}
}  // namespace

QString hexAddress(int address) {
    return QStringLiteral("0x") +
           QStringLiteral("%1").arg(address, 4, 16, QLatin1Char('0')).toUpper();
}

std::vector<int> differingAddresses(const TuneBlock& expected, const TuneBlock& actual) {
    std::vector<int> addresses;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] != actual[i]) {
            addresses.push_back(layout::kTuneBlockStart + static_cast<int>(i));
        }
    }
    return addresses;
}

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

namespace {}  // namespace

QString fieldName(const fields::Field& f, int point) {
    const QString name = QString::fromLatin1(f.name);
    return fields::isGridRow(f) ? QStringLiteral("%1[%2]").arg(name).arg(point) : name;
}

QString fieldValueText(const TuneImage& image, const fields::Field& f, int point) {
    if (f.encoding == fields::Encoding::FlagBit) {
        return fields::storedValue(image, f, point) == 1 ? QStringLiteral("on")
                                                         : QStringLiteral("off");
    }
    if (f.encoding == fields::Encoding::InvertedMicGain && !fields::shownValue(image, f, point)) {
        return QStringLiteral("- (byte %1)").arg(image.at(fields::addressOf(f, point)));
    }
    return QString::number(fields::storedValue(image, f, point));
}

namespace {

std::optional<int> jsonValue(const TuneImage& image, const fields::Field& f, int point) {
    if (f.encoding == fields::Encoding::InvertedMicGain) {
        return fields::shownValue(image, f, point);
    }
    return fields::storedValue(image, f, point);
}

}  // namespace

std::vector<BlockChange> blockChanges(const TuneBlock& a, const TuneBlock& b) {
    TuneImage from;
    TuneImage to;
    blockToImage(a, from);
    blockToImage(b, to);
    std::vector<BlockChange> changes;
    std::set<int> explained;
    for (const fields::Field& f : fields::kFields) {
        for (int point = 1; point <= f.points; ++point) {
            if (fields::storedValue(from, f, point) == fields::storedValue(to, f, point) &&
                fields::shownValue(from, f, point) == fields::shownValue(to, f, point)) {
                continue;
            }
            BlockChange change;
            change.name = fieldName(f, point);
            change.from = fieldValueText(from, f, point);
            change.to = fieldValueText(to, f, point);
            change.fromValue = jsonValue(from, f, point);
            change.toValue = jsonValue(to, f, point);
            for (int i = 0; i < f.width; ++i) {
                const int address = fields::addressOf(f, point) + i;
                change.addresses.push_back(address);
                explained.insert(address);
            }
            changes.push_back(change);
        }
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

QJsonObject changesJson(const std::vector<BlockChange>& changes, const QString& fromName,
                        const QString& toName) {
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
