// A year of a line's records: builds a store of N records over U units through the store's own
// append (many records to a transaction), on SQLite and on a PostgreSQL server on loopback that
// it starts itself, then times what a technician asks of it through tavrel-cli: a unit's
// history, check and report; the latest of every unit (the store's own part in process, then
// text, --json, --csv); the fleet band; records check; and what a bench's own command costs,
// idle and while a check reads. Prints the median time and the peak memory (/usr/bin/time's
// maximum resident set) of each; asserts nothing. scripts/bench-records-year.sh builds and
// runs it.
// Usage: tavrel-records-year-bench [--records N] [--units U] [--runs R] [--sqlite-only |
//        --postgres-only] | --build-only URL [--records N] [--units U]  (builds, keeps, times
//        nothing) | --built URL [--units U] [--runs R]  (times a store built before; the
//        appends timed are added to it)

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include "BenchArguments.h"
#include "FactoryDefaults.h"
#include "PostgresServer.h"
#include "RecordStore.h"
#include "TuneImage.h"
#include "TuneLayout.h"

using namespace tavrel;

namespace {

using records::RecordedBlock;
using records::RecordOutcome;
using records::UnitRecord;

constexpr int kBatch = 5000;  // records to a transaction while building

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

QString unitName(int unit) { return QStringLiteral("U%1").arg(unit, 5, 10, QLatin1Char('0')); }

/** A block as a line's units hold them: the factory block on 435-470 MHz, rows scattered. */
RecordedBlock unitBlock(int unit) {
    TuneImage image;
    writeFactoryDefaults(image);
    RecordedBlock block{};
    for (int a = 0; a < layout::kTuneBlockLength; ++a) {
        block[static_cast<std::size_t>(a)] = image.at(layout::kTuneBlockStart + a);
    }
    const auto at = [&block](int address) -> std::uint8_t& {
        return block[static_cast<std::size_t>(address - layout::kTuneBlockStart)];
    };
    at(layout::kBandLow) = 0x43;
    at(layout::kBandLow + 1) = 0x50;
    at(layout::kBandHigh) = 0x47;
    at(layout::kBandHigh + 1) = 0x00;
    unsigned state = 2026u + static_cast<unsigned>(unit);
    const auto scatter = [&state] {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 16) % 5u) - 2;
    };
    for (int p = 1; p <= layout::kFrequencyPoints; ++p) {
        const int shape = 36 - std::abs(p - 4);
        at(layout::gridAddress(1, p)) = static_cast<std::uint8_t>(shape + scatter());
        at(layout::gridAddress(2, p)) = static_cast<std::uint8_t>(shape + 3 + scatter());
    }
    return block;
}

/** Record i of the year: units in turn, one in 53 without a unit, one in 7 failed. */
UnitRecord yearRecord(qint64 i, int units, const std::vector<RecordedBlock>& blocks,
                      const QDateTime& start) {
    UnitRecord record;
    const int unit = static_cast<int>(i % units);
    record.time = start.addSecs(30 * i);
    record.unit = i % 53 == 52 ? QString() : unitName(unit);
    record.operatorName = QStringLiteral("mei");
    record.host = QStringLiteral("bench-%1").arg(i % 10);
    record.programVersion = QStringLiteral("1.0.4");
    record.port = QStringLiteral("COM%1").arg(3 + i % 10);
    record.device = QStringLiteral("/dev/ttyUSB0");
    record.usbManufacturer = QStringLiteral("Maker");
    record.usbProduct = QStringLiteral("USB Serial");
    record.usbSerialNumber = QStringLiteral("A%1").arg(i % 10);
    record.command = i % 2 == 0 ? QStringLiteral("read") : QStringLiteral("write");
    if (i % 7 == 6) {
        record.outcome = {RecordOutcome::Kind::Failed,
                          QStringLiteral("no answer"),
                          QStringLiteral("the radio did not answer"),
                          {},
                          0};
        return record;
    }
    RecordedBlock block = blocks[static_cast<std::size_t>(unit)];
    record.blockBefore = block;
    if (record.command == QLatin1String("write")) {
        const std::size_t point =
            static_cast<std::size_t>(layout::gridAddress(1, 3) - layout::kTuneBlockStart);
        block[point] = static_cast<std::uint8_t>(block[point] + (i % 3) - 1);
        record.blockAfter = block;
        record.changedFields = {
            {QStringLiteral("Sensitivity[3]"), QStringLiteral("35"), QStringLiteral("36")}};
    }
    return record;
}

