#include <gtest/gtest.h>

#include "CurvesFixture.h"
#include "FleetBand.h"

namespace tavrel::curves {
namespace {

TEST(Quantile, InterpolatesBetweenClosestRanks) {
    const QList<double> five{10, 20, 30, 40, 50};
    EXPECT_DOUBLE_EQ(quantile(five, 0.5), 30);
    EXPECT_DOUBLE_EQ(quantile(five, 0.05), 12);  // h = 0.2
    EXPECT_DOUBLE_EQ(quantile(five, 0.95), 48);  // h = 3.8
    EXPECT_DOUBLE_EQ(quantile(five, 0), 10);
    EXPECT_DOUBLE_EQ(quantile(five, 1), 50);
    EXPECT_DOUBLE_EQ(quantile({10, 20, 30, 40}, 0.5), 25);  // even count: the mean of the middle
    EXPECT_DOUBLE_EQ(quantile({7}, 0.95), 7);
}

TEST(FleetBand, GivesEachPointsMedianAndPercentilesOverTheUnitsOfTheBand) {
    // Five units on 400..480 whose wide point 1 holds 50, 10, 40, 20, 30 (given unsorted), one
    // on 400..450 whose greyed points hold nothing, and one on another band that is left out.
    QList<CurveSeries> fleet;
    for (const int start : {50, 10, 40, 20, 30}) {
        fleet.append(testing::unit(QStringLiteral("u%1").arg(start), 400, 480, start));
    }
    fleet.append(testing::unit(QStringLiteral("short band"), 400, 450, 30));
    fleet.append(testing::unit(QStringLiteral("other band"), 430, 510, 255));

    const FleetBand band = fleetBand(fleet, 400);
    EXPECT_EQ(band.bandLow, 400);
    EXPECT_EQ(band.units, 6);
    EXPECT_EQ(band.otherBand, 1);

    // Point 1: 10, 20, 30, 30, 40, 50 (the short-band unit counts below its BandHigh).
    ASSERT_TRUE(band.wide[0]);
    EXPECT_EQ(band.wide[0]->units, 6);
    EXPECT_DOUBLE_EQ(band.wide[0]->median, 30);
    EXPECT_DOUBLE_EQ(band.wide[0]->low, 12.5);   // h = 0.25
    EXPECT_DOUBLE_EQ(band.wide[0]->high, 47.5);  // h = 4.75
    // Narrow rows run 5 above the wide ones in the fixture.
    EXPECT_DOUBLE_EQ(band.narrow[0]->median, 35);

    // Point 11 (450 MHz) is grey for the short-band unit: the five others alone.
    ASSERT_TRUE(band.wide[10]);
    EXPECT_EQ(band.wide[10]->units, 5);
    EXPECT_DOUBLE_EQ(band.wide[10]->median, 40);
    EXPECT_DOUBLE_EQ(band.wide[10]->low, 22);
    EXPECT_DOUBLE_EQ(band.wide[10]->high, 58);
}

TEST(FleetBand, APointNoUnitCalibratesHasNoSpread) {
    const FleetBand band = fleetBand({testing::unit(QStringLiteral("a"), 400, 410, 30),
                                      testing::unit(QStringLiteral("b"), 400, 405, 32)},
                                     400);
    EXPECT_TRUE(band.wide[0]);
    EXPECT_TRUE(band.wide[1]);  // 405 MHz: below a's BandHigh only
    EXPECT_EQ(band.wide[1]->units, 1);
    EXPECT_FALSE(band.wide[2]);
    EXPECT_FALSE(band.narrow[15]);
    EXPECT_FALSE(fleetBand({}, 400).wide[0]);
}

}  // namespace
}  // namespace tavrel::curves
