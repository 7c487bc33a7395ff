// What diff tells of two blocks, and the checks a block passes before a write.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include "BlockChecks.h"
#include "BlockCompare.h"
#include "CliTestSupport.h"
#include "FindingText.h"

namespace tavrel::cli {
namespace {

using bench::checkBlock;
using bench::Finding;
using bench::standingRefusals;
using test::at;
using test::knownBlock;

TEST(BlockChanges, FieldsInTableOrderGridPointsByRowThenOtherBytesByAddress) {
    const TuneBlock a = knownBlock();
    TuneBlock b = a;
    at(b, 0x07F2) = 0x48;  // BandHigh 470 → 480
    at(b, 0x0702) = 99;    // Sensitivity[3]
    at(b, 0x072F) = 12;    // SensitivityNarrow[16]
    at(b, 0x071A) = 0x08;  // RxAgc 24 → 8, LnaHighGain on → off
    at(b, 0x0718) = 3;     // MicTargetGain: byte 9 had no shown value
    at(b, 0x0740) = 0x11;  // a byte no field holds
    at(b, 0x07F1) = 0x5F;  // BandLow's ignored low nibble
    const std::vector<BlockChange> changes = blockChanges(a, b);
    QStringList names;
    for (const BlockChange& c : changes) {
        names << c.name;
    }
    EXPECT_EQ(names, (QStringList{"Sensitivity[3]", "MicTargetGain", "RxAgc", "LnaHighGain",
                                  "SensitivityNarrow[16]", "BandHigh", "0x0740", "0x07F1"}));
    EXPECT_EQ(changeLines(changes).toStdString(),
              QStringLiteral("  Sensitivity[3]                 43 → 99\n"
                             "  MicTargetGain          - (byte 9) → 4\n"
                             "  RxAgc                          24 → 8\n"
                             "  LnaHighGain                    on → off\n"
                             "  SensitivityNarrow[16]          76 → 12\n"
                             "  BandHigh                      470 → 480\n"
                             "  0x0740                         00 → 11\n"
                             "  0x07F1                         50 → 5F\n")
                  .toStdString());

    const QJsonObject json = changesJson(changes, QStringLiteral("a"), QStringLiteral("b"));
    EXPECT_FALSE(json.value(QStringLiteral("same")).toBool());
    const QJsonArray jsonFields = json.value(QStringLiteral("fields")).toArray();
    ASSERT_EQ(jsonFields.size(), 6);
    EXPECT_EQ(
        jsonFields[5].toObject(),
        (QJsonObject{
            {"name", "BandHigh"}, {"a", 470}, {"b", 480}, {"aText", "470"}, {"bText", "480"}}));
    EXPECT_TRUE(jsonFields[1].toObject().value(QStringLiteral("a")).isNull());
    EXPECT_EQ(json.value(QStringLiteral("bytes")).toArray()[0].toObject(),
              (QJsonObject{{"address", "0x0740"}, {"a", "00"}, {"b", "11"}}));

    EXPECT_TRUE(blockChanges(a, a).empty());
    EXPECT_TRUE(changesJson({}, QStringLiteral("a"), QStringLiteral("b"))
                    .value(QStringLiteral("same"))
                    .toBool());
}

std::vector<QString> refusedTexts(const std::vector<Finding>& findings) {
    std::vector<QString> texts;
    for (const Finding& f : findings) {
        if (f.refused()) {
            texts.push_back(f.text);
        }
    }
    return texts;
}

TEST(BlockChecks, ARadiosBlockPassesAndValuesOutsideTheRangesAreOnlyWarnings) {
    const std::vector<Finding> findings = checkBlock(knownBlock());
    EXPECT_TRUE(refusedTexts(findings).empty());
    // The known block's mic target gain byte 9 has no shown value.
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].text,
              QStringLiteral("MicTargetGain byte 9 is outside the window's range 0-7"));
    EXPECT_EQ(findingLines(findings),
              QStringLiteral("  warning: MicTargetGain byte 9 is outside the window's range "
                             "0-7\n"));
}

