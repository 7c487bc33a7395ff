// tavrel-demo-fleet: a small made-up production line in a unit-records database, so the
// README's picture of a line's band (and a technician trying plot --fleet or report) needs no
// radios. Every unit is one done write of a block on 435-470 MHz whose sensitivity rows scatter
// around one shape; unit DEMO-07 is a bad one. The same database every time.
// Usage: tavrel-demo-fleet RECORDS [UNITS]  (24 units unless told; the report's benchmark asks
// for a day's production)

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

constexpr char kUsage[] =
    "usage: tavrel-demo-fleet RECORDS [UNITS]\n"
    "\n"
    "Fills the unit records RECORDS (a SQLite file, or postgresql://USER@HOST[:PORT]/DB)\n"
    "with a made-up production line: UNITS units (24 unless told, at most 100000), DEMO-01\n"
    "and on, each one done write of a block on 435-470 MHz; unit DEMO-07 is a bad one. The\n"
    "same records every time. A RECORDS that begins with '-' is given after \"--\".\n"
    "\n"
    "  -h, --help  shows this help\n";

/** A usage error: what is wrong, then the usage; status 2. */
int usageError(QTextStream& err, const QString& message) {
    err << "tavrel-demo-fleet: " << message << "\n\n" << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Options first, then the records and the count; "--" ends the options, so a name that
    // begins with '-' is never taken for one, nor an option for a name.
    QStringList given;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (options && argument == QLatin1String("--")) {
            options = false;
        } else if (options &&
                   (argument == QLatin1String("--help") || argument == QLatin1String("-h"))) {
            out << kUsage;
            return 0;
        } else if (options && argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            return usageError(err, QStringLiteral("unknown option \"%1\"").arg(argument));
        } else {
            given << argument;
        }
    }
    if (given.isEmpty() || given.size() > 2) {
        return usageError(err, given.isEmpty() ? QStringLiteral("RECORDS is missing")
                                               : QStringLiteral("RECORDS and UNITS only"));
    }
    int units = kUnits;
    if (given.size() == 2) {
        bool counted = false;
        units = given.at(1).toInt(&counted);
        if (!counted || units < 1 || units > kMostUnits) {
            return usageError(
                err, QStringLiteral("UNITS is 1 to %1, not %2").arg(kMostUnits).arg(given.at(1)));
        }
    }
    auto location = tavrel::records::parseRecordsLocation(given.first());
    if (!location.ok()) {
        err << "tavrel-demo-fleet: " << location.error().message << '\n';
        return 2;
    }
    auto store = tavrel::records::RecordStore::open(location.value());
    if (!store.ok()) {
        err << "tavrel-demo-fleet: " << store.error().message << '\n';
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
            err << "tavrel-demo-fleet: " << appended.error().message << '\n';
            return 3;
        }
    }
    return 0;
}
