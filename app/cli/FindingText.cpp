/*
 * Renders one list of block findings twice, as indented text lines and as a JSON array, keeping
 * its order and splitting refusals from warnings by the same test.
 */
#include "FindingText.h"

#include <QJsonObject>

#include "BlockCompare.h"

namespace tavrel::cli {

// Every line ends in a newline; no findings give an empty string.
QString findingLines(const std::vector<bench::Finding>& findings) {
    QString text;
    for (const bench::Finding& finding : findings) {
        text +=
            (finding.refused() ? QStringLiteral("  refused: ") : QStringLiteral("  warning: ")) +
            finding.text + QLatin1Char('\n');
    }
    return text;
}

QJsonArray findingsJson(const std::vector<bench::Finding>& findings) {
    QJsonArray array;
    for (const bench::Finding& finding : findings) {
        // Addresses become hexAddress strings, not JSON numbers; a finding without any keeps an
        // empty array.
        QJsonArray addresses;
        for (int a : finding.addresses) {
            addresses.append(hexAddress(a));
        }
        array.append(QJsonObject{
            {QStringLiteral("kind"),
             finding.refused() ? QStringLiteral("refused") : QStringLiteral("warning")},
            {QStringLiteral("text"), finding.text},
            {QStringLiteral("addresses"), addresses},
        });
    }
    return array;
}

}  // namespace tavrel::cli