TEST(BlockChecks, ABandTheWindowItselfStoresIsOnlyAWarning) {
    // The ordering rule raises the upper limit to 1000 when the lower one is 999; the band's
    // encoding carries it with a hundreds nibble of A. A block the window makes can be written.
    TuneBlock block = knownBlock();
    at(block, 0x07F0) = 0x99;  // BandLow 999
    at(block, 0x07F1) = 0x90;
    at(block, 0x07F2) = 0xA0;  // BandHigh 1000
    at(block, 0x07F3) = 0x00;
    const std::vector<Finding> findings = checkBlock(block);
    EXPECT_TRUE(refusedTexts(findings).empty());
    EXPECT_NE(findingLines(findings).indexOf(
                  QStringLiteral("warning: BandHigh 1000 is outside the window's range 0-999")),
              -1)
        << findingLines(findings).toStdString();
}

// The window reads a band limit without the low nibble of its second byte: whatever that
// nibble holds, the block reads the same to it, so it is told, never refused.
TEST(BlockChecks, TheBandNibbleTheWindowIgnoresIsAWarningWhateverItHolds) {
    for (const std::uint8_t second :
         {std::uint8_t{0x01}, std::uint8_t{0x09}, std::uint8_t{0x0A}, std::uint8_t{0x0F}}) {
        SCOPED_TRACE(static_cast<int>(second));
        TuneBlock block = knownBlock();
        at(block, 0x07F0) = 0x41;  // BandLow 410
        at(block, 0x07F1) = second;
        const std::vector<Finding> findings = checkBlock(block);
        EXPECT_TRUE(refusedTexts(findings).empty()) << findingLines(findings).toStdString();
        const QString nibble = QStringLiteral("%1").arg(second & 0x0F, 1, 16).toUpper();
        EXPECT_NE(findingLines(findings).indexOf(
                      QStringLiteral("warning: BandLow bytes 41 0%1: the low nibble %1 of the "
                                     "second byte is ignored; the window reads 410")
                          .arg(nibble)),
                  -1)
            << findingLines(findings).toStdString();
    }
    TuneBlock plain = knownBlock();
    EXPECT_EQ(findingLines(checkBlock(plain)).indexOf(QStringLiteral("nibble")), -1);
}

TEST(BlockChecks, EachRefusalNamesItsFinding) {
    TuneBlock zeros{};
    TuneBlock ones{};
    ones.fill(0xFF);
    TuneBlock nibbles = knownBlock();
    at(nibbles, 0x07F0) = 0x1A;  // reads as 200
    TuneBlock reversed = knownBlock();
    at(reversed, 0x07F0) = 0x48;  // 480 above 470
    at(reversed, 0x07F1) = 0x00;
    const struct {
        const char* name;
        TuneBlock block;
        std::vector<QString> refused;
    } cases[] = {
        {"zeros",
         zeros,
         {"every byte is 00: an erased or blank file, not a radio's block",
          "BandLow 0 is not below BandHigh 0: the window greys every frequency point"}},
        {"ones",
         ones,
         {"every byte is FF: an erased or blank file, not a radio's block",
          "BandLow bytes FF FF are not packed decimal (a nibble above 9); they read as 1665",
          "BandHigh bytes FF FF are not packed decimal (a nibble above 9); they read as 1665",
          "BandLow 1665 is not below BandHigh 1665: the window greys every frequency point"}},
        {"nibbles",
         nibbles,
         {"BandLow bytes 1A 50 are not packed decimal (a nibble above 9); they read as 205"}},
        {"reversed",
         reversed,
         {"BandLow 480 is not below BandHigh 470: the window greys every frequency point"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Finding> findings = checkBlock(c.block);
        EXPECT_EQ(refusedTexts(findings), c.refused);
        // None stands when the radio holds the same bytes, every one when it holds others.
        EXPECT_TRUE(standingRefusals(findings, c.block, c.block).empty());
        EXPECT_EQ(standingRefusals(findings, c.block, knownBlock()).size(), c.refused.size());
        EXPECT_EQ(standingRefusals(findings, c.block, std::nullopt).size(), c.refused.size());
    }
}

TEST(BlockChecks, ARefusalStandsOnlyOnTheBytesItIsAbout) {
    TuneBlock file = knownBlock();
    at(file, 0x07F0) = 0x1A;
    TuneBlock radio = file;
    at(radio, 0x0710) = 1;  // the radio differs elsewhere: it still holds the band bytes
    EXPECT_TRUE(standingRefusals(checkBlock(file), file, radio).empty());
    at(radio, 0x07F1) = 0x60;
    EXPECT_EQ(standingRefusals(checkBlock(file), file, radio).size(), 1u);
}

}  // namespace
}  // namespace tavrel::cli
