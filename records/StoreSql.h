#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include "RecordsResult.h"

// What the store's files share below its public interface: the two SQL dialects, the
// exclusive write transaction and the wording of a failed statement.
namespace tavrel::records::sql {

enum class Dialect { Sqlite, Postgres };

/** A failed statement as an error: what we were doing, then the database's own words. */
RecordsError queryError(const QString& doing, const QSqlQuery& query);
RecordsError databaseError(const QString& doing, const QSqlDatabase& database);

/** Runs one statement with its values bound in order; on failure, the error. */
RecordsError exec(QSqlQuery& query, const QString& statement, const QList<QVariant>& values = {},
                  const QString& doing = {});

/**
 * A transaction that holds the database's one write lock from its start, so that two
 * appends, or two programs creating the schema, run one after the other: BEGIN IMMEDIATE in
 * SQLite (waiting up to the busy timeout), a transaction-scoped advisory lock in PostgreSQL.
 * Rolled back unless committed.
 */
class WriteTransaction {
public:
    WriteTransaction(QSqlDatabase database, Dialect dialect);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    RecordsError begin();
    RecordsError commit();

private:
    QSqlDatabase database_;
    Dialect dialect_;
    bool open_ = false;
};

}  // namespace tavrel::records::sql