bool build(const records::RecordsLocation& location, qint64 count, int units) {
    auto store = records::RecordStore::open(location);
    if (!store.ok()) {
        std::fprintf(stderr, "open: %s\n", qPrintable(store.error().message));
        return false;
    }
    std::vector<RecordedBlock> blocks;
    for (int unit = 0; unit < units; ++unit) {
        blocks.push_back(unitBlock(unit));
    }
    const QDateTime start(QDate(2025, 1, 1), QTime(6, 0), QTimeZone::utc());
    QElapsedTimer timer;
    timer.start();
    for (qint64 from = 0; from < count; from += kBatch) {
        QList<UnitRecord> batch;
        for (qint64 i = from; i < std::min<qint64>(count, from + kBatch); ++i) {
            batch.append(yearRecord(i, units, blocks, start));
        }
        auto stored = store.value()->append(batch);
        if (!stored.ok()) {
            std::fprintf(stderr, "append: %s\n", qPrintable(stored.error().message));
            return false;
        }
    }
    std::printf("  built %lld records over %d units in %.1f s (%.0f records/s)\n",
                static_cast<long long>(count), units, double(timer.elapsed()) / 1000.0,
                double(count) / (double(timer.elapsed()) / 1000.0));
    std::fflush(stdout);
    return true;
}

struct Run {
    double ms = -1;
    double peakMb = 0;
};

/** One tavrel-cli command under /usr/bin/time, its output thrown away. */
Run runCli(const QStringList& arguments, const QString& folder) {
    const QString timeFile = folder + QStringLiteral("/time.txt");
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral("/usr/bin/time"),
                  QStringList{QStringLiteral("-f"), QStringLiteral("%M"), QStringLiteral("-o"),
                              timeFile, QStringLiteral(TAVREL_CLI_PATH)} +
                      arguments);
    if (!process.waitForFinished(600000)) {
        std::fprintf(stderr, "%s: did not finish\n", qPrintable(arguments.join(QLatin1Char(' '))));
        return {};
    }
    Run run;
    run.ms = double(timer.nsecsElapsed()) / 1e6;
    if (process.exitCode() != 0) {
        std::fprintf(stderr, "%s: exit %d: %s\n", qPrintable(arguments.join(QLatin1Char(' '))),
                     process.exitCode(), process.readAllStandardError().constData());
        return {};
    }
    QFile file(timeFile);
    if (file.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
        run.peakMb = lines.last().trimmed().toDouble() / 1024.0;
    }
    return run;
}

void measureCli(const char* name, const QStringList& arguments, const QString& url,
                const QString& folder, int runs) {
    std::vector<double> times;
    double peak = 0;
    for (int i = 0; i < runs; ++i) {
        const Run run = runCli(arguments + QStringList{QStringLiteral("--records"), url}, folder);
        if (run.ms < 0) {
            return;
        }
        times.push_back(run.ms);
        peak = std::max(peak, run.peakMb);
    }
    std::printf("  %-36s median %9.1f ms  peak %6.1f MB  (%d runs)\n", name, median(times), peak,
                runs);
    std::fflush(stdout);
}

