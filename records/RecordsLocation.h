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

    /**
     * For messages: the path, or "postgresql://USER@HOST:PORT/DB", its control characters
     * written out.
     */
    QString describe() const;
};

/**
 * A SQLite file path, or "postgresql://USER@HOST[:PORT]/DB" ("postgres://" too). The host may
 * be percent-encoded ("%2Frun%2Fpostgresql" for a socket directory). A text that begins as a
 * URL does (a word, then "://", ":/", "//" or, after letters alone, ":") is never taken for a
 * file: unless it is such a PostgreSQL URL it is refused with the reason, so a misspelt URL
 * cannot record into a local file. A URL that carries a password in any form is refused
 * first, in words that repeat nothing of it.
 */
RecordsResult<RecordsLocation> parseRecordsLocation(const QString& text);

/**
 * Why SQLite must not open path: it is there and is no regular file (a folder, a device, a
 * FIFO, a socket), which SQLite would write into or beside. None when it is a regular file
 * or absent.
 */
RecordsError sqliteFileFault(const QString& path);

/** The bench's own database: records.sqlite in tavrel's folder of the user's data directory. */
RecordsLocation defaultRecordsLocation();

}  // namespace tavrel::records
