// The package's udev rule covers the USB serial bridges of programming cables: the user at the
// seat may open them and ModemManager leaves them alone.

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace {

QString ruleText() {
    QFile file(QStringLiteral(TAVREL_UDEV_RULE));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << TAVREL_UDEV_RULE;
    return QString::fromUtf8(file.readAll());
}

TEST(UdevRule, CoversTheUsualCableChips) {
    const QString rule = ruleText();
    const struct {
        const char* chip;
        const char* vendor;
        const char* product;
    } chips[] = {
        {"CH340", "1a86", "7523"},  {"CH341", "1a86", "5523"}, {"PL2303", "067b", "2303"},
        {"CP210x", "10c4", "ea60"}, {"FT232", "0403", "6001"},
    };
    for (const auto& c : chips) {
        const QRegularExpression line(
            QStringLiteral("^ATTRS\\{idVendor\\}==\"%1\", ATTRS\\{idProduct\\}==\"%2\", "
                           "GOTO=\"tavrel_cable\"$")
                .arg(QLatin1String(c.vendor), QLatin1String(c.product)),
            QRegularExpression::MultilineOption);
        EXPECT_TRUE(line.match(rule).hasMatch()) << c.chip;
    }
}

TEST(UdevRule, TheCablesGetSeatAccessAndNoModemProbing) {
    const QString rule = ruleText();
    const qsizetype label = rule.indexOf(QStringLiteral("LABEL=\"tavrel_cable\""));
    const qsizetype end = rule.indexOf(QStringLiteral("LABEL=\"tavrel_cables_end\""));
    ASSERT_GE(label, 0);
    ASSERT_GT(end, label);
    const QString cable = rule.mid(label, end - label);
    EXPECT_TRUE(cable.contains(QStringLiteral("TAG+=\"uaccess\"")));
    EXPECT_TRUE(cable.contains(QStringLiteral("ENV{ID_MM_DEVICE_IGNORE}=\"1\"")));
    // Only serial devices: the rule must not hand out other functions of the same chips.
    EXPECT_TRUE(rule.contains(QStringLiteral("SUBSYSTEM!=\"tty\", GOTO=\"tavrel_cables_end\"")));
}

}  // namespace
