// What one record costs: appends into a SQLite file and into a PostgreSQL server on loopback
// (started here, as the tests start theirs), and the open that a command does before it.
// Prints figures and asserts nothing; scripts/bench-records.sh builds and runs it.
// Then what records add to a whole `tavrel-cli read` of the virtual radio: the same read with
// --no-records, into SQLite and into PostgreSQL, interleaved in random order, what records add
// taken pair by pair within each round.
// With --check-records N instead: what a bench's record costs while records check reads a
// history of N records, on SQLite and on PostgreSQL, beside the same appends with no check.
// Usage: tavrel-records-bench [--appends N] [--reads N] | --check-records N [--appends N]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

#include "BenchArguments.h"
#include "PostgresServer.h"
#include "RecordStore.h"
#include "RecordsTestSupport.h"
#include "VirtualRadio.h"

using namespace tavrel;

namespace {

// Takes its own copy to sort, so the caller's order stays, which the pairing of reads depends on.
// The position is cut down to a whole number, with no value interpolated: for 200 values and q =
// 0.9 it is 0.9 * 199 = 179.1, so index 179. A q of 1 gives the largest value, and an empty list
// gives 0.
double quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[static_cast<std::size_t>(q * double(values.size() - 1))];
}

void measure(const char* name, const QString& url, int appends) {
    const records::RecordsLocation location = records::parseRecordsLocation(url).value();
    std::vector<double> opens;
    std::vector<double> appendTimes;
    // Each round has a store of its own, which closes at the end of the round, outside both times.
    // The first round finds a new database, so its open also includes setting the store up; the
    // median and p90 keep that one value from weighing much.
    for (int i = 0; i < appends; ++i) {
        // As a command does it: open, append one record, close.
        QElapsedTimer timer;
        timer.start();
        auto store = records::RecordStore::open(location);
        // Nanoseconds to milliseconds. The time is read before the result is looked at, so that
        // handling the result does not count.
        const double opened = double(timer.nsecsElapsed()) / 1e6;
        if (!store.ok()) {
            std::fprintf(stderr, "%s: %s\n", name, qPrintable(store.error().message));
            return;
        }
        // Started afresh so that the append is timed apart from the open.
        timer.restart();
        auto stored = store.value()->append(test::sampleRecord(QStringLiteral("4711"), i));
        const double appended = double(timer.nsecsElapsed()) / 1e6;
        if (!stored.ok()) {
            std::fprintf(stderr, "%s: %s\n", name, qPrintable(stored.error().message));
            return;
        }
        // Both times are kept only once both steps have worked, so the two lists have the same
        // length.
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
    // block.bin is a relative name, so it resolves inside the temporary folder and not where the
    // bench was started.
    process.setWorkingDirectory(folder);
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral(TAVREL_CLI_PATH),
                  QStringList{QStringLiteral("read"), QStringLiteral("--force"),
                              QStringLiteral("--port"), port, QStringLiteral("--unit"),
                              QStringLiteral("4711"), QStringLiteral("block.bin")} +
                      records);
    // Waits up to a minute. A process that did not start, did not end in time or ended with
    // another code than 0 gives -1, which no measured time can be.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        std::fprintf(stderr, "read %s: %s\n", qPrintable(records.join(QLatin1Char(' '))),
                     process.readAllStandardError().constData());
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

// Runs the three ways once per round and prints a line for each. Both stores grow by a record per
// round, and all reads go to the same virtual radio.
void measureReads(const QString& sqlite, const QString& postgres, int reads) {
    test::VirtualRadio radio;
    QTemporaryDir folder;
    // The way without records has to stay first: the differences below are taken against times[0].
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
        // A new order each round, so that no way gains or loses by always running first or
        // straight after the same other one.
        std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
        for (const std::size_t way : order) {
            const double ms = timedRead(radio.devicePath(), folder.path(), ways[way].records);
            // One failed read ends the measurement with no figures. Skipping just that read would
            // leave lists of unequal length, and reads of different rounds would be paired.
            if (ms < 0) {
                return;
            }
            times[way].push_back(ms);
        }
    }
    // What records add is taken pair by pair: each round's read with records against the same
    // round's read without, so that a change of the machine's load falls on both.
    for (std::size_t way = 0; way < std::size(ways); ++way) {
        // Suppose two rounds take 50 and 70 ms without records and 58 and 77 ms with them: the
        // differences are 8 and 7 ms, although the rounds themselves lie 20 ms apart. For way 0
        // each difference is 0, so its line shows +0.00.
        std::vector<double> added;
        for (std::size_t round = 0; round < times[way].size(); ++round) {
            added.push_back(times[way][round] - times[0][round]);
        }
        std::printf("%-28s median %7.2f ms  p90 %7.2f ms  records add %+6.2f ms (paired median, "
                    "p25 %+6.2f, p75 %+6.2f)  (%d reads)\n",
                    ways[way].name, quantile(times[way], 0.5), quantile(times[way], 0.9),
                    quantile(added, 0.5), quantile(added, 0.25), quantile(added, 0.75), reads);
    }
}

