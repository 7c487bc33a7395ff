#include "RecordStore.h"

#include <QAtomicInteger>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <cstring>

#include "RecordSchema.h"
#include "StoreSql.h"

namespace tavrel::records {

namespace {

// Two programs that open a new file at once both ask for WAL; SQLite refuses the loser at once
// rather than through the busy timeout (it would deadlock waiting), so it waits here instead.
RecordsError switchToWal(const QSqlDatabase& database, const QString& doing) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QSqlQuery query(database);
        RecordsError error = sql::exec(query, QStringLiteral("PRAGMA journal_mode=WAL"), {}, doing);
        const bool busy = query.lastError().nativeErrorCode() == QLatin1String("5");
        if (!error.failed() || !busy || waited.elapsed() >= RecordStore::kBusyTimeoutMs) {
            return error;
        }
        QThread::msleep(5);
    }
}

using sql::Dialect;

const QString kColumns = QStringLiteral(
    "number, recorded_at, unit_id, operator_name, host, program_version, command, port, "
    "device, usb_manufacturer, usb_product, usb_serial, outcome, failure, cause, findings, "
    "frames, block_before, block_before_sha256, block_after, block_after_sha256, "
    "changed_fields, previous_sha256, record_sha256");

Dialect dialectOf(const RecordsLocation& location) {
    return location.kind == RecordsLocation::Kind::Sqlite ? Dialect::Sqlite : Dialect::Postgres;
}

QString newConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("tavrel-records-%1").arg(counter.fetchAndAddRelaxed(1));
}

/** Qt binds a null QString as NULL; our texts are never NULL, only empty. */
QVariant text(const QString& value) {
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

QVariant bytes(const std::optional<RecordedBlock>& block) {
    if (!block) {
        return QVariant(QMetaType(QMetaType::QByteArray));
    }
    return QByteArray(reinterpret_cast<const char*>(block->data()),
                      static_cast<qsizetype>(block->size()));
}

QString findingsJson(const QStringList& findings) {
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(findings)).toJson(QJsonDocument::Compact));
}

QString fieldsJson(const QList<ChangedField>& fields) {
    QJsonArray array;
    for (const ChangedField& field : fields) {
        array.append(QJsonArray{field.name, field.oldText, field.newText});
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

std::optional<QJsonArray> jsonArray(const QString& textValue) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(textValue.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return std::nullopt;
    }
    return document.array();
}

/** A block column; false when it holds something that is not a block. */
bool readBlock(const QVariant& value, std::optional<RecordedBlock>& block) {
    if (value.isNull()) {
        block.reset();
        return true;
    }
    const QByteArray stored = value.toByteArray();
    if (stored.size() != static_cast<qsizetype>(RecordedBlock{}.size())) {
        return false;
    }
    block.emplace();
    std::memcpy(block->data(), stored.constData(), block->size());
    return true;
}

/** A row as stored, with the block digests it claims beside the record read from it. */
struct StoredRow {
    UnitRecord record;
    QByteArray claimedBeforeSha256;
    QByteArray claimedAfterSha256;
    bool readable = true;  // every column held what it should
};

StoredRow readRow(const QSqlQuery& query) {
    StoredRow row;
    UnitRecord& r = row.record;
    int column = 0;
    auto next = [&query, &column] { return query.value(column++); };
    r.number = next().toLongLong();
    const QString time = next().toString();
    r.time = timeFromStored(time);
    row.readable = r.time.isValid() && storedTime(r.time) == time;
    r.unit = next().toString();
    r.operatorName = next().toString();
    r.host = next().toString();
    r.programVersion = next().toString();
    r.command = next().toString();
    r.port = next().toString();
    r.device = next().toString();
    r.usbManufacturer = next().toString();
    r.usbProduct = next().toString();
    r.usbSerialNumber = next().toString();
    const std::optional<RecordOutcome::Kind> kind = outcomeFromWord(next().toString());
    row.readable = row.readable && kind.has_value();
    r.outcome.kind = kind.value_or(RecordOutcome::Kind::Failed);
    r.outcome.failure = next().toString();
    r.outcome.cause = next().toString();
    if (const std::optional<QJsonArray> findings = jsonArray(next().toString())) {
        for (const QJsonValue& finding : *findings) {
            row.readable = row.readable && finding.isString();
            r.outcome.findings.append(finding.toString());
        }
    } else {
        row.readable = false;
    }
    r.outcome.frames = next().toInt();
    row.readable = readBlock(next(), r.blockBefore) && row.readable;
    row.claimedBeforeSha256 = next().toString().toLatin1();
    row.readable = readBlock(next(), r.blockAfter) && row.readable;
    row.claimedAfterSha256 = next().toString().toLatin1();
    if (const std::optional<QJsonArray> fields = jsonArray(next().toString())) {
        for (const QJsonValue& value : *fields) {
            const QJsonArray field = value.toArray();
            row.readable = row.readable && value.isArray() && field.size() == 3;
            r.changedFields.append(
                {field.at(0).toString(), field.at(1).toString(), field.at(2).toString()});
        }
    } else {
        row.readable = false;
    }
    r.previousSha256 = next().toString().toLatin1();
    r.sha256 = next().toString().toLatin1();
    return row;
}

/** The head of the chain: the last number given and its digest, kept apart from the records
 * so that a record removed from the end is missed too. */
struct ChainHead {
    qint64 number = 0;
    QByteArray sha256;
};

RecordsResult<ChainHead> readHead(QSqlDatabase database) {
    QSqlQuery query(database);
    if (RecordsError error =
            sql::exec(query, QStringLiteral("SELECT value FROM tavrel_meta WHERE name = 'head'"),
                      {}, QStringLiteral("reading the end of the history"));
        error.failed()) {
        return error;
    }
    if (!query.next()) {
        return RecordsError{RecordsError::Kind::Corrupt,
                            QStringLiteral("the records database has lost the end of its history")};
    }
    const QStringList parts = query.value(0).toString().split(QLatin1Char(' '));
    ChainHead head;
    bool number = false;
    head.number = parts.value(0).toLongLong(&number);
    if (!number || head.number < 0 || parts.size() > 2) {
        return RecordsError{RecordsError::Kind::Corrupt,
                            QStringLiteral("the end of the records' history is unreadable")};
    }
    head.sha256 = parts.value(1).toLatin1();
    return head;
}

}  // namespace

