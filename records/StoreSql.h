#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include "RecordsResult.h"

// What the store's files share below its public interface: the two SQL dialects, the
// exclusive write transaction, the snapshot a reader reads in and the wording of a failed
// statement.
namespace tavrel::records::sql {

enum class Dialect { Sqlite, Postgres };

/** PostgreSQL's advisory lock that stands for the write lock: the same in every tavrel. */
inline constexpr qint64 kWriteLockKey = 0x54415652454c;  // "TAVREL"

/** A failed statement as an error: what we were doing, then the database's own words. */
RecordsError queryError(const QString& doing, const QSqlQuery& query);
RecordsError databaseError(const QString& doing, const QSqlDatabase& database);

/** Runs one statement with its values bound in order; on failure, the error. */
RecordsError exec(QSqlQuery& query, const QString& statement, const QList<QVariant>& values = {},
                  const QString& doing = {});

/**
 * A transaction that holds the database's one write lock from its start, so that two
 * appends, or two programs creating the schema, run one after the other: BEGIN IMMEDIATE in
 * SQLite (waiting up to the connection's busy timeout), a transaction-scoped advisory lock in
 * PostgreSQL (waiting up to lockWaitMs, then failing as SQLite does). Rolled back unless
 * committed.
 */
class WriteTransaction {
public:
    WriteTransaction(QSqlDatabase database, Dialect dialect, int lockWaitMs);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    RecordsError begin();
    RecordsError commit();

private:
    QSqlDatabase database_;
    Dialect dialect_;
    int lockWaitMs_;
    bool open_ = false;
};

/**
 * A read-only transaction in which every statement sees the database as it was at the first
 * one, and which takes no write lock, so appends from other programs go on meanwhile: a
 * deferred transaction on SQLite (a WAL reader's snapshot), REPEATABLE READ READ ONLY on
 * PostgreSQL. Ended when it goes out of scope.
 */
class ReadTransaction {
public:
    ReadTransaction(QSqlDatabase database, Dialect dialect);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

    RecordsError begin();

private:
    QSqlDatabase database_;
    Dialect dialect_;
    bool open_ = false;
};

}  // namespace tavrel::records::sql
