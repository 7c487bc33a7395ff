#include "BlockCompare.h"

#include <QStringList>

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
    report += QStringLiteral("  address  file  radio\n");
    for (int address : addresses) {
        const auto index = static_cast<std::size_t>(address - layout::kTuneBlockStart);
        report += QStringLiteral("  %1   %2    %3\n")
                      .arg(hexAddress(address), hexByte(file[index]), hexByte(radio[index]));
    }
    return report;
}

}  // namespace tavrel::cli
