#pragma once

#include <QString>

#include "RecordsResult.h"

namespace tavrel::records {

/**
 * Where the records live: a SQLite file on this bench, or a PostgreSQL database shared by a
 * line of benches. Never holds a password: PostgreSQL takes its own ways (a local socket's
 * peer or trust, ~/.pgpass, PGPASSFILE).
 */
struct RecordsLocation {
    enum class Kind { Sqlite, Postgres };

    Kind kind = Kind::Sqlite;
    QString path;  // SQLite
    // PostgreSQL. An empty user is the login name; a host that starts with "/" is the
    // directory of the server's Unix socket; port 0 is the server's default.
    QString user;
    QString host;
    int port = 0;
    QString database;

    /** For messages: the path, or "postgresql://USER@HOST:PORT/DB". */
    QString describe() const;
};

/**
 * A SQLite file path, or "postgresql://USER@HOST[:PORT]/DB" ("postgres://" too). The host may
 * be percent-encoded ("%2Frun%2Fpostgresql" for a socket directory). A URL with a password,
 * a query or an unknown scheme is refused with the reason.
 */
RecordsResult<RecordsLocation> parseRecordsLocation(const QString& text);

/** The bench's own database: records.sqlite in tavrel's folder of the user's data directory. */
RecordsLocation defaultRecordsLocation();

}  // namespace tavrel::records