QString ChainCheck::describe() const {
    switch (fault) {
        case Fault::None:
            return QStringLiteral("%1 records, the history whole").arg(checked);
        case Fault::Changed:
            return QStringLiteral("record %1 was changed").arg(record);
        case Fault::Removed:
            return QStringLiteral("record %1 was removed").arg(record);
        case Fault::Unlinked:
            return QStringLiteral(
                       "record %1 does not follow the record before it: one of the two "
                       "was rewritten")
                .arg(record);
    }
    return {};
}

RecordStore::RecordStore(RecordsLocation location, QString connection)
    : location_(std::move(location)), connection_(std::move(connection)) {}

RecordStore::~RecordStore() {
    {
        QSqlDatabase database = QSqlDatabase::database(connection_, false);
        database.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

RecordsResult<std::unique_ptr<RecordStore>> RecordStore::open(const RecordsLocation& location) {
    const Dialect dialect = dialectOf(location);
    const QString driver =
        dialect == Dialect::Sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        return RecordsError{
            RecordsError::Kind::Unreachable,
            QStringLiteral("%1: Qt's %2 driver is not installed (Debian: %3)")
                .arg(location.describe(),
                     dialect == Dialect::Sqlite ? QStringLiteral("SQLite")
                                                : QStringLiteral("PostgreSQL"),
                     dialect == Dialect::Sqlite ? QStringLiteral("libqt6sql6-sqlite")
                                                : QStringLiteral("libqt6sql6-psql"))};
    }

    // From here the store owns the connection and removes it however open() ends.
    std::unique_ptr<RecordStore> store(new RecordStore(location, newConnectionName()));
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(driver, store->connection_);
        if (dialect == Dialect::Sqlite) {
            if (RecordsError fault = sqliteFileFault(location.path); fault.failed()) {
                return fault;
            }
            const QFileInfo file(location.path);
            if (!QDir().mkpath(file.absolutePath())) {
                return RecordsError{RecordsError::Kind::Unreachable,
                                    QStringLiteral("%1: cannot make the folder %2")
                                        .arg(location.describe(), file.absolutePath())};
            }
            database.setDatabaseName(location.path);
            database.setConnectOptions(
                QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
        } else {
            database.setHostName(location.host);
            if (location.port != 0) {
                database.setPort(location.port);
            }
            database.setUserName(location.user);
            database.setDatabaseName(location.database);
            database.setConnectOptions(
                QStringLiteral("connect_timeout=%1").arg(kConnectTimeoutSeconds));
        }
        if (!database.open()) {
            RecordsError error = sql::databaseError(location.describe(), database);
            error.kind = RecordsError::Kind::Unreachable;
            return error;
        }
        if (dialect == Dialect::Sqlite) {
            // WAL lets one program read while another appends. Appends are serialized by the
            // write lock either way, so a file system that cannot do WAL (a network share)
            // keeps the rollback journal and still loses nothing.
            if (RecordsError error = switchToWal(database, location.describe()); error.failed()) {
                error.kind = RecordsError::Kind::Unreachable;
                return error;
            }
        }
        if (RecordsError error = ensureSchema(database, dialect, kSchemaVersion); error.failed()) {
            error.message = QStringLiteral("%1: %2").arg(location.describe(), error.message);
            return error;
        }
    }
    return store;
}

RecordsResult<UnitRecord> RecordStore::append(const UnitRecord& given) {
    QSqlDatabase database = QSqlDatabase::database(connection_, false);
    const Dialect dialect = dialectOf(location_);

    UnitRecord record = given;
    const QDateTime time = record.time.isValid() ? record.time : QDateTime::currentDateTimeUtc();
    // What is stored is what is digested: the millisecond in UTC.
    record.time = timeFromStored(storedTime(time));

    sql::WriteTransaction transaction(database, dialect);
    if (RecordsError error = transaction.begin(); error.failed()) {
        return error;
    }
    RecordsResult<ChainHead> head = readHead(database);
    if (!head.ok()) {
        return head.error();
    }
    record.number = head->number + 1;
    record.previousSha256 = head->sha256;
    record.sha256 = recordDigest(record);

    QSqlQuery query(database);
    const QList<QVariant> values = {
        record.number,
        storedTime(record.time),
        text(record.unit),
        text(record.operatorName),
        text(record.host),
        text(record.programVersion),
        text(record.command),
        text(record.port),
        text(record.device),
        text(record.usbManufacturer),
        text(record.usbProduct),
        text(record.usbSerialNumber),
        outcomeWord(record.outcome.kind),
        text(record.outcome.failure),
        text(record.outcome.cause),
        findingsJson(record.outcome.findings),
        record.outcome.frames,
        bytes(record.blockBefore),
        text(QString::fromLatin1(blockSha256(record.blockBefore))),
        bytes(record.blockAfter),
        text(QString::fromLatin1(blockSha256(record.blockAfter))),
        fieldsJson(record.changedFields),
        text(QString::fromLatin1(record.previousSha256)),
        QString::fromLatin1(record.sha256),
    };
    QStringList placeholders;
    placeholders.fill(QStringLiteral("?"), values.size());
    const QString insert = QStringLiteral("INSERT INTO unit_records (%1) VALUES (%2)")
                               .arg(kColumns, placeholders.join(QLatin1Char(',')));
    if (RecordsError error = sql::exec(query, insert, values, QStringLiteral("adding the record"));
        error.failed()) {
        return error;
    }
    if (RecordsError error = sql::exec(
            query, QStringLiteral("UPDATE tavrel_meta SET value = ? WHERE name = 'head'"),
            {QStringLiteral("%1 %2").arg(record.number).arg(QString::fromLatin1(record.sha256))},
            QStringLiteral("moving the end of the history"));
        error.failed()) {
        return error;
    }
    if (RecordsError error = transaction.commit(); error.failed()) {
        return error;
    }
    return record;
}

RecordsResult<QList<UnitRecord>> RecordStore::select(const QString& where,
                                                     const QList<QVariant>& values,
                                                     const QString& order, int limit) {
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.setForwardOnly(true);
    QString statement = QStringLiteral("SELECT %1 FROM unit_records").arg(kColumns);
    if (!where.isEmpty()) {
        statement += QStringLiteral(" WHERE ") + where;
    }
    statement += QStringLiteral(" ORDER BY ") + order;
    if (limit >= 0) {
        statement += QStringLiteral(" LIMIT %1").arg(limit);
    }
    if (RecordsError error = sql::exec(query, statement, values, QStringLiteral("reading records"));
        error.failed()) {
        return error;
    }
    QList<UnitRecord> records;
    while (query.next()) {
        StoredRow row = readRow(query);
        if (!row.readable) {
            return RecordsError{
                RecordsError::Kind::Corrupt,
                QStringLiteral("record %1 cannot be read back: it was changed (records check "
                               "tells more)")
                    .arg(row.record.number)};
        }
        records.append(std::move(row.record));
    }
    return records;
}

RecordsResult<QList<UnitRecord>> RecordStore::unitHistory(const QString& unit) {
    return select(QStringLiteral("unit_id = ?"), {text(unit)}, QStringLiteral("number DESC"));
}

RecordsResult<QList<UnitRecord>> RecordStore::latestOfEveryUnit() {
    return select(QStringLiteral("number IN (SELECT MAX(number) FROM unit_records GROUP BY "
                                 "unit_id, CASE WHEN unit_id = '' THEN port ELSE '' END)"),
                  {}, QStringLiteral("number DESC"));
}

namespace {

RecordsResult<UnitRecord> onlyOne(RecordsResult<QList<UnitRecord>> found, const QString& what) {
    if (!found.ok()) {
        return found.error();
    }
    if (found->isEmpty()) {
        return RecordsError{RecordsError::Kind::NotFound, what};
    }
    return std::move(found.value().first());
}

}  // namespace

RecordsResult<UnitRecord> RecordStore::record(qint64 number) {
    return onlyOne(select(QStringLiteral("number = ?"), {number}, QStringLiteral("number")),
                   QStringLiteral("there is no record %1").arg(number));
}

RecordsResult<UnitRecord> RecordStore::firstRecord(const QString& unit) {
    return onlyOne(select(QStringLiteral("unit_id = ?"), {text(unit)}, QStringLiteral("number"), 1),
                   QStringLiteral("there is no record of unit %1").arg(unit));
}

RecordsResult<UnitRecord> RecordStore::firstRecordWithBlock(const QString& unit) {
    return onlyOne(
        select(
            QStringLiteral("unit_id = ? AND (block_before IS NOT NULL OR block_after IS NOT NULL)"),
            {text(unit)}, QStringLiteral("number"), 1),
        QStringLiteral("no record of unit %1 holds a block").arg(unit));
}

RecordsResult<QList<UnitRecord>> RecordStore::latestDoneBlocks() {
    return select(
        QStringLiteral("number IN (SELECT MAX(number) FROM unit_records WHERE unit_id <> '' AND "
                       "outcome = 'done' AND (block_before IS NOT NULL OR block_after IS NOT "
                       "NULL) GROUP BY unit_id)"),
        {}, QStringLiteral("number DESC"));
}

RecordsResult<ChainCheck> RecordStore::check() {
    QSqlDatabase database = QSqlDatabase::database(connection_, false);
    // The head and the records are read in one transaction, so an append that lands meanwhile
    // is either wholly seen or not at all.
    sql::WriteTransaction transaction(database, dialectOf(location_));
    if (RecordsError error = transaction.begin(); error.failed()) {
        return error;
    }
    RecordsResult<ChainHead> head = readHead(database);
    if (!head.ok()) {
        return head.error();
    }
    QSqlQuery query(database);
    query.setForwardOnly(true);
    if (RecordsError error = sql::exec(
            query, QStringLiteral("SELECT %1 FROM unit_records ORDER BY number").arg(kColumns), {},
            QStringLiteral("reading records"));
        error.failed()) {
        return error;
    }
    ChainCheck result;
    auto fault = [&result](ChainCheck::Fault kind, qint64 number) {
        result.fault = kind;
        result.record = number;
        return result;
    };
    QByteArray previous;  // the digest the next record must carry
    while (query.next()) {
        const StoredRow row = readRow(query);
        ++result.checked;
        const qint64 expected = result.checked;
        if (row.record.number > expected) {
            return fault(ChainCheck::Fault::Removed, expected);
        }
        if (row.record.number > head->number) {
            // Written past the end the program knows of: not by the program.
            return fault(ChainCheck::Fault::Unlinked, row.record.number);
        }
        if (!row.readable || recordDigest(row.record) != row.record.sha256 ||
            row.claimedBeforeSha256 != blockSha256(row.record.blockBefore) ||
            row.claimedAfterSha256 != blockSha256(row.record.blockAfter)) {
            return fault(ChainCheck::Fault::Changed, row.record.number);
        }
        if (row.record.previousSha256 != previous) {
            return fault(ChainCheck::Fault::Unlinked, row.record.number);
        }
        previous = row.record.sha256;
    }
    if (result.checked < head->number) {
        return fault(ChainCheck::Fault::Removed, result.checked + 1);
    }
    if (previous != head->sha256) {
        return fault(ChainCheck::Fault::Unlinked, result.checked);
    }
    return result;
}

}  // namespace tavrel::records
