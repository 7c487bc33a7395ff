/*
 * Checks a tuning block for what should stop it from being written into a radio, and for values
 * that merely deserve a warning. checkBlock lays the block out at its radio addresses, tests it
 * against the field table and returns findings that carry both their wording and the addresses
 * they concern. standingRefusals then uses those addresses to drop the refusals whose bytes the
 * radio already holds. Every finding must therefore list all the bytes that caused it, or a
 * refusal could be dropped too easily.
 */
#include "BlockChecks.h"

#include <algorithm>

#include "FieldModel.h"
#include "FieldRules.h"
#include "TuneEncoding.h"

namespace tavrel::bench {

namespace {

using fields::Field;
using fields::FieldId;

// Two digits with a leading zero, so 10 gives "0A".
QString hexByte(std::uint8_t value) {
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

QString nameOf(const Field& f) { return QString::fromLatin1(f.name); }

// A field as show names it: a grid row with its point, "Sensitivity[3]".
QString pointName(const Field& f, int point) {
    return fields::isGridRow(f) ? QStringLiteral("%1[%2]").arg(nameOf(f)).arg(point) : nameOf(f);
}

// Covers all points of a field, which lie one after another: a field of width 2 with one point at
// address a gives a and a + 1.
std::vector<int> addressesOf(const Field& f) {
    std::vector<int> addresses;
    for (int i = 0; i < f.width * f.points; ++i) {
        addresses.push_back(f.address + i);
    }
    return addresses;
}

// The end address is exclusive.
std::vector<int> wholeBlock() {
    std::vector<int> addresses;
    for (int a = layout::kTuneBlockStart; a < layout::kTuneBlockEnd; ++a) {
        addresses.push_back(a);
    }
    return addresses;
}

// Only a block made of one repeated value counts as blank; a mixture of 00 and FF passes here. The
// finding lists the whole block, so it is dropped later only if the radio is blank in the same way
// throughout.
std::optional<Finding> blankFinding(const TuneBlock& block) {
    for (const std::uint8_t blank : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
        if (std::all_of(block.begin(), block.end(), [&](std::uint8_t b) { return b == blank; })) {
            return Finding{Finding::Kind::Refused,
                           QStringLiteral("every byte is %1: an erased or blank file, not a "
                                          "radio's block")
                               .arg(hexByte(blank)),
                           wholeBlock()};
        }
    }
    return std::nullopt;
}

}  // namespace

// Refusals and warnings are gathered in separate lists while the fields are walked, and joined
// only at the end so that refusals come first.
std::vector<Finding> checkBlock(const TuneBlock& block) {
    // The block counts its bytes from 0, while the field table uses radio addresses; the image
    // makes the two fit.
    const TuneImage image = [&] {
        TuneImage i;
        blockToImage(block, i);
        return i;
    }();
    std::vector<Finding> refused;
    std::vector<Finding> warnings;
    // The checks go on after a blank block, so one of all zeros is refused a second time for its
    // band order, as 0 is not below 0.
    if (std::optional<Finding> blank = blankFinding(block)) {
        refused.push_back(*blank);
    }
    for (const Field& f : fields::kFields) {
        if (f.encoding != fields::Encoding::PackedDecimalBand) {
            continue;
        }
        // A band limit has its hundreds and tens in the first byte and its units in the high
        // nibble of the second. Bytes 43 57 read as 435 and earn a warning for the 7, while 4A 50
        // is refused for its tens nibble.
        const std::uint8_t first = image.at(f.address);
        const std::uint8_t second = image.at(f.address + 1);
        // The encoding carries 1000 and more in the hundreds nibble, and the window's own
        // ordering rule stores 1000 (A0 00): such a value is only above the window's range,
        // told below. A tens or units nibble above 9 shows a number the radio may not mean.
        if (!encoding::bandDigitsDecimal(first, second)) {
            refused.push_back({Finding::Kind::Refused,
                               QStringLiteral("%1 bytes %2 %3 are not packed decimal (a nibble "
                                              "above 9); they read as %4")
                                   .arg(nameOf(f), hexByte(first), hexByte(second))
                                   .arg(fields::storedValue(image, f)),
                               addressesOf(f)});
        }
        // The window reads no digit there, so whatever it holds the block reads the same.
        if (const int ignored = encoding::ignoredBandNibble(second); ignored != 0) {
            warnings.push_back({Finding::Kind::Warning,
                                QStringLiteral("%1 bytes %2 %3: the low nibble %4 of the second "
                                               "byte is ignored; the window reads %5")
                                    .arg(nameOf(f), hexByte(first), hexByte(second),
                                         QString::number(ignored, 16).toUpper())
                                    .arg(fields::storedValue(image, f)),
                                {f.address + 1}});
        }
    }
    const Field& low = fields::field(FieldId::BandLow);
    const Field& high = fields::field(FieldId::BandHigh);
    const int lowValue = fields::storedValue(image, low);
    const int highValue = fields::storedValue(image, high);
    // Equal limits are refused too. The finding names the bytes of both limits, because either one
    // may be the wrong one: the radio must hold the same pair before the refusal is dropped.
    if (!fields::bandInOrder(lowValue, highValue)) {
        std::vector<int> addresses = addressesOf(low);
        const std::vector<int> highAddresses = addressesOf(high);
        addresses.insert(addresses.end(), highAddresses.begin(), highAddresses.end());
        refused.push_back({Finding::Kind::Refused,
                           QStringLiteral("%1 %2 is not below %3 %4: the window greys every "
                                          "frequency point")
                               .arg(nameOf(low))
                               .arg(lowValue)
                               .arg(nameOf(high))
                               .arg(highValue),
                           addresses});
    }

    for (const fields::ShownField& s : fields::present(image).fields) {
        const Field& f = *s.field;
        // Both ends of the range are allowed values.
        if (s.stored >= f.rangeMin && s.stored <= f.rangeMax) {
            continue;
        }
        const QString name = pointName(f, s.point);
        // A value the window cannot show is no value of the field's own: name the byte.
        const QString what = s.shown ? QStringLiteral("%1 %2").arg(name).arg(s.stored)
                                     : QStringLiteral("%1 byte %2").arg(name).arg(s.raw);
        warnings.push_back({Finding::Kind::Warning,
                            QStringLiteral("%1 is outside the window's range %2-%3")
                                .arg(what)
                                .arg(f.rangeMin)
                                .arg(f.rangeMax),
                            {fields::addressOf(f, s.point)}});
    }
    refused.insert(refused.end(), warnings.begin(), warnings.end());
    return refused;
}

// Keeps the order of the findings and leaves warnings out. Without a radio block nothing can be
// excused, so every refusal stands.
std::vector<Finding> standingRefusals(const std::vector<Finding>& findings, const TuneBlock& block,
                                      const std::optional<TuneBlock>& radio) {
    std::vector<Finding> standing;
    for (const Finding& finding : findings) {
        if (!finding.refused()) {
            continue;
        }
        // One differing byte is enough to keep a refusal. A finding without addresses would count
        // as held by any radio block, so refusals must name theirs.
        const bool radioHoldsThem =
            radio && std::all_of(finding.addresses.begin(), finding.addresses.end(), [&](int a) {
                // Turns a radio address into an index, for example 0x0710 into 16 for a block that
                // starts at 0x0700. The index is not checked, so findings may only name addresses
                // inside the block.
                const auto i = static_cast<std::size_t>(a - layout::kTuneBlockStart);
                return block[i] == (*radio)[i];
            });
        if (!radioHoldsThem) {
            standing.push_back(finding);
        }
    }
    return standing;
}

}  // namespace tavrel::bench