/** Open and append one record, as a bench's command does; its time in ms, negative on failure. */
double timedAppend(const records::RecordsLocation& location, int index) {
    QElapsedTimer timer;
    timer.start();
    auto store = records::RecordStore::open(location);
    if (!store.ok()) {
        return -1;
    }
    UnitRecord record;
    record.unit = QStringLiteral("BENCH-%1").arg(index);
    record.command = QStringLiteral("read");
    record.port = QStringLiteral("COM3");
    record.blockBefore = unitBlock(index);
    if (!store.value()->append(record).ok()) {
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

void measureAppends(const records::RecordsLocation& location, const QString& url,
                    const QString& folder, int appends) {
    std::vector<double> idle;
    for (int i = 0; i < appends; ++i) {
        idle.push_back(timedAppend(location, i));
    }
    std::printf("  %-36s median %9.2f ms  max %7.2f ms  (%d appends)\n", "a command's open+append",
                median(idle), *std::max_element(idle.begin(), idle.end()), appends);
    // A bench's command while records check reads the whole history in another process.
    QProcess check;
    check.setStandardOutputFile(QProcess::nullDevice());
    check.start(
        QStringLiteral(TAVREL_CLI_PATH),
        {QStringLiteral("records"), QStringLiteral("check"), QStringLiteral("--records"), url});
    check.waitForStarted();
    std::vector<double> during;
    for (int i = 0; check.state() == QProcess::Running; ++i) {
        during.push_back(timedAppend(location, appends + i));
        check.waitForFinished(20);
    }
    check.waitForFinished(-1);
    if (!during.empty()) {
        std::printf("  %-36s median %9.2f ms  max %7.2f ms  (%zu appends)\n",
                    "open+append during records check", median(during),
                    *std::max_element(during.begin(), during.end()), during.size());
    }
    (void)folder;
}

/** The store's own part of the questions across units, in process: no start, no printing. */
void measureInProcess(const records::RecordsLocation& location, int runs) {
    auto store = records::RecordStore::open(location);
    if (!store.ok()) {
        return;
    }
    const auto timed = [&](const char* name, const std::function<bool()>& ask) {
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer timer;
            timer.start();
            if (!ask()) {
                std::fprintf(stderr, "%s: failed\n", name);
                return;
            }
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        std::printf("  %-36s median %9.1f ms  (in process, %d runs)\n", name, median(times), runs);
        std::fflush(stdout);
    };
    timed("the latest of every unit", [&] {
        qint64 given = 0;
        return !store.value()
                    ->latestOfEveryUnit([&given](const UnitRecord&) { return ++given > 0; })
                    .failed();
    });
    timed("every unit's latest done block", [&] { return store.value()->latestDoneBlocks().ok(); });
}

void measureStore(const char* name, const QString& url, qint64 count, int units, int runs,
                  bool built = false) {
    std::printf("== %s\n", name);
    const records::RecordsLocation location = records::parseRecordsLocation(url).value();
    if (!built && !build(location, count, units)) {
        return;
    }
    QTemporaryDir folder;
    const QString unit = unitName(units / 2);
    const QString limits = QStringLiteral(TAVREL_SOURCE_DIR "/docs/line2.limits");
    measureCli("history UNIT", {QStringLiteral("history"), unit}, url, folder.path(), runs);
    measureCli("check --unit UNIT", {"check", "--limits", limits, "--unit", unit, "--no-records"},
               url, folder.path(), runs);
    measureCli("report --unit UNIT",
               {"report", "--unit", unit, "--limits", limits, "--out",
                folder.filePath(QStringLiteral("unit.pdf"))},
               url, folder.path(), runs);
    measureInProcess(location, runs);
    measureCli("history (latest of every unit)", {QStringLiteral("history")}, url, folder.path(),
               runs);
    measureCli("history --json", {QStringLiteral("history"), QStringLiteral("--json")}, url,
               folder.path(), runs);
    measureCli("history --csv", {QStringLiteral("history"), QStringLiteral("--csv")}, url,
               folder.path(), runs);
    measureCli(
        "plot --fleet",
        {"plot", "--fleet", "--unit", unit, "--out", folder.filePath(QStringLiteral("fleet.svg"))},
        url, folder.path(), runs);
    measureCli("records check", {QStringLiteral("records"), QStringLiteral("check")}, url,
               folder.path(), std::min(runs, 3));
    measureAppends(location, url, folder.path(), 50);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    static const char kUsage[] =
        "usage: tavrel-records-year-bench [--records N] [--units U] [--runs R]\n"
        "                                 [--sqlite-only | --postgres-only]\n"
        "       tavrel-records-year-bench --build-only URL [--records N] [--units U]\n"
        "\n"
        "Builds a store of N records (a million) over U units (20000) on SQLite and on a\n"
        "PostgreSQL server it starts, then times what a technician asks of it through\n"
        "tavrel-cli, R runs each (5). With --build-only, builds the store URL names and keeps\n"
        "it, timing nothing. Prints figures.\n";
    if (const std::optional<int> status = test::checkBenchArguments(
            app.arguments(), "tavrel-records-year-bench",
            {{"--records", true},
             {"--units", true},
             {"--runs", true},
             {"--build-only", true},
             {"--sqlite-only", false},
             {"--postgres-only", false}},
            kUsage)) {
        return *status;
    }
    // Nothing of the bench goes into the user's own records.
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    const QStringList arguments = app.arguments();
    const auto number = [&](const char* option, qint64 fallback) {
        const qsizetype at = arguments.indexOf(QLatin1String(option));
        return at >= 0 && at + 1 < arguments.size()
                   ? std::max<qint64>(1, arguments[at + 1].toLongLong())
                   : fallback;
    };
    const qint64 count = number("--records", 1000000);
    const int units = static_cast<int>(number("--units", 20000));
    const int runs = static_cast<int>(number("--runs", 5));
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--build-only"));
        at >= 0 && at + 1 < arguments.size()) {
        // A store to look into by hand: built and kept, nothing timed.
        const auto location = records::parseRecordsLocation(arguments[at + 1]);
        return location.ok() && build(location.value(), count, units) ? 0 : 1;
    }
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--built"));
        at >= 0 && at + 1 < arguments.size()) {
        // A store built before (--build-only), timed again: the unit asked of is the middle one.
        measureStore("a store built before", arguments[at + 1], count, units, runs, true);
        return 0;
    }
    QTemporaryDir folder;
    if (!arguments.contains(QStringLiteral("--postgres-only"))) {
        measureStore("SQLite (WAL, temp folder)", folder.filePath(QStringLiteral("year.sqlite")),
                     count, units, runs);
    }
    if (!arguments.contains(QStringLiteral("--sqlite-only"))) {
        QString error;
        std::unique_ptr<test::PostgresServer> server = test::PostgresServer::start(&error);
        if (!server || !server->createDatabase(QStringLiteral("year"), &error)) {
            std::fprintf(stderr, "PostgreSQL: %s\n", qPrintable(error));
            return 1;
        }
        measureStore("PostgreSQL 15 (127.0.0.1, default settings)",
                     server->url(QStringLiteral("year")), count, units, runs);
    }
    return 0;
}
