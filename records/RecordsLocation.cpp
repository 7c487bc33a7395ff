/*
 * Turns the text that names a records database into a RecordsLocation, and a location back into
 * text for messages. Text without a scheme is taken as a SQLite path, PostgreSQL URLs go to
 * parsePostgres(), and other schemes are refused. The URL is split at its raw separators first and
 * its parts are percent-decoded afterwards, so an encoded separator stays inside its part.
 */
#include "RecordsLocation.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

namespace tavrel::records {

namespace {

RecordsError badLocation(const QString& message) {
    return {RecordsError::Kind::BadLocation, message};
}

RecordsResult<RecordsLocation> parsePostgres(const QString& text, const QString& rest) {
    const QString usage = QStringLiteral("postgresql://USER@HOST[:PORT]/DB");
    if (rest.contains(QLatin1Char('?')) || rest.contains(QLatin1Char('#'))) {
        return badLocation(QStringLiteral("%1: options do not belong in the records URL (%2)")
                               .arg(text, usage));
    }
    // The first raw slash ends the server part. In %2Frun%2Fpostgresql/db the encoded slashes are
    // not seen here, so a socket directory can serve as the host.
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (slash < 0 || slash == rest.size() - 1) {
        return badLocation(QStringLiteral("%1: no database named (%2)").arg(text, usage));
    }
    QString authority = rest.left(slash);
    RecordsLocation location;
    location.kind = RecordsLocation::Kind::Postgres;
    location.database = QUrl::fromPercentEncoding(rest.mid(slash + 1).toUtf8());
    // Tested after decoding, so a/b and a%2Fb are refused alike.
    if (location.database.contains(QLatin1Char('/'))) {
        return badLocation(QStringLiteral("%1: no database named (%2)").arg(text, usage));
    }

    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        const QString userInfo = authority.left(at);
        // Tested before decoding, so a user name may hold a colon written as %3A. The message
        // repeats only what precedes the colon, which keeps the password out of it.
        if (userInfo.contains(QLatin1Char(':'))) {
            return badLocation(
                QStringLiteral("%1: a password does not belong in the records URL; give it to "
                               "PostgreSQL in ~/.pgpass instead")
                    .arg(QStringLiteral("postgresql://%1@...").arg(
                        userInfo.left(userInfo.indexOf(QLatin1Char(':'))))));
        }
        location.user = QUrl::fromPercentEncoding(userInfo.toUtf8());
        authority = authority.mid(at + 1);
    }

    // A port follows the last colon, unless the host is a bracketed IPv6 address.
    static const QRegularExpression withPort(QStringLiteral("^(.*):([0-9]+)$"));
    const QRegularExpressionMatch match = withPort.match(authority);
    // A colon before the matched one means the digits end a bare IPv6 address: ::1 stays a host,
    // while [::1]:5433 gives port 5433.
    if (match.hasMatch() && !match.captured(1).endsWith(QLatin1Char(':'))) {
        bool number = false;
        const int port = match.captured(2).toInt(&number);
        // A number too long for an int fails the conversion and is refused too. An explicit 0 is
        // refused because 0 stands for no port given.
        if (!number || port < 1 || port > 65535) {
            return badLocation(QStringLiteral("%1: port %2 is not between 1 and 65535")
                                   .arg(text, match.captured(2)));
        }
        location.port = port;
        authority = match.captured(1);
    }
    // The brackets belong to the URL, not to the address, so the host is kept without them and
    // describe() puts them back.
    if (authority.startsWith(QLatin1Char('[')) && authority.endsWith(QLatin1Char(']'))) {
        authority = authority.mid(1, authority.size() - 2);
    }
    location.host = QUrl::fromPercentEncoding(authority.toUtf8());
    if (location.host.isEmpty()) {
        return badLocation(QStringLiteral("%1: no server named (%2)").arg(text, usage));
    }
    return location;
}

}  // namespace

QString RecordsLocation::describe() const {
    if (kind == Kind::Sqlite) {
        return path;
    }
    QString text = QStringLiteral("postgresql://");
    if (!user.isEmpty()) {
        text += user + QLatin1Char('@');
    }
    text += host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host;
    if (port != 0) {
        text += QStringLiteral(":%1").arg(port);
    }
    return text + QLatin1Char('/') + database;
}

RecordsResult<RecordsLocation> parseRecordsLocation(const QString& text) {
    if (text.isEmpty()) {
        return badLocation(QStringLiteral("no records database named"));
    }
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*)://(.*)$"));
    const QRegularExpressionMatch match = scheme.match(text);
    // A path such as C:/data/r.sqlite has no "://" and so lands here. It is kept as written, and
    // kind stays at its default, Sqlite.
    if (!match.hasMatch()) {
        RecordsLocation location;
        location.path = text;
        return location;
    }
    const QString name = match.captured(1).toLower();
    if (name == QLatin1String("postgresql") || name == QLatin1String("postgres")) {
        return parsePostgres(text, match.captured(2));
    }
    return badLocation(
        QStringLiteral("%1: records live in a SQLite file (a path) or in PostgreSQL "
                       "(postgresql://USER@HOST[:PORT]/DB), not in %2")
            .arg(text, match.captured(1)));
}

RecordsLocation defaultRecordsLocation() {
    RecordsLocation location;
    // Only names the file; RecordStore::open() makes the folder when it is missing.
    location.path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                    QStringLiteral("/tavrel/records.sqlite");
    return location;
}

}  // namespace tavrel::records
