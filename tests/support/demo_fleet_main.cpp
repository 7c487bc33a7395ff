// tavrel-demo-fleet: a small made-up production line in a unit-records database, so the
// README's picture of a line's band (and a technician trying plot --fleet or report) needs no
// radios. Every unit is one done write of a block on 435-470 MHz whose sensitivity rows scatter
// around one shape; unit DEMO-07 is a bad one. The same database every time.
// Usage: tavrel-demo-fleet RECORDS.sqlite [UNITS]  (24 units unless told; the report's benchmark
// asks for a day's production)

#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>

#include <cstdint>
#include <cstdlib>

#include "FactoryDefaults.h"
#include "RecordStore.h"
#include "RecordsLocation.h"
#include "TuneBlockBytes.h"
#include "TuneImage.h"
#include "TuneLayout.h"

namespace {

using tavrel::records::RecordedBlock;

constexpr int kUnits = 24;
constexpr int kMostUnits = 100000;

std::uint8_t& at(RecordedBlock& block, int address) {
    return block[static_cast<std::size_t>(address - tavrel::layout::kTuneBlockStart)];
}

/** A small fixed sequence, so the fleet is the same on every machine. */
class Scatter {
public:
    int next(int spread) {
        state_ = state_ * 1103515245u + 12345u;
        return static_cast<int>((state_ >> 16) % static_cast<unsigned>(2 * spread + 1)) - spread;
    }

private:
    unsigned state_ = 2026;
};

RecordedBlock unitBlock(int unit, Scatter& scatter) {
    tavrel::TuneImage image;
    tavrel::writeFactoryDefaults(image);
    tavrel::test::setBand(image, tavrel::layout::kBandLow, 435);
    tavrel::test::setBand(image, tavrel::layout::kBandHigh, 470);  // points 8 and above grey
    RecordedBlock block{};
    for (int a = 0; a < tavrel::layout::kTuneBlockLength; ++a) {
        block[static_cast<std::size_t>(a)] = image.at(tavrel::layout::kTuneBlockStart + a);
    }
    for (int p = 1; p <= tavrel::layout::kFrequencyPoints; ++p) {
        // A gentle bow across the band, each unit a little off it.
        const int shape = 36 - std::abs(p - 4);
        int wide = shape + scatter.next(2);
        int narrow = shape + 3 + scatter.next(2);
        if (unit == 7 && p >= 3 && p <= 5) {
            wide += 9;  // the bad unit
        }
        at(block, tavrel::layout::gridAddress(1, p)) = static_cast<std::uint8_t>(wide);
        at(block, tavrel::layout::gridAddress(2, p)) = static_cast<std::uint8_t>(narrow);
    }
    return block;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    int units = kUnits;
    bool counted = argc == 2;
    if (argc == 3) {
        units = QString::fromLocal8Bit(argv[2]).toInt(&counted);
        counted = counted && units >= 1 && units <= kMostUnits;
    }
    if (!counted) {
        err << "usage: tavrel-demo-fleet RECORDS.sqlite [UNITS]\n";
        return 2;
    }
    auto location = tavrel::records::parseRecordsLocation(QString::fromLocal8Bit(argv[1]));
    if (!location.ok()) {
        err << location.error().message << '\n';
        return 2;
    }
    auto store = tavrel::records::RecordStore::open(location.value());
    if (!store.ok()) {
        err << store.error().message << '\n';
        return 3;
    }
    Scatter scatter;
    const QDateTime start(QDate(2026, 5, 4), QTime(8, 0), Qt::UTC);
    for (int unit = 1; unit <= units; ++unit) {
        tavrel::records::UnitRecord record;
        record.time = start.addSecs(600 * unit);
        record.unit =
            QStringLiteral("DEMO-%1").arg(unit, units < 100 ? 2 : 4, 10, QLatin1Char('0'));
        record.operatorName = QStringLiteral("demo");
        record.host = QStringLiteral("bench-1");
        record.command = QStringLiteral("write");
        record.port = QStringLiteral("COM34");
        record.blockBefore = unitBlock(unit, scatter);
        record.blockAfter = unitBlock(unit, scatter);
        if (auto appended = store.value()->append(record); !appended.ok()) {
            err << appended.error().message << '\n';
            return 3;
        }
    }
    return 0;
}
