// What one record costs: appends into a SQLite file and into a PostgreSQL server on loopback
// (started here, as the tests start theirs), and the open that a command does before it.
// Prints figures and asserts nothing; scripts/bench-records.sh builds and runs it.
// Then what records add to a whole `tavrel-cli read` of the virtual radio: the same read with
// --no-records, into SQLite and into PostgreSQL, interleaved in random order.
// Usage: tavrel-records-bench [--appends N] [--reads N]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "PostgresServer.h"
#include "RecordStore.h"
#include "RecordsTestSupport.h"
#include "VirtualRadio.h"

using namespace tavrel;

namespace {

double quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[static_cast<std::size_t>(q * double(values.size() - 1))];
}

void measure(const char* name, const QString& url, int appends) {
    const records::RecordsLocation location = records::parseRecordsLocation(url).value();
    std::vector<double> opens;
    std::vector<double> appendTimes;
    for (int i = 0; i < appends; ++i) {
        // As a command does it: open, append one record, close.
        QElapsedTimer timer;
        timer.start();
        auto store = records::RecordStore::open(location);
        const double opened = double(timer.nsecsElapsed()) / 1e6;
        if (!store.ok()) {
            std::fprintf(stderr, "%s: %s\n", name, qPrintable(store.error().message));
            return;
        }
        timer.restart();
        auto stored = store.value()->append(test::sampleRecord(QStringLiteral("4711"), i));
        const double appended = double(timer.nsecsElapsed()) / 1e6;
        if (!stored.ok()) {
            std::fprintf(stderr, "%s: %s\n", name, qPrintable(stored.error().message));
            return;
        }
        opens.push_back(opened);
        appendTimes.push_back(appended);
    }
    std::printf("%-28s open  median %6.2f ms  p90 %6.2f ms\n", name, quantile(opens, 0.5),
                quantile(opens, 0.9));
    std::printf("%-28s append median %6.2f ms  p90 %6.2f ms  (%d appends)\n", name,
                quantile(appendTimes, 0.5), quantile(appendTimes, 0.9), appends);
}

/** One read as a technician runs it, start to end of the process; negative when it failed. */
double timedRead(const QString& port, const QString& folder, const QStringList& records) {
    QProcess process;
    process.setWorkingDirectory(folder);
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral(TAVREL_CLI_PATH),
                  QStringList{QStringLiteral("read"), QStringLiteral("--force"),
                              QStringLiteral("--port"), port, QStringLiteral("--unit"),
                              QStringLiteral("4711"), QStringLiteral("block.bin")} +
                      records);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        std::fprintf(stderr, "read %s: %s\n", qPrintable(records.join(QLatin1Char(' '))),
                     process.readAllStandardError().constData());
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

void measureReads(const QString& sqlite, const QString& postgres, int reads) {
    test::VirtualRadio radio;
    QTemporaryDir folder;
    const struct {
        const char* name;
        QStringList records;
    } ways[] = {
        {"read --no-records", {QStringLiteral("--no-records")}},
        {"read, SQLite", {QStringLiteral("--records"), sqlite}},
        {"read, PostgreSQL", {QStringLiteral("--records"), postgres}},
    };
    std::vector<std::vector<double>> times(std::size(ways));
    std::vector<std::size_t> order{0, 1, 2};
    for (int i = 0; i < reads; ++i) {
        std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
        for (const std::size_t way : order) {
            const double ms = timedRead(radio.devicePath(), folder.path(), ways[way].records);
            if (ms < 0) {
                return;
            }
            times[way].push_back(ms);
        }
    }
    const double bare = quantile(times[0], 0.5);
    for (std::size_t way = 0; way < std::size(ways); ++way) {
        const double median = quantile(times[way], 0.5);
        std::printf("%-28s median %7.2f ms  p90 %7.2f ms  records add %+6.2f ms  (%d reads)\n",
                    ways[way].name, median, quantile(times[way], 0.9), median - bare, reads);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Nothing of the bench goes into the user's own records.
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    const QStringList arguments = app.arguments();
    const auto count = [&](const char* option, int fallback) {
        const qsizetype at = arguments.indexOf(QLatin1String(option));
        return at >= 0 && at + 1 < arguments.size() ? std::max(1, arguments[at + 1].toInt())
                                                    : fallback;
    };
    const int appends = count("--appends", 200);
    const int reads = count("--reads", 40);
    QTemporaryDir folder;
    measure("SQLite (WAL, temp folder)", folder.filePath(QStringLiteral("records.sqlite")),
            appends);

    QString error;
    std::unique_ptr<test::PostgresServer> server = test::PostgresServer::start(&error);
    if (!server || !server->createDatabase(QStringLiteral("bench"), &error)) {
        std::fprintf(stderr, "PostgreSQL: %s\n", qPrintable(error));
        return 1;
    }
    measure("PostgreSQL (127.0.0.1)", server->url(QStringLiteral("bench")), appends);
    if (!server->createDatabase(QStringLiteral("reads"), &error)) {
        std::fprintf(stderr, "PostgreSQL: %s\n", qPrintable(error));
        return 1;
    }
    measureReads(folder.filePath(QStringLiteral("reads.sqlite")),
                 server->url(QStringLiteral("reads")), reads);
    return 0;
}