/** A history of `count` records written straight in one transaction, chained as appends do. */
bool fill(const records::RecordsLocation& location, qint64 count) {
    // Opening the store once creates it, so that the tables are there for the plain SQL below. The
    // store is a temporary and is closed again before this connection opens.
    if (!records::RecordStore::open(location).ok()) {
        return false;
    }
    QSqlDatabase database = QSqlDatabase::addDatabase(
        location.kind == records::RecordsLocation::Kind::Sqlite ? QStringLiteral("QSQLITE")
                                                                : QStringLiteral("QPSQL"),
        QStringLiteral("bench-fill"));
    if (location.kind == records::RecordsLocation::Kind::Sqlite) {
        database.setDatabaseName(location.path);
    } else {
        database.setHostName(location.host);
        database.setPort(location.port);
        database.setUserName(location.user);
        database.setDatabaseName(location.database);
    }
    // One transaction for the whole history spares a commit per record. From here on ok is carried
    // through each step, and the first failure keeps the later ones from running.
    bool ok = database.open() && database.transaction();
    QByteArray previous;
    {
        // The two queries live in a scope of their own because they must be gone before the
        // connection is closed and removed.
        QSqlQuery insert(database);
        // Sixteen placeholders: twelve from the number to the USB serial, two for the block
        // before, two for the digests. The literals between them stand for fields of the record
        // that the digest is taken from, so a change to the sample record may call for a change
        // here.
        ok = ok && insert.prepare(QStringLiteral(
                       "INSERT INTO unit_records (number, recorded_at, unit_id, operator_name, "
                       "host, program_version, command, port, device, usb_manufacturer, "
                       "usb_product, usb_serial, outcome, failure, cause, findings, frames, "
                       "block_before, block_before_sha256, block_after, block_after_sha256, "
                       "changed_fields, previous_sha256, record_sha256) VALUES (?, ?, ?, ?, ?, "
                       "?, ?, ?, ?, ?, ?, ?, 'done', '', '', '[]', 0, ?, ?, NULL, '', '[]', ?, "
                       "?)"));
        // The history starts 30 days back and moves on by a millisecond per record, so even a
        // million records span less than 17 minutes and lie before the appends measured later.
        const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-30);
        for (qint64 number = 1; ok && number <= count; ++number) {
            // Spreads the records over at most 5000 units: record 1 goes to U1, record 4999 to
            // U4999, record 5000 to U0 and record 5001 to U1 again.
            records::UnitRecord r = test::sampleRecord(QStringLiteral("U%1").arg(number % 5000), 0);
            r.number = number;
            // Sent through the stored text and back, so that the digest is taken over the very
            // time a reader will get from the column.
            r.time = records::timeFromStored(records::storedTime(start.addMSecs(number)));
            // The link to the record before is set ahead of the digest, as in any chained record;
            // the digest then becomes the link of the next round.
            r.previousSha256 = previous;
            r.sha256 = records::recordDigest(r);
            const QList<QVariant> values = {
                number,
                records::storedTime(r.time),
                r.unit,
                r.operatorName,
                r.host,
                r.programVersion,
                r.command,
                r.port,
                r.device,
                r.usbManufacturer,
                r.usbProduct,
                r.usbSerialNumber,
                QByteArray(reinterpret_cast<const char*>(r.blockBefore->data()), 256),
                QString::fromLatin1(records::blockSha256(r.blockBefore)),
                previous.isEmpty() ? QStringLiteral("") : QString::fromLatin1(previous),
                QString::fromLatin1(r.sha256)};
            for (int i = 0; i < values.size(); ++i) {
                insert.bindValue(i, values[i]);
            }
            ok = insert.exec();
            if (!ok) {
                std::fprintf(stderr, "filling: %s\n", qPrintable(insert.lastError().text()));
            }
            previous = r.sha256;
        }
        QSqlQuery head(database);
        // The head gets the count and the digest of the last record, in the same transaction as
        // the records. If any step before failed, commit() is not reached and the rows are not
        // kept.
        ok = ok &&
             head.prepare(QStringLiteral("UPDATE tavrel_meta SET value = ? WHERE name = 'head'"));
        head.addBindValue(QStringLiteral("%1 %2").arg(count).arg(QString::fromLatin1(previous)));
        ok = ok && head.exec() && database.commit();
    }
    database.close();
    // Dropping this last handle lets removeDatabase() take the connection away without Qt warning
    // that it is still in use.
    database = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("bench-fill"));
    return ok;
}

