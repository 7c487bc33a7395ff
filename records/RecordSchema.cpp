#include "RecordSchema.h"

#include <QSqlQuery>
#include <QStringList>

namespace tavrel::records {

namespace {

using sql::Dialect;

// Version 1 kept no identity of the cable's USB adapter; version 2 adds it, empty for the
// records made before, whose digests stay valid because empty texts are not digested.
// Version 3 adds the summary: for each unit (each port, for records without a unit) the number
// of its latest record and of its latest done record that holds a block, kept by every append
// in its own transaction, so what looks across units reads one row per unit, not every record.
// Version 4 adds tuning sessions: each record's session (0 outside one) and what a session's
// end keeps of its window (how it ended, its number, its writes, how long it ran); zero and
// empty for the records made before, which are neither digested nor summarised differently.

/** The columns version 4 adds, as they are in a new schema and added by the migration. */
QStringList sessionColumns(Dialect dialect) {
    const QString number =
        dialect == Dialect::Sqlite ? QStringLiteral("INTEGER") : QStringLiteral("BIGINT");
    return {
        QStringLiteral("session %1 NOT NULL DEFAULT 0").arg(number),
        QStringLiteral("window_end TEXT NOT NULL DEFAULT ''"),
        QStringLiteral("window_end_code INTEGER NOT NULL DEFAULT 0"),
        QStringLiteral("window_writes INTEGER NOT NULL DEFAULT 0"),
        QStringLiteral("window_duration_ms %1 NOT NULL DEFAULT 0").arg(number),
    };
}

/** The summary table; in the statements of a new schema and of the migration alike. */
QString summaryTable(Dialect dialect) {
    const QString number =
        dialect == Dialect::Sqlite ? QStringLiteral("INTEGER") : QStringLiteral("BIGINT");
    return QStringLiteral(
               "CREATE TABLE unit_summary (unit_id TEXT NOT NULL, port_key TEXT NOT "
               "NULL, latest %1 NOT NULL, latest_done_block %1, "
               "PRIMARY KEY (unit_id, port_key))")
        .arg(number);
}

QStringList createStatements(Dialect dialect) {
    const QString number =
        dialect == Dialect::Sqlite ? QStringLiteral("INTEGER") : QStringLiteral("BIGINT");
    const QString bytes =
        dialect == Dialect::Sqlite ? QStringLiteral("BLOB") : QStringLiteral("BYTEA");
    return {
        QStringLiteral("CREATE TABLE tavrel_meta (name TEXT PRIMARY KEY, value TEXT NOT NULL)"),
        QStringLiteral(
            "CREATE TABLE unit_records ("
            "number %1 PRIMARY KEY, recorded_at TEXT NOT NULL, unit_id TEXT NOT NULL, "
            "operator_name TEXT NOT NULL, host TEXT NOT NULL, program_version TEXT NOT NULL, "
            "command TEXT NOT NULL, port TEXT NOT NULL, device TEXT NOT NULL, "
            "usb_manufacturer TEXT NOT NULL DEFAULT '', usb_product TEXT NOT NULL DEFAULT '', "
            "usb_serial TEXT NOT NULL DEFAULT '', "
            "outcome TEXT NOT NULL, failure TEXT NOT NULL, cause TEXT NOT NULL, "
            "findings TEXT NOT NULL, frames INTEGER NOT NULL, "
            "block_before %2, block_before_sha256 TEXT NOT NULL, "
            "block_after %2, block_after_sha256 TEXT NOT NULL, "
            "changed_fields TEXT NOT NULL, "
            "previous_sha256 TEXT NOT NULL, record_sha256 TEXT NOT NULL, %3)")
            .arg(number, bytes, sessionColumns(dialect).join(QStringLiteral(", "))),
        QStringLiteral("CREATE INDEX unit_records_by_unit ON unit_records (unit_id, number)"),
        summaryTable(dialect),
        QStringLiteral("INSERT INTO tavrel_meta (name, value) VALUES ('head', '0')"),
    };
}

/** The statements that bring version `from` to from + 1. */
QStringList migrationStatements(int from, Dialect dialect) {
    switch (from) {
        case 1:
            return {
                QStringLiteral("ALTER TABLE unit_records ADD COLUMN usb_manufacturer TEXT "
                               "NOT NULL DEFAULT ''"),
                QStringLiteral(
                    "ALTER TABLE unit_records ADD COLUMN usb_product TEXT NOT NULL DEFAULT ''"),
                QStringLiteral(
                    "ALTER TABLE unit_records ADD COLUMN usb_serial TEXT NOT NULL DEFAULT ''"),
            };
        case 2:
            // Built from the records as they stand; the unit index makes the second statement
            // one short range per unit.
            return {
                summaryTable(dialect),
                QStringLiteral(
                    "INSERT INTO unit_summary (unit_id, port_key, latest) SELECT unit_id, "
                    "CASE WHEN unit_id = '' THEN port ELSE '' END, MAX(number) FROM unit_records "
                    "GROUP BY unit_id, CASE WHEN unit_id = '' THEN port ELSE '' END"),
                QStringLiteral(
                    "UPDATE unit_summary SET latest_done_block = (SELECT MAX(number) FROM "
                    "unit_records WHERE unit_records.unit_id = unit_summary.unit_id AND "
                    "outcome = 'done' AND (block_before IS NOT NULL OR block_after IS NOT NULL)) "
                    "WHERE unit_id <> ''"),
            };
        case 3: {
            QStringList statements;
            for (const QString& column : sessionColumns(dialect)) {
                statements << QStringLiteral("ALTER TABLE unit_records ADD COLUMN ") + column;
            }
            return statements;
        }
        default:
            return {};
    }
}

const QString kMetaTable = QStringLiteral("tavrel_meta");
const QString kRecordsTable = QStringLiteral("unit_records");

RecordsResult<bool> hasTable(QSqlDatabase database, Dialect dialect, const QString& table) {
    QSqlQuery query(database);
    const QString statement =
        dialect == Dialect::Sqlite
            ? QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?")
            : QStringLiteral(
                  "SELECT 1 FROM information_schema.tables WHERE table_schema = "
                  "current_schema() AND table_name = ?");
    if (RecordsError error =
            sql::exec(query, statement, {table}, QStringLiteral("reading the schema"));
        error.failed()) {
        return error;
    }
    return query.next();
}

// insert is for a new database, which has no 'schema' row yet. An UPDATE there would match nothing
// and still report no error.
RecordsError setVersion(QSqlDatabase database, int version, bool insert) {
    QSqlQuery query(database);
    const QString statement =
        insert ? QStringLiteral("INSERT INTO tavrel_meta (name, value) VALUES ('schema', ?)")
               : QStringLiteral("UPDATE tavrel_meta SET value = ? WHERE name = 'schema'");
    return sql::exec(query, statement, {QString::number(version)},
                     QStringLiteral("setting the schema version"));
}

RecordsError newerSchema(int version, int currentVersion) {
    return {RecordsError::Kind::NewerSchema,
            QStringLiteral("the records database has schema version %1, newer than this "
                           "program knows (%2): use a newer tavrel to read or add records")
                .arg(version)
                .arg(currentVersion)};
}

}  // namespace

RecordsResult<int> schemaVersion(QSqlDatabase database, Dialect dialect) {
    RecordsResult<bool> present = hasTable(database, dialect, kMetaTable);
    if (!present.ok()) {
        return present.error();
    }
    if (!present.value()) {
        return 0;
    }
    QSqlQuery query(database);
    if (RecordsError error =
            sql::exec(query, QStringLiteral("SELECT value FROM tavrel_meta WHERE name = 'schema'"),
                      {}, QStringLiteral("reading the schema version"));
        error.failed()) {
        return error;
    }
    bool number = false;
    const int version = query.next() ? query.value(0).toString().toInt(&number) : 0;
    if (!number || version < 1) {
        return RecordsError{RecordsError::Kind::Corrupt,
                            QStringLiteral("the records database carries no valid schema version")};
    }
    return version;
}

RecordsResult<QStringList> missingTables(QSqlDatabase database, Dialect dialect) {
    QStringList missing;
    for (const QString& table : {kMetaTable, kRecordsTable}) {
        RecordsResult<bool> present = hasTable(database, dialect, table);
        if (!present.ok()) {
            return present.error();
        }
        if (!present.value()) {
            missing.append(table);
        }
    }
    return missing;
}

RecordsError ensureSchema(QSqlDatabase database, Dialect dialect, int currentVersion,
                          int lockWaitMs) {
    // Most opens find the schema as it should be and need no lock.
    RecordsResult<int> seen = schemaVersion(database, dialect);
    if (!seen.ok()) {
        return seen.error();
    }
    if (seen.value() == currentVersion) {
        return {};
    }
    if (seen.value() > currentVersion) {
        return newerSchema(seen.value(), currentVersion);
    }

    // Under the write lock, look again: another program may have done it meanwhile.
    sql::WriteTransaction transaction(database, dialect, lockWaitMs);
    if (RecordsError error = transaction.begin(); error.failed()) {
        return error;
    }
    RecordsResult<int> version = schemaVersion(database, dialect);
    if (!version.ok()) {
        return version.error();
    }
    if (version.value() > currentVersion) {
        return newerSchema(version.value(), currentVersion);
    }
    QSqlQuery query(database);
    if (version.value() == 0) {
        // The summary only restates records; one left from a history whose tables are gone
        // says nothing true of the new one.
        RecordsResult<bool> leftOver = hasTable(database, dialect, QStringLiteral("unit_summary"));
        if (!leftOver.ok()) {
            return leftOver.error();
        }
        if (leftOver.value()) {
            if (RecordsError error = sql::exec(query, QStringLiteral("DROP TABLE unit_summary"), {},
                                               QStringLiteral("creating the records schema"));
                error.failed()) {
                return error;
            }
        }
        for (const QString& statement : createStatements(dialect)) {
            if (RecordsError error =
                    sql::exec(query, statement, {}, QStringLiteral("creating the records schema"));
                error.failed()) {
                return error;
            }
        }
        if (RecordsError error = setVersion(database, currentVersion, true); error.failed()) {
            return error;
        }
    } else {
        for (int from = version.value(); from < currentVersion; ++from) {
            for (const QString& statement : migrationStatements(from, dialect)) {
                if (RecordsError error = sql::exec(query, statement); error.failed()) {
                    return {RecordsError::Kind::Migration,
                            QStringLiteral("bringing the records database from schema version "
                                           "%1 to %2 failed, so it was left as it was; %3")
                                .arg(version.value())
                                .arg(currentVersion)
                                .arg(error.message)};
                }
            }
        }
        if (RecordsError error = setVersion(database, currentVersion, false); error.failed()) {
            return error;
        }
    }
    return transaction.commit();
}

}  // namespace tavrel::records
