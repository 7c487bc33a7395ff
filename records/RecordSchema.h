#pragma once

#include <QSqlDatabase>
#include <QStringList>

#include "RecordsResult.h"
#include "StoreSql.h"

namespace tavrel::records {

/**
 * Makes the database ready for this program: creates the schema on first use, brings an older
 * one up to date in one transaction (on failure the database is left as it was), refuses a
 * newer one. Safe when several programs open a new database at once.
 */
RecordsError ensureSchema(QSqlDatabase database, sql::Dialect dialect, int currentVersion,
                          int lockWaitMs);

/** The tables of our schema the database lacks: empty when it has them all. */
RecordsResult<QStringList> missingTables(QSqlDatabase database, sql::Dialect dialect);

/** The schema version the database carries; 0 for a database without our schema. */
RecordsResult<int> schemaVersion(QSqlDatabase database, sql::Dialect dialect);

}  // namespace tavrel::records