/** Open and append one record, as a bench's command does; its time in ms, negative on failure. */
double timedAppend(const records::RecordsLocation& location, int index) {
    // One clock runs over both the open and the append, unlike in measure(), because a bench waits
    // for the two together. The store closes after the time has been taken.
    QElapsedTimer timer;
    timer.start();
    auto store = records::RecordStore::open(location);
    if (!store.ok()) {
        std::fprintf(stderr, "open: %s\n", qPrintable(store.error().message));
        return -1;
    }
    auto stored = store.value()->append(test::sampleRecord(QStringLiteral("4711"), index));
    if (!stored.ok()) {
        std::fprintf(stderr, "append: %s\n", qPrintable(stored.error().message));
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

void printTimes(const char* name, const char* when, const std::vector<double>& times) {
    // The number of appends comes from the list itself, so a run cut short by a failure shows how
    // many its figures rest on.
    std::printf("%-26s %-22s median %7.2f ms  p90 %7.2f ms  max %7.2f ms  (%zu appends)\n", name,
                when, quantile(times, 0.5), quantile(times, 0.9), quantile(times, 1.0),
                times.size());
}

/** Appends with no check, then appends while records check reads the whole history again and
 * again in a thread of its own. */
void measureDuringCheck(const char* name, const QString& url, qint64 records, int appends) {
    const records::RecordsLocation location = records::parseRecordsLocation(url).value();
    QElapsedTimer filling;
    filling.start();
    if (!fill(location, records)) {
        std::fprintf(stderr, "%s: the history could not be made\n", name);
        return;
    }
    std::printf("%-26s %lld records made in %.1f s\n", name, static_cast<long long>(records),
                double(filling.elapsed()) / 1000.0);
    // These times come first, while no checking thread exists, and serve as the yardstick. Their
    // records stay in the store, so the checks later read a history longer by that many.
    std::vector<double> idle;
    for (int i = 0; i < appends; ++i) {
        const double ms = timedAppend(location, i);
        if (ms < 0) {
            return;
        }
        idle.push_back(ms);
    }
    // Shared between this thread and the checking one, hence atomic. The thread holds them by
    // reference, so it has to be joined before this function returns.
    std::atomic<bool> stop{false};
    std::atomic<int> checks{0};
    std::atomic<qint64> checkMs{0};
    std::atomic<bool> started{false};
    std::thread checker([&] {
        // The thread opens a store for itself instead of sharing one, since Qt lets an SQL
        // connection be used only in the thread that created it.
        auto store = records::RecordStore::open(location);
        if (!store.ok()) {
            std::fprintf(stderr, "check: %s\n", qPrintable(store.error().message));
            // Set on failure too: the loop that waits for the start has no other way out and would
            // spin for ever.
            started = true;
            return;
        }
        // The flag is looked at between checks, not within one. A check under way when the appends
        // end runs to its end and is counted.
        while (!stop) {
            QElapsedTimer timer;
            timer.start();
            // The report of 0 records read marks the beginning of a check and lets the appends
            // start, so they do not run while the thread is still opening its store.
            auto check = store.value()->check(std::nullopt, [&](qint64 read) {
                if (read == 0) {
                    started = true;
                }
            });
            if (!check.ok() || !check->whole()) {
                std::fprintf(
                    stderr, "check: %s\n",
                    check.ok() ? qPrintable(check->describe()) : qPrintable(check.error().message));
                // A check that fails or finds a fault ends the thread but not the appends, which
                // go on with no check beside them; the message on stderr tells of it.
                started = true;
                return;
            }
            checkMs += timer.elapsed();
            ++checks;
        }
    });
    // Waits by yielding, which costs processor time but only until the first check has begun,
    // before any append is timed.
    while (!started) {
        std::this_thread::yield();
    }
    std::vector<double> during;
    // Counts from 0 again, so the same sample records are appended as in the idle run and the two
    // sets of times compare like with like.
    for (int i = 0; i < appends; ++i) {
        const double ms = timedAppend(location, i);
        if (ms < 0) {
            // Leaves the loop instead of the function: the thread still has to be told to stop and
            // joined, because destroying a joinable std::thread ends the program.
            break;
        }
        during.push_back(ms);
    }
    stop = true;
    checker.join();
    printTimes(name, "append, no check", idle);
    printTimes(name, "append during a check", during);
    // With no finished check there is nothing to average and the division would be by zero.
    // Otherwise 6000 ms over 3 checks prints as 2.00 s each.
    if (checks > 0) {
        std::printf("%-26s %-22s %d checks, %.2f s each\n", name, "records check", checks.load(),
                    double(checkMs) / 1000.0 / checks);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Made before anything else of Qt is used, as the SQL drivers and processes expect an
    // application object; it also holds the arguments read below.
    QCoreApplication app(argc, argv);
    static const char kUsage[] =
        "usage: tavrel-records-bench [--appends N] [--reads N] | --check-records N [--appends N]\n"
        "\n"
        "Times appends of unit records into SQLite and into a PostgreSQL server it starts, and\n"
        "what records add to a tavrel-cli read of the virtual radio; with --check-records N,\n"
        "appends while records check reads a history of N records. Prints figures.\n";
    // A value here means that the program should end at once with that status. With none, the run
    // goes on to the measurements.
    if (const std::optional<int> status = test::checkBenchArguments(
            app.arguments(), "tavrel-records-bench",
            {{"--appends", true}, {"--reads", true}, {"--check-records", true}}, kUsage)) {
        return *status;
    }
    // Nothing of the bench goes into the user's own records.
    QTemporaryDir dataHome;
    // Set before the first store is opened or process started, because the tavrel-cli processes
    // inherit the environment as it is then.
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    const QStringList arguments = app.arguments();
    // Reads the word after the option as a number of at least 1. Text that is no number converts
    // to 0 and so gives 1, while an absent option, or one with nothing after it, gives the
    // fallback.
    const auto count = [&](const char* option, int fallback) {
        const qsizetype at = arguments.indexOf(QLatin1String(option));
        return at >= 0 && at + 1 < arguments.size() ? std::max(1, arguments[at + 1].toInt())
                                                    : fallback;
    };
    const int appends = count("--appends", 200);
    const int reads = count("--reads", 40);
    const int checkRecords = count("--check-records", 0);
    QTemporaryDir folder;
    // The branch goes by the option being present, not by its number, so the fallback of 0 for
    // checkRecords is not used. This mode returns before the other measurements, and --reads has
    // no effect in it.
    if (arguments.contains(QStringLiteral("--check-records"))) {
        measureDuringCheck("SQLite (WAL, temp folder)",
                           folder.filePath(QStringLiteral("checked.sqlite")), checkRecords,
                           appends);
        QString error;
        std::unique_ptr<test::PostgresServer> server = test::PostgresServer::start(&error);
        if (!server || !server->createDatabase(QStringLiteral("checked"), &error)) {
            std::fprintf(stderr, "PostgreSQL: %s\n", qPrintable(error));
            return 1;
        }
        measureDuringCheck("PostgreSQL (127.0.0.1)", server->url(QStringLiteral("checked")),
                           checkRecords, appends);
        return 0;
    }
    // SQLite is measured and printed before the PostgreSQL server is started, so its figures are
    // already out if the server cannot be had.
    measure("SQLite (WAL, temp folder)", folder.filePath(QStringLiteral("records.sqlite")),
            appends);

    QString error;
    std::unique_ptr<test::PostgresServer> server = test::PostgresServer::start(&error);
    if (!server || !server->createDatabase(QStringLiteral("bench"), &error)) {
        std::fprintf(stderr, "PostgreSQL: %s\n", qPrintable(error));
        return 1;
    }
    measure("PostgreSQL (127.0.0.1)", server->url(QStringLiteral("bench")), appends);
    // The reads get a fresh database, and below a fresh SQLite file, so that neither starts with
    // the records left by the appends just measured.
    if (!server->createDatabase(QStringLiteral("reads"), &error)) {
        std::fprintf(stderr, "PostgreSQL: %s\n", qPrintable(error));
        return 1;
    }
    measureReads(folder.filePath(QStringLiteral("reads.sqlite")),
                 server->url(QStringLiteral("reads")), reads);
    return 0;
}
