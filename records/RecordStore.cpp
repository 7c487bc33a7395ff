#include "RecordStore.h"

#include <QAtomicInteger>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <vector>

#include "OutsideText.h"
#include "RecordSchema.h"
#include "StoreSql.h"

namespace tavrel::records {

namespace {

// Two programs that open a new file at once both ask for WAL; SQLite refuses the loser at once
// rather than through the busy timeout (it would deadlock waiting), so it waits here instead.
RecordsError switchToWal(const QSqlDatabase& database, const QString& doing, int lockWaitMs) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QSqlQuery query(database);
        RecordsError error = sql::exec(query, QStringLiteral("PRAGMA journal_mode=WAL"), {}, doing);
        const bool busy = query.lastError().nativeErrorCode() == QLatin1String("5");
        if (!error.failed() || !busy || waited.elapsed() >= lockWaitMs) {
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
    "changed_fields, previous_sha256, record_sha256, session, window_end, window_end_code, "
    "window_writes, window_duration_ms");

Dialect dialectOf(const RecordsLocation& location) {
    return location.kind == RecordsLocation::Kind::Sqlite ? Dialect::Sqlite : Dialect::Postgres;
}

// Qt keeps connections in one table for the whole process, and adding a name a second time
// replaces the first connection. The counter gives each store its own name, starting at
// tavrel-records-0. Relaxed order is enough because only uniqueness matters.
QString newConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("tavrel-records-%1").arg(counter.fetchAndAddRelaxed(1));
}

/** Qt binds a null QString as NULL; our texts are never NULL, only empty. */
QVariant text(const QString& value) {
    // This matters for lookups too: in SQL, unit_id = NULL matches no row, while unit_id = ''
    // finds the records without an identity.
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

// No block becomes a typed NULL, which readBlock() turns back into an empty optional, so a missing
// block stays distinct from one filled with zeros. The bytes are copied, so the QVariant does not
// depend on the record's lifetime.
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

// Each change becomes an inner array of name, old text and new text, such as [["mode","1","2"]].
// readRow() takes the three by position and marks the row unreadable when an entry has another
// length.
QString fieldsJson(const QList<ChangedField>& fields) {
    QJsonArray array;
    for (const ChangedField& field : fields) {
        array.append(QJsonArray{field.name, field.oldText, field.newText});
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

std::optional<QJsonArray> jsonArray(const QByteArray& json) {
    if (json == "[]") {
        return QJsonArray();  // most records: nothing found, no field changed
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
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
    // The length must match exactly before the copy below: a shorter value would be read past its
    // end, and a longer one would be cut without notice.
    if (stored.size() != static_cast<qsizetype>(RecordedBlock{}.size())) {
        return false;
    }
    block.emplace();
    std::memcpy(block->data(), stored.constData(), block->size());
    return true;
}

/** The columns that hold texts, by their place in kColumns. */
constexpr std::array<bool, 29> kTextColumn = {
    false, true,  true,  true, true,  true, true, true, true, true,  true, true,  true,  true, true,
    true,  false, false, true, false, true, true, true, true, false, true, false, false, false};

/**
 * kColumns as a query selects them. SQLite gives each text as the UTF-8 bytes it holds when
 * asked for a blob: what the digest is made of, without the round through UTF-16 that a text
 * takes in Qt's driver. PostgreSQL sends the texts packed into one byte string, each as its
 * length (four bytes, high first) and its UTF-8, after the other columns: the server packs
 * them while the program reads, and Qt's driver makes one value of them in place of one a
 * text.
 */
QString selectedColumns(Dialect dialect) {
    const QStringList names = kColumns.split(QStringLiteral(", "));
    QStringList selected;
    QStringList packed;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (!kTextColumn[static_cast<std::size_t>(i)]) {
            selected << names[i];
        } else if (dialect == Dialect::Sqlite) {
            selected << QStringLiteral("CAST(%1 AS BLOB)").arg(names[i]);
        } else {
            const QString bytes =
                QStringLiteral("convert_to(COALESCE(%1, ''), 'UTF8')").arg(names[i]);
            packed << QStringLiteral("int4send(octet_length(%1)) || %1").arg(bytes);
        }
    }
    if (!packed.isEmpty()) {
        selected << packed.join(QStringLiteral(" || "));
    }
    return selected.join(QStringLiteral(", "));
}

/** One row's columns as read: what the row is proved by, and its record made from. */
struct RowData {
    /**
     * The columns as the driver gave them, in kColumns's places; the rest is decoded from
     * them. PostgreSQL's texts come packed (selectedColumns()), in the first text's place.
     */
    std::array<QVariant, kTextColumn.size()> values;
    bool packed = false;
    qint64 number = 0;
    std::array<QByteArray, kTextColumn.size()> utf8;  // the texts' stored bytes
    bool readable = true;  // every column held what a record could have stored
    QDateTime time;
    std::optional<RecordOutcome::Kind> kind;
    QStringList findings;
    int frames = 0;
    std::optional<RecordedBlock> before;
    std::optional<RecordedBlock> after;
    QList<ChangedField> fields;
    qint64 session = 0;
    SessionEnd end;
    std::optional<WindowEnd> how;

    QByteArrayView bytes(int column) const { return utf8[static_cast<std::size_t>(column)]; }
    QByteArrayView sha256() const { return bytes(23); }
    QByteArrayView previousSha256() const { return bytes(22); }
    /** How the row differs from what was written; empty when it is as written. */
    QString tampering() const;
};

QString RowData::tampering() const {
    // The record's digest covers each block's bytes and the SHA-256 the row claims for it
    // alike, so made with the claimed SHA-256 it proves both without digesting the blocks
    // again; only to name what changed are they digested, once the record is known not whole.
    StoredRecord row;
    row.number = number;
    row.previousSha256 = bytes(22);
    row.time = bytes(1);
    row.unit = bytes(2);
    row.operatorName = bytes(3);
    row.host = bytes(4);
    row.programVersion = bytes(5);
    row.command = bytes(6);
    row.port = bytes(7);
    row.device = bytes(8);
    row.usbManufacturer = bytes(9);
    row.usbProduct = bytes(10);
    row.usbSerialNumber = bytes(11);
    row.outcome = bytes(12);
    row.failure = bytes(13);
    row.cause = bytes(14);
    row.findings = &findings;
    row.frames = frames;
    row.blockBefore = &before;
    row.beforeSha256 = bytes(18);
    row.blockAfter = &after;
    row.afterSha256 = bytes(20);
    row.changedFields = &fields;
    row.session = session;
    row.windowEnd = bytes(25);
    row.windowEndCode = end.code;
    row.windowWrites = end.windowWrites;
    row.windowDurationMs = end.durationMs;
    if (storedRecordDigest(row) == sha256()) {
        return {};
    }
    if (bytes(18) != blockSha256(before) || bytes(20) != blockSha256(after)) {
        return QStringLiteral("its block no longer matches the SHA-256 it was recorded with");
    }
    return QStringLiteral("it no longer matches the SHA-256 it was recorded with");
}

/**
 * Reads the rows of one query of selectedColumns(): each row's texts as the UTF-8 bytes stored,
 * which the row is proved by, and only then, for a row that is to be used, its record. A
 * line's records repeat most of their texts from row to row (the operator, the bench, the
 * cable, the outcome): each is made once and shared by every record that holds it, so an
 * answer held until it is proved whole takes little more than its blocks; and a list column
 * that repeats is not parsed again.
 */
class RowReader {
public:
    /**
     * Decodes the row's columns as the driver gave them (values). Runs in the thread that
     * proves the rows, one batch after the other; record() in the caller's: the two touch
     * none of the same members.
     */
    void decode(RowData& row);
    /** The row's record. */
    const UnitRecord& record(const RowData& row);

private:
    /** A text column of the record, the one made before when its bytes are the same. */
    const QString& text(const RowData& row, int column);

    std::array<QByteArray, kTextColumn.size()> madeFrom_;  // the bytes each text_ was made from
    std::array<QString, kTextColumn.size()> text_;
    QByteArray lastFindings_;
    QStringList findings_;
    bool findingsReadable_ = true;
    QByteArray lastFields_;
    QList<ChangedField> fields_;
    bool fieldsReadable_ = true;
    UnitRecord record_;
};

/** The texts packed as selectedColumns() packs them, each to its place; false if they are not. */
bool unpackTexts(const QByteArray& packed, std::array<QByteArray, kTextColumn.size()>& utf8) {
    qsizetype at = 0;
    for (std::size_t column = 0; column < kTextColumn.size(); ++column) {
        if (!kTextColumn[column]) {
            continue;
        }
        if (packed.size() - at < 4) {
            return false;
        }
        const auto byte = [&packed](qsizetype i) {
            return static_cast<quint32>(static_cast<unsigned char>(packed[i]));
        };
        const quint32 length =
            byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
        at += 4;
        if (length > static_cast<quint32>(packed.size() - at)) {
            return false;
        }
        utf8[column] = packed.mid(at, static_cast<qsizetype>(length));
        at += static_cast<qsizetype>(length);
    }
    return at == packed.size();
}

void RowReader::decode(RowData& row) {
    bool unpacked = true;
    if (row.packed) {
        unpacked = unpackTexts(row.values[1].toByteArray(), row.utf8);
    }
    for (std::size_t column = 0; column < kTextColumn.size() && !row.packed; ++column) {
        if (kTextColumn[column]) {
            const QVariant& value = row.values[column];
            row.utf8[column] = value.typeId() == QMetaType::QByteArray ? value.toByteArray()
                                                                       : value.toString().toUtf8();
        }
    }
    const auto column = [&row](int at) -> const QVariant& {
        return row.values[static_cast<std::size_t>(at)];
    };
    row.number = column(0).toLongLong();
    // A time that reads back field by field is in the stored shape: its text is as written.
    row.time = timeFromStored(QString::fromLatin1(row.bytes(1)));
    bool readable = unpacked && row.time.isValid();
    row.kind = outcomeFromWord(QString::fromLatin1(row.bytes(12)));
    readable = readable && row.kind.has_value();
    if (row.utf8[15] != lastFindings_ || lastFindings_.isNull()) {
        lastFindings_ = row.utf8[15];
        findings_.clear();
        findingsReadable_ = true;
        if (const std::optional<QJsonArray> array = jsonArray(row.utf8[15])) {
            for (const QJsonValue& finding : *array) {
                findingsReadable_ = findingsReadable_ && finding.isString();
                findings_.append(finding.toString());
            }
        } else {
            findingsReadable_ = false;
        }
    }
    row.findings = findings_;
    readable = readable && findingsReadable_;
    row.frames = column(16).toInt();
    readable = readBlock(column(17), row.before) && readable;
    readable = readBlock(column(19), row.after) && readable;
    if (row.utf8[21] != lastFields_ || lastFields_.isNull()) {
        lastFields_ = row.utf8[21];
        fields_.clear();
        fieldsReadable_ = true;
        if (const std::optional<QJsonArray> array = jsonArray(row.utf8[21])) {
            for (const QJsonValue& value : *array) {
                const QJsonArray field = value.toArray();
                fieldsReadable_ = fieldsReadable_ && value.isArray() && field.size() == 3;
                fields_.append(
                    {field.at(0).toString(), field.at(1).toString(), field.at(2).toString()});
            }
        } else {
            fieldsReadable_ = false;
        }
    }
    row.fields = fields_;
    readable = readable && fieldsReadable_;
    row.session = column(24).toLongLong();
    row.end = {};
    row.end.code = column(26).toInt();
    row.end.windowWrites = column(27).toInt();
    row.end.durationMs = column(28).toLongLong();
    readable = readable && row.session >= 0;
    row.how.reset();
    if (row.bytes(25).isEmpty()) {
        // No session end: its numbers stay 0, or the row was changed.
        readable = readable && row.end == SessionEnd{};
    } else if ((row.how = windowEndFromWord(QString::fromLatin1(row.bytes(25))))) {
        row.end.how = *row.how;
    } else {
        readable = false;
    }
    row.readable = readable;
}

const QString& RowReader::text(const RowData& row, int column) {
    const auto at = static_cast<std::size_t>(column);
    if (row.utf8[at] != madeFrom_[at] || text_[at].isNull()) {
        // Empty, never null, as a text the driver gives.
        text_[at] = row.utf8[at].isEmpty() ? QStringLiteral("") : QString::fromUtf8(row.utf8[at]);
        madeFrom_[at] = row.utf8[at];
    }
    return text_[at];
}

const UnitRecord& RowReader::record(const RowData& row) {
    UnitRecord& r = record_;
    r.number = row.number;
    r.time = row.time;
    r.unit = text(row, 2);
    r.operatorName = text(row, 3);
    r.host = text(row, 4);
    r.programVersion = text(row, 5);
    r.command = text(row, 6);
    r.port = text(row, 7);
    r.device = text(row, 8);
    r.usbManufacturer = text(row, 9);
    r.usbProduct = text(row, 10);
    r.usbSerialNumber = text(row, 11);
    r.outcome.kind = row.kind.value_or(RecordOutcome::Kind::Failed);
    r.outcome.failure = text(row, 13);
    r.outcome.cause = text(row, 14);
    r.outcome.findings = row.findings;
    r.outcome.frames = row.frames;
    r.blockBefore = row.before;
    r.blockAfter = row.after;
    r.changedFields = row.fields;
    r.previousSha256 = row.utf8[22];
    r.sha256 = row.utf8[23];
    r.session = row.session;
    r.sessionEnd.reset();
    if (row.how) {
        r.sessionEnd = row.end;
    }
    return r;
}

/**
 * The rows of a query in order, each with what tampering() found of it. Rows are read in
 * batches, and each batch is proved in a thread of its own while the next is read: reading
 * through Qt's driver and digesting cost about the same, so the two overlap. The query is
 * only ever touched from the caller's thread.
 */
class ProvedRows {
public:
    ProvedRows(QSqlQuery& query, Dialect dialect) : query_(query), dialect_(dialect) {}
    ~ProvedRows() {
        if (pending_.valid()) {
            pending_.wait();
        }
    }
    ProvedRows(const ProvedRows&) = delete;
    ProvedRows& operator=(const ProvedRows&) = delete;

    /** Moves to the next row; false after the last. */
    bool next() {
        if (++at_ < ready_.rows.size()) {
            return true;
        }
        // The batch given out is read into again: its rows' room is kept, not made anew.
        Batch read = std::move(ready_);
        read.rows.clear();
        read.tampering.clear();
        if (!started_) {
            started_ = true;
            fill(read);
            pending_ = std::async(std::launch::async, &ProvedRows::prove, this, std::move(read));
            read = {};
        }
        if (!pending_.valid()) {
            return false;
        }
        // The next batch is read while the one before it is proved.
        if (!ended_) {
            fill(read);
        }
        ready_ = pending_.get();
        if (!read.rows.empty()) {
            pending_ = std::async(std::launch::async, &ProvedRows::prove, this, std::move(read));
        }
        at_ = 0;
        return !ready_.rows.empty();
    }
    const RowData& row() const { return ready_.rows[at_]; }
    /** The row's tampering(); empty for a row that is not readable. */
    const QString& tampering() const { return ready_.tampering[at_]; }
    /** The row's record. */
    const UnitRecord& record() { return reader_.record(row()); }

private:
    static constexpr std::size_t kBatch = 512;
    struct Batch {
        std::vector<RowData> rows;
        std::vector<QString> tampering;
    };

    void fill(Batch& batch) {
        batch.rows.reserve(kBatch);
        while (batch.rows.size() < kBatch) {
            if (!query_.next()) {
                ended_ = true;
                return;
            }
            // Only the columns here: decoding and proving them is the proving thread's.
            RowData& row = batch.rows.emplace_back();
            row.packed = dialect_ == Dialect::Postgres;
            int at = 0;
            for (std::size_t column = 0; column < row.values.size(); ++column) {
                if (!row.packed || !kTextColumn[column]) {
                    row.values[column] = query_.value(at++);
                }
            }
            if (row.packed) {
                row.values[1] = query_.value(at);
            }
        }
    }
    Batch prove(Batch batch) {
        batch.tampering.resize(batch.rows.size());
        for (std::size_t i = 0; i < batch.rows.size(); ++i) {
            reader_.decode(batch.rows[i]);
            if (batch.rows[i].readable) {
                batch.tampering[i] = batch.rows[i].tampering();
            }
        }
        return batch;
    }

    QSqlQuery& query_;
    Dialect dialect_;
    RowReader reader_;
    bool started_ = false;
    bool ended_ = false;
    Batch ready_;
    std::size_t at_ = 0;
    std::future<Batch> pending_;
};

// The head is kept apart from the records, so that a record removed from the end is missed
// too.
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
    // The value is the number, a space and the digest, as append() writes it. A lone "0" is
    // accepted as well and gives number 0 with an empty digest, while an empty value fails the
    // number test below.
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

/** The summary's key of a record: its unit, or for a record without one its port. */
QString portKey(const UnitRecord& record) {
    return record.unit.isEmpty() ? record.port : QString();
}

/** The number the summary keeps as the record's unit's latest done block; none for others. */
QVariant doneBlockNumber(const UnitRecord& record) {
    if (!record.unit.isEmpty() && record.outcome.kind == RecordOutcome::Kind::Done &&
        record.blockHeld()) {
        return record.number;
    }
    return QVariant(QMetaType(QMetaType::LongLong));
}

/** Runs a statement prepared once with these values, in place of the ones bound before. */
RecordsError execPrepared(QSqlQuery& query, const QList<QVariant>& values, const QString& doing) {
    for (int i = 0; i < values.size(); ++i) {
        query.bindValue(i, values[i]);
    }
    if (!query.exec()) {
        return sql::queryError(doing, query);
    }
    return {};
}

/** A row of the summary: a unit, or for records without one their port. */
struct SummaryKey {
    QString unit;
    QString port;  // empty for a unit's row
    bool operator==(const SummaryKey&) const = default;
};

size_t qHash(const SummaryKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.unit, key.port);
}

struct SummaryRow {
    qint64 latest = 0;
    std::optional<qint64> latestDoneBlock;
};

QString shownKey(const SummaryKey& key) {
    return key.unit.isEmpty()
               ? QStringLiteral("port %1 (records without a unit)").arg(escapedText(key.port))
               : QStringLiteral("unit %1").arg(escapedText(key.unit));
}

// The summary's two columns of record numbers.
const QString kLatest = QStringLiteral("latest");
const QString kLatestDoneBlock = QStringLiteral("latest_done_block");

/**
 * How many records one query of eachOfNumbers() reads. The numbers are written into the
 * statement rather than bound: a driver that looks each bound value up by its place costs
 * more for a long list than reading the records does.
 */
constexpr std::size_t kNumbersPerQuery = 4000;

}  // namespace

QString ChainHead::text() const {
    return QStringLiteral("%1:%2").arg(number).arg(QString::fromLatin1(sha256));
}

std::optional<ChainHead> ChainHead::fromText(const QString& text) {
    static const QRegularExpression kHead(QStringLiteral("^([1-9][0-9]{0,17}):([0-9a-fA-F]{64})$"));
    const QRegularExpressionMatch match = kHead.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return ChainHead{match.captured(1).toLongLong(), match.captured(2).toLatin1().toLower()};
}

QString ChainCheck::describe() const {
    switch (fault) {
        case Fault::None:
            return QStringLiteral(
                       "%1 records, the history whole; the latest of each of %2 %3 "
                       "as the records say")
                .arg(checked)
                .arg(units)
                .arg(units == 1 ? QStringLiteral("unit") : QStringLiteral("units"));
        case Fault::Changed:
            return QStringLiteral("record %1 was changed").arg(record);
        case Fault::Removed:
            return QStringLiteral("record %1 was removed").arg(record);
        case Fault::Unlinked:
            return QStringLiteral(
                       "record %1 does not follow the record before it: one of the two "
                       "was rewritten")
                .arg(record);
        case Fault::NotAsNoted:
            return QStringLiteral(
                       "record %1 is not the one noted: its SHA-256 is now %2; it or a record "
                       "before it was rewritten and the history chained anew")
                .arg(record)
                .arg(QString::fromLatin1(foundSha256));
        case Fault::Summary:
            return QStringLiteral(
                       "the records are whole, but the summary of each unit's latest records is "
                       "not: %1")
                .arg(summaryFault);
    }
    return {};
}

RecordStore::RecordStore(RecordsLocation location, QString connection, int lockWaitMs)
    : location_(std::move(location)), connection_(std::move(connection)), lockWaitMs_(lockWaitMs) {}

// The handle must go out of scope before removeDatabase(), since Qt warns of a connection still in
// use while any QSqlDatabase copy exists. The false keeps the lookup from opening a closed
// connection.
RecordStore::~RecordStore() {
    {
        QSqlDatabase database = QSqlDatabase::database(connection_, false);
        database.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

bool RecordStore::moveToThread(QThread* thread) {
    QSqlDriver* driver = QSqlDatabase::database(connection_, false).driver();
    if (driver == nullptr) {
        return false;
    }
    driver->moveToThread(thread);
    return driver->thread() == thread;
}

RecordsResult<std::unique_ptr<RecordStore>> RecordStore::open(const RecordsLocation& location,
                                                              const Options& options) {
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
    std::unique_ptr<RecordStore> store(
        new RecordStore(location, newConnectionName(), options.lockWaitMs));
    const auto noStore = [&location](const QString& why) {
        return RecordsError{RecordsError::Kind::NoStore,
                            QStringLiteral("%1: %2").arg(location.describe(), why)};
    };
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(driver, store->connection_);
        if (dialect == Dialect::Sqlite) {
            if (RecordsError fault = sqliteFileFault(location.path); fault.failed()) {
                return fault;
            }
            const QFileInfo file(location.path);
            QString connectOptions =
                QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(options.lockWaitMs);
            if (options.create) {
                if (!QDir().mkpath(file.absolutePath())) {
                    return RecordsError{RecordsError::Kind::Unreachable,
                                        QStringLiteral("%1: cannot make the folder %2")
                                            .arg(location.describe(), file.absolutePath())};
                }
                database.setDatabaseName(location.path);
            } else {
                if (!file.exists()) {
                    return noStore(QStringLiteral(
                        "there is no records database here (a radio command makes it when it "
                        "first records)"));
                }
                // mode=rw opens what is there and never makes a file, even if this one went
                // away since we looked.
                QUrl url = QUrl::fromLocalFile(file.absoluteFilePath());
                url.setQuery(QStringLiteral("mode=rw"));
                database.setDatabaseName(url.toString(QUrl::FullyEncoded));
                connectOptions += QStringLiteral(";QSQLITE_OPEN_URI");
            }
            database.setConnectOptions(connectOptions);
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
        if (!options.create) {
            RecordsResult<QStringList> missing = missingTables(database, dialect);
            if (!missing.ok()) {
                RecordsError error = missing.error();
                error.message = QStringLiteral("%1: %2").arg(location.describe(), error.message);
                return error;
            }
            if (missing->size() == 2) {
                return noStore(QStringLiteral("it holds no records (none of tavrel's tables)"));
            }
            if (!missing->isEmpty()) {
                return noStore(QStringLiteral("the records are gone: the table %1 is not there")
                                   .arg(missing->first()));
            }
        }
        if (dialect == Dialect::Sqlite) {
            // WAL lets one program read while another appends. Appends are serialized by the
            // write lock either way, so a file system that cannot do WAL (a network share)
            // keeps the rollback journal and still loses nothing.
            if (RecordsError error = switchToWal(database, location.describe(), options.lockWaitMs);
                error.failed()) {
                error.kind = RecordsError::Kind::Unreachable;
                return error;
            }
        }
        if (RecordsError error =
                ensureSchema(database, dialect, kSchemaVersion, options.lockWaitMs);
            error.failed()) {
            error.message = QStringLiteral("%1: %2").arg(location.describe(), error.message);
            return error;
        }
    }
    return store;
}

RecordsResult<UnitRecord> RecordStore::append(const UnitRecord& given) {
    RecordsResult<QList<UnitRecord>> stored = append(QList<UnitRecord>{given});
    if (!stored.ok()) {
        return stored.error();
    }
    return std::move(stored.value().first());
}

RecordsResult<QList<UnitRecord>> RecordStore::append(const QList<UnitRecord>& given) {
    if (given.isEmpty()) {
        return QList<UnitRecord>{};
    }
    QSqlDatabase database = QSqlDatabase::database(connection_, false);
    const Dialect dialect = dialectOf(location_);

    sql::WriteTransaction transaction(database, dialect, lockWaitMs_);
    if (RecordsError error = transaction.begin(); error.failed()) {
        return error;
    }
    RecordsResult<ChainHead> head = readHead(database);
    if (!head.ok()) {
        return head.error();
    }
    QSqlQuery insert(database);
    QStringList placeholders;
    placeholders.fill(QStringLiteral("?"), kColumns.count(QLatin1Char(',')) + 1);
    if (!insert.prepare(QStringLiteral("INSERT INTO unit_records (%1) VALUES (%2)")
                            .arg(kColumns, placeholders.join(QLatin1Char(','))))) {
        return sql::queryError(QStringLiteral("adding the record"), insert);
    }
    // The summary moves with the records, in the same transaction, so it never says other
    // than they do.
    QSqlQuery summary(database);
    if (!summary.prepare(QStringLiteral(
            "INSERT INTO unit_summary (unit_id, port_key, latest, latest_done_block) VALUES "
            "(?, ?, ?, ?) ON CONFLICT (unit_id, port_key) DO UPDATE SET latest = "
            "excluded.latest, latest_done_block = COALESCE(excluded.latest_done_block, "
            "unit_summary.latest_done_block)"))) {
        return sql::queryError(QStringLiteral("adding the record to the summary"), summary);
    }

    QList<UnitRecord> stored;
    stored.reserve(given.size());
    ChainHead end = head.value();
    for (const UnitRecord& one : given) {
        UnitRecord record = one;
        const QDateTime time =
            record.time.isValid() ? record.time : QDateTime::currentDateTimeUtc();
        // What is stored is what is digested: the millisecond in UTC.
        record.time = timeFromStored(storedTime(time));
        record.number = end.number + 1;
        record.previousSha256 = end.sha256;
        if (record.session < 0 || record.session >= record.number) {
            // A session is named by its start, which was appended before it.
            return RecordsError{RecordsError::Kind::BadRecord,
                                QStringLiteral("record %1 names session %2, which is no record "
                                               "before it")
                                    .arg(record.number)
                                    .arg(record.session)};
        }
        const QByteArray before = blockSha256(record.blockBefore);
        const QByteArray after = blockSha256(record.blockAfter);
        record.sha256 = recordDigest(record, before, after);
        if (record.sha256.isEmpty() || (record.blockBefore && before.isEmpty()) ||
            (record.blockAfter && after.isEmpty())) {
            return RecordsError{RecordsError::Kind::Query,
                                QStringLiteral("record %1: OpenSSL made no SHA-256, so nothing "
                                               "was recorded")
                                    .arg(record.number)};
        }
        if (RecordsError error = execPrepared(
                insert,
                {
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
                    text(QString::fromLatin1(before)),
                    bytes(record.blockAfter),
                    text(QString::fromLatin1(after)),
                    fieldsJson(record.changedFields),
                    text(QString::fromLatin1(record.previousSha256)),
                    QString::fromLatin1(record.sha256),
                    record.session,
                    record.sessionEnd ? windowEndWord(record.sessionEnd->how) : QStringLiteral(""),
                    record.sessionEnd ? record.sessionEnd->code : 0,
                    record.sessionEnd ? record.sessionEnd->windowWrites : 0,
                    record.sessionEnd ? record.sessionEnd->durationMs : qint64{0},
                },
                QStringLiteral("adding the record"));
            error.failed()) {
            return error;
        }
        if (RecordsError error = execPrepared(
                summary,
                {text(record.unit), text(portKey(record)), record.number, doneBlockNumber(record)},
                QStringLiteral("adding the record to the summary"));
            error.failed()) {
            return error;
        }
        end = {record.number, record.sha256};
        stored.append(std::move(record));
    }
    QSqlQuery query(database);
    if (RecordsError error = sql::exec(
            query, QStringLiteral("UPDATE tavrel_meta SET value = ? WHERE name = 'head'"),
            {QStringLiteral("%1 %2").arg(end.number).arg(QString::fromLatin1(end.sha256))},
            QStringLiteral("moving the end of the history"));
        error.failed()) {
        return error;
    }
    if (RecordsError error = transaction.commit(); error.failed()) {
        return error;
    }
    return stored;
}

RecordsResult<QList<UnitRecord>> RecordStore::select(const QString& where,
                                                     const QList<QVariant>& values,
                                                     const QString& order, int limit) {
    QList<UnitRecord> records;
    if (RecordsError error = selectEach(where, values, order, limit,
                                        [&records](const UnitRecord& record) {
                                            records.append(record);
                                            return true;
                                        });
        error.failed()) {
        return error;
    }
    return records;
}

RecordsError RecordStore::selectEach(const QString& where, const QList<QVariant>& values,
                                     const QString& order, int limit, const RecordSink& sink) {
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.setForwardOnly(true);
    QString statement =
        QStringLiteral("SELECT %1 FROM unit_records").arg(selectedColumns(dialectOf(location_)));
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
    ProvedRows rows(query, dialectOf(location_));
    while (rows.next()) {
        const RowData& row = rows.row();
        if (!row.readable) {
            return RecordsError{
                RecordsError::Kind::Corrupt,
                QStringLiteral("record %1 cannot be read back: it was changed (records check "
                               "tells more)")
                    .arg(row.number)};
        }
        if (const QString& how = rows.tampering(); !how.isEmpty()) {
            return RecordsError{RecordsError::Kind::Tampered,
                                QStringLiteral("record %1 was changed since it was written: %2, "
                                               "so it is not used (records check tells more)")
                                    .arg(row.number)
                                    .arg(how)};
        }
        if (!sink(rows.record())) {
            break;
        }
    }
    return {};
}

RecordsError RecordStore::whenAllProved(const Reading& read, const RecordSink& sink, Given given) {
    // Read once: each record is proved as it comes and kept, and the sink is given them only
    // once the last is proved, so a changed record shows none of the answer. What is kept is
    // the answer the sink is about to print, never more.
    // A deque grows without moving what it holds.
    std::deque<UnitRecord> proved;
    if (RecordsError error = read([&proved](const UnitRecord& record) {
            proved.push_back(record);
            return true;
        });
        error.failed()) {
        return error;
    }
    const auto give = [&sink](auto from, auto to) {
        for (; from != to && sink(*from); ++from) {
        }
    };
    if (given == Given::InOrder) {
        give(proved.cbegin(), proved.cend());
    } else {
        give(proved.crbegin(), proved.crend());
    }
    return {};
}

RecordsResult<QList<UnitRecord>> RecordStore::unitHistory(const QString& unit) {
    return select(QStringLiteral("unit_id = ?"), {text(unit)}, QStringLiteral("number DESC"));
}

RecordsError RecordStore::unitHistory(const QString& unit, const RecordSink& sink) {
    return whenAllProved(
        [this, &unit](const RecordSink& each) {
            return selectEach(QStringLiteral("unit_id = ?"), {text(unit)},
                              QStringLiteral("number DESC"), -1, each);
        },
        sink);
}

RecordsError RecordStore::eachOfNumbers(const QString& column, const RecordSink& sink) {
    const QString summary =
        QStringLiteral("SELECT %1 FROM unit_summary WHERE %1 IS NOT NULL").arg(column);
    // Oldest first: SQLite finds a list of records faster going forward through its pages.
    const QString order = QStringLiteral("number");
    if (dialectOf(location_) == Dialect::Sqlite) {
        // One statement, one snapshot: SQLite looks each number of the summary up in the
        // records' key, in order, whatever the size of the history.
        return selectEach(QStringLiteral("number IN (%1)").arg(summary), {}, order, -1, sink);
    }
    QSqlDatabase database = QSqlDatabase::database(connection_, false);
    // The summary and the records it names in one snapshot.
    sql::ReadTransaction transaction(database, dialectOf(location_));
    if (RecordsError error = transaction.begin(); error.failed()) {
        return error;
    }
    // One number per unit: small beside the records.
    std::vector<qint64> numbers;
    {
        QSqlQuery query(database);
        query.setForwardOnly(true);
        if (RecordsError error = sql::exec(query, summary + QStringLiteral(" ORDER BY ") + column,
                                           {}, QStringLiteral("reading the summary"));
            error.failed()) {
            return error;
        }
        while (query.next()) {
            numbers.push_back(query.value(0).toLongLong());
        }
    }
    for (std::size_t from = 0; from < numbers.size(); from += kNumbersPerQuery) {
        const std::size_t to = std::min(numbers.size(), from + kNumbersPerQuery);
        QString list;
        list.reserve(static_cast<qsizetype>(12 * (to - from)));
        for (std::size_t i = from; i < to; ++i) {
            if (i > from) {
                list += QLatin1Char(',');
            }
            list += QString::number(numbers[i]);
        }
        bool more = true;
        if (RecordsError error =
                selectEach(QStringLiteral("number IN (%1)").arg(list), {}, order, -1,
                           [&sink, &more](const UnitRecord& record) {
                               more = sink(record);
                               return more;
                           });
            error.failed() || !more) {
            return error;
        }
    }
    return {};
}

RecordsResult<QList<UnitRecord>> RecordStore::listOfNumbers(const QString& column) {
    QList<UnitRecord> records;
    if (RecordsError error = eachOfNumbers(column,
                                           [&records](const UnitRecord& record) {
                                               records.append(record);
                                               return true;
                                           });
        error.failed()) {
        return error;
    }
    std::reverse(records.begin(), records.end());
    return records;
}

RecordsResult<QList<UnitRecord>> RecordStore::latestOfEveryUnit() { return listOfNumbers(kLatest); }

RecordsError RecordStore::latestOfEveryUnit(const RecordSink& sink) {
    return whenAllProved([this](const RecordSink& each) { return eachOfNumbers(kLatest, each); },
                         sink, Given::Reversed);
}

namespace {

// Takes the first row and does not object to more, so the order given to select() decides which
// record is returned. A failed query keeps its own error; only an empty list becomes NotFound.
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

RecordsResult<UnitRecord> RecordStore::followed(RecordsResult<UnitRecord> found) {
    if (!found.ok()) {
        return found;
    }
    const UnitRecord& record = found.value();
    RecordsResult<QList<UnitRecord>> next =
        select(QStringLiteral("number = ?"), {record.number + 1}, QStringLiteral("number"));
    if (!next.ok()) {
        return next.error();
    }
    QByteArray carried;  // the digest the record was written with, as the next one keeps it
    if (!next->isEmpty()) {
        carried = next->first().previousSha256;
    } else {
        RecordsResult<ChainHead> head = readHead(QSqlDatabase::database(connection_, false));
        if (!head.ok()) {
            return head.error();
        }
        carried = head->number == record.number ? head->sha256 : QByteArray();
    }
    if (carried != record.sha256) {
        return RecordsError{RecordsError::Kind::Tampered,
                            QStringLiteral("record %1 was changed since it was written: the "
                                           "record after it does not follow it, so it is not "
                                           "used (records check tells more)")
                                .arg(record.number)};
    }
    return found;
}

RecordsResult<UnitRecord> RecordStore::record(qint64 number) {
    // One snapshot, so that an append meanwhile is not taken for a record gone.
    sql::ReadTransaction transaction(QSqlDatabase::database(connection_, false),
                                     dialectOf(location_));
    if (RecordsError error = transaction.begin(); error.failed()) {
        return error;
    }
    return followed(
        onlyOne(select(QStringLiteral("number = ?"), {number}, QStringLiteral("number")),
                QStringLiteral("there is no record %1").arg(number)));
}

RecordsResult<UnitRecord> RecordStore::firstRecord(const QString& unit) {
    // Ascending order with a limit of 1 gives the lowest number, the oldest record of the unit.
    return onlyOne(select(QStringLiteral("unit_id = ?"), {text(unit)}, QStringLiteral("number"), 1),
                   QStringLiteral("there is no record of unit %1").arg(unit));
}

RecordsResult<UnitRecord> RecordStore::firstRecordWithBlock(const QString& unit) {
    sql::ReadTransaction transaction(QSqlDatabase::database(connection_, false),
                                     dialectOf(location_));
    if (RecordsError error = transaction.begin(); error.failed()) {
        return error;
    }
    return followed(onlyOne(
        select(
            QStringLiteral("unit_id = ? AND (block_before IS NOT NULL OR block_after IS NOT NULL)"),
            {text(unit)}, QStringLiteral("number"), 1),
        QStringLiteral("no record of unit %1 holds a block").arg(unit)));
}

RecordsResult<UnitRecord> RecordStore::latestDoneBlock(const QString& unit) {
    QSqlDatabase database = QSqlDatabase::database(connection_, false);
    sql::ReadTransaction transaction(database, dialectOf(location_));
    if (RecordsError error = transaction.begin(); error.failed()) {
        return error;
    }
    const QString none =
        QStringLiteral("no done record of unit %1 holds a block").arg(escapedText(unit));
    QSqlQuery query(database);
    if (RecordsError error = sql::exec(
            query,
            QStringLiteral("SELECT latest_done_block FROM unit_summary WHERE unit_id = ? AND "
                           "port_key = ''"),
            {text(unit)}, QStringLiteral("reading the summary"));
        error.failed()) {
        return error;
    }
    if (!query.next() || query.value(0).isNull()) {
        return RecordsError{RecordsError::Kind::NotFound, none};
    }
    const qint64 number = query.value(0).toLongLong();
    RecordsResult<UnitRecord> found =
        onlyOne(select(QStringLiteral("number = ?"), {number}, QStringLiteral("number")), none);
    if (!found.ok() && found.error().kind == RecordsError::Kind::NotFound) {
        return RecordsError{RecordsError::Kind::Corrupt,
                            QStringLiteral("the summary names record %1 as the latest done "
                                           "block of unit %2, and there is no such record "
                                           "(records check tells more)")
                                .arg(number)
                                .arg(escapedText(unit))};
    }
    return found;
}

RecordsResult<QList<UnitRecord>> RecordStore::latestDoneBlocks() {
    return listOfNumbers(kLatestDoneBlock);
}

RecordsError RecordStore::latestDoneBlocks(const RecordSink& sink) {
    return whenAllProved(
        [this](const RecordSink& each) { return eachOfNumbers(kLatestDoneBlock, each); }, sink,
        Given::Reversed);
}

RecordsResult<ChainHead> RecordStore::head() {
    return readHead(QSqlDatabase::database(connection_, false));
}

namespace {

RecordsResult<ChainCheck> proveSummary(QSqlDatabase database,
                                       QHash<SummaryKey, SummaryRow> expected, ChainCheck result) {
    QSqlQuery query(database);
    query.setForwardOnly(true);
    if (RecordsError error = sql::exec(
            query,
            QStringLiteral("SELECT unit_id, port_key, latest, latest_done_block FROM unit_summary "
                           "ORDER BY latest"),
            {}, QStringLiteral("reading the summary"));
        error.failed()) {
        return error;
    }
    const auto wrong = [&result](const SummaryKey& key, qint64 record, const QString& how) {
        result.fault = ChainCheck::Fault::Summary;
        result.record = record;
        result.head = {};
        result.summaryFault = QStringLiteral("%1 %2").arg(shownKey(key), how);
        return result;
    };
    const auto number = [](const std::optional<qint64>& value) {
        return value ? QStringLiteral("record %1").arg(*value) : QStringLiteral("none");
    };
    while (query.next()) {
        const SummaryKey key{query.value(0).toString(), query.value(1).toString()};
        const SummaryRow found{
            query.value(2).toLongLong(),
            query.value(3).isNull() ? std::nullopt : std::optional(query.value(3).toLongLong())};
        const auto at = expected.constFind(key);
        if (at == expected.constEnd()) {
            return wrong(key, found.latest,
                         QStringLiteral("is in the summary (latest record %1) but has no records")
                             .arg(found.latest));
        }
        if (found.latest != at->latest) {
            return wrong(key, at->latest,
                         QStringLiteral("has record %1 as its latest in the summary, the records "
                                        "record %2")
                             .arg(found.latest)
                             .arg(at->latest));
        }
        if (found.latestDoneBlock != at->latestDoneBlock) {
            return wrong(key, at->latestDoneBlock.value_or(found.latestDoneBlock.value_or(0)),
                         QStringLiteral("has %1 as its latest done block in the summary, the "
                                        "records %2")
                             .arg(number(found.latestDoneBlock), number(at->latestDoneBlock)));
        }
        expected.erase(at);
        ++result.units;
    }
    if (!expected.isEmpty()) {
        // The one the records reached first, so that the same fault is always named.
        auto first = expected.constBegin();
        for (auto at = expected.constBegin(); at != expected.constEnd(); ++at) {
            if (at->latest < first->latest) {
                first = at;
            }
        }
        return wrong(first.key(), first->latest,
                     QStringLiteral("is missing from the summary (its latest record is %1)")
                         .arg(first->latest));
    }
    return result;
}

}  // namespace

RecordsResult<ChainCheck> RecordStore::check(const std::optional<ChainHead>& noted,
                                             const CheckProgress& progress) {
    QSqlDatabase database = QSqlDatabase::database(connection_, false);
    // The head and the records are read in one snapshot, so an append that lands meanwhile
    // is either wholly seen or not at all, and waits for nothing.
    sql::ReadTransaction transaction(database, dialectOf(location_));
    if (RecordsError error = transaction.begin(); error.failed()) {
        return error;
    }
    RecordsResult<ChainHead> head = readHead(database);
    if (!head.ok()) {
        return head.error();
    }
    if (progress) {
        progress(0);
    }
    QSqlQuery query(database);
    query.setForwardOnly(true);
    if (RecordsError error = sql::exec(query,
                                       QStringLiteral("SELECT %1 FROM unit_records ORDER BY number")
                                           .arg(selectedColumns(dialectOf(location_))),
                                       {}, QStringLiteral("reading records"));
        error.failed()) {
        return error;
    }
    ChainCheck result;
    auto fault = [&result](ChainCheck::Fault kind, qint64 number) {
        result.fault = kind;
        result.record = number;
        result.head = {};
        return result;
    };
    QByteArray previous;  // the digest the next record must carry
    // What the summary must say, built from the records as they are read.
    QHash<SummaryKey, SummaryRow> summary;
    ProvedRows rows(query, dialectOf(location_));
    while (rows.next()) {
        const RowData& row = rows.row();
        ++result.checked;
        const qint64 expected = result.checked;
        const qint64 number = row.number;
        if (number > expected) {
            return fault(ChainCheck::Fault::Removed, expected);
        }
        if (number > head->number) {
            // Written past the end the program knows of: not by the program.
            return fault(ChainCheck::Fault::Unlinked, number);
        }
        if (!row.readable || !rows.tampering().isEmpty()) {
            return fault(ChainCheck::Fault::Changed, number);
        }
        if (row.previousSha256() != previous) {
            return fault(ChainCheck::Fault::Unlinked, number);
        }
        if (noted && number == noted->number && row.sha256() != noted->sha256) {
            result.foundSha256 = row.sha256().toByteArray();
            return fault(ChainCheck::Fault::NotAsNoted, number);
        }
        previous = row.sha256().toByteArray();
        result.head = {number, previous};
        const UnitRecord& record = rows.record();
        SummaryRow& unit = summary[{record.unit, portKey(record)}];
        unit.latest = number;
        if (const QVariant done = doneBlockNumber(record); !done.isNull()) {
            unit.latestDoneBlock = number;
        }
        if (progress) {
            progress(result.checked);
        }
    }
    if (result.checked < head->number) {
        return fault(ChainCheck::Fault::Removed, result.checked + 1);
    }
    if (previous != head->sha256) {
        return fault(ChainCheck::Fault::Unlinked, result.checked);
    }
    if (noted && noted->number > result.checked) {
        // The noted record and those after it are gone, with the head moved back over them.
        return fault(ChainCheck::Fault::Removed, result.checked + 1);
    }
    return proveSummary(database, std::move(summary), result);
}

}  // namespace tavrel::records
