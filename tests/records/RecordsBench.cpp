// What one record costs: appends into a SQLite file and into a PostgreSQL server on loopback
// (started here, as the tests start theirs), and the open that a command does before it.
// Prints figures and asserts nothing; scripts/bench-records.sh builds and runs it.
// Usage: tavrel-records-bench [--appends N]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "PostgresServer.h"
#include "RecordStore.h"
#include "RecordsTestSupport.h"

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

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int appends = 200;
    const QStringList arguments = app.arguments();
    const qsizetype at = arguments.indexOf(QStringLiteral("--appends"));
    if (at >= 0 && at + 1 < arguments.size()) {
        appends = std::max(1, arguments[at + 1].toInt());
    }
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
    return 0;
}
