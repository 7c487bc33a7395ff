#include "StoreSql.h"

#include <QSqlError>
#include <utility>

namespace tavrel::records::sql {

namespace {

QString errorText(const QSqlError& error) {
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.text().trimmed() : text;
}

}  // namespace

RecordsError queryError(const QString& doing, const QSqlQuery& query) {
    return {RecordsError::Kind::Query,
            QStringLiteral("%1: %2").arg(doing, errorText(query.lastError()))};
}

RecordsError databaseError(const QString& doing, const QSqlDatabase& database) {
    return {RecordsError::Kind::Query,
            QStringLiteral("%1: %2").arg(doing, errorText(database.lastError()))};
}

RecordsError exec(QSqlQuery& query, const QString& statement, const QList<QVariant>& values,
                  const QString& doing) {
    // Without a label the first three words stand in, so a failed "INSERT INTO units VALUES (1)"
    // is reported as "INSERT INTO units".
    const QString what = doing.isEmpty() ? statement.section(QLatin1Char(' '), 0, 2) : doing;
    // A statement without values skips prepare(), which matters for BEGIN and COMMIT: PostgreSQL's
    // PREPARE does not accept them.
    if (values.isEmpty()) {
        if (!query.exec(statement)) {
            return queryError(what, query);
        }
        return {};
    }
    if (!query.prepare(statement)) {
        return queryError(what, query);
    }
    for (const QVariant& value : values) {
        query.addBindValue(value);
    }
    if (!query.exec()) {
        return queryError(what, query);
    }
    return {};
}

WriteTransaction::WriteTransaction(QSqlDatabase database, Dialect dialect, int lockWaitMs)
    : database_(std::move(database)), dialect_(dialect), lockWaitMs_(lockWaitMs) {}

WriteTransaction::~WriteTransaction() {
    if (open_) {
        // Nothing to report on the way out: the database discards the transaction anyway
        // when the connection ends, and the caller already has the error that brought us here.
        QSqlQuery query(database_);
        query.exec(QStringLiteral("ROLLBACK"));
    }
}

RecordsError WriteTransaction::begin() {
    QSqlQuery query(database_);
    if (dialect_ == Dialect::Sqlite) {
        if (RecordsError error = exec(query, QStringLiteral("BEGIN IMMEDIATE"), {},
                                      QStringLiteral("waiting for the database's write lock"));
            error.failed()) {
            return error;
        }
        open_ = true;
        return {};
    }
    if (RecordsError error = exec(query, QStringLiteral("BEGIN")); error.failed()) {
        return error;
    }
    open_ = true;
    // Without a bound, an append would wait for a stuck holder of the lock for ever.
    if (RecordsError error =
            exec(query, QStringLiteral("SET LOCAL lock_timeout = %1").arg(lockWaitMs_));
        error.failed()) {
        return error;
    }
    return exec(query, QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kWriteLockKey), {},
                QStringLiteral("waiting for the database's write lock"));
}

RecordsError WriteTransaction::commit() {
    QSqlQuery query(database_);
    RecordsError error = exec(query, QStringLiteral("COMMIT"));
    // A failed COMMIT leaves open_ set, so the destructor still sends ROLLBACK.
    if (!error.failed()) {
        open_ = false;
    }
    return error;
}

ReadTransaction::ReadTransaction(QSqlDatabase database, Dialect dialect)
    : database_(std::move(database)), dialect_(dialect) {}

ReadTransaction::~ReadTransaction() {
    if (open_) {
        // A read-only transaction has nothing to keep: ending it is all there is to do.
        QSqlQuery query(database_);
        query.exec(QStringLiteral("ROLLBACK"));
    }
}

RecordsError ReadTransaction::begin() {
    QSqlQuery query(database_);
    const QString statement =
        dialect_ == Dialect::Sqlite
            ? QStringLiteral("BEGIN DEFERRED")
            : QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    if (RecordsError error = exec(query, statement, {}, QStringLiteral("starting to read"));
        error.failed()) {
        return error;
    }
    open_ = true;
    return {};
}

}  // namespace tavrel::records::sql
