#include "RecordsLocation.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <optional>

#include "OutsideText.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace tavrel::records {

namespace {

const QString kUsage = QStringLiteral("postgresql://USER@HOST[:PORT]/DB");

RecordsError badLocation(const QString& message) {
    return {RecordsError::Kind::BadLocation, message};
}

// A word of two letters or more, then "://", ":/" or "//": a URL, or one typed wrong. A word
// of letters alone before a ':' counts too ("postgresql:mei@db-host/tavrel"). A single letter
// is a drive ("C:/records.sqlite"); digits or '-' in the word make a file name with a time in
// it ("records-2024-05-01T10:00.sqlite").
struct UrlShape {
    QString scheme;     // the word, as typed
    QString separator;  // "://", ":/", "//" or ":"
    QString rest;       // what follows the separator
};

std::optional<UrlShape> urlShape(const QString& text) {
    static const QRegularExpression slashed(
        QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]+)(://|:/|//)(.*)$"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression colon(QStringLiteral("^([A-Za-z]{2,})(:)(.*)$"),
                                          QRegularExpression::DotMatchesEverythingOption);
    for (const QRegularExpression* shape : {&slashed, &colon}) {
        const QRegularExpressionMatch match = shape->match(text);
        if (match.hasMatch()) {
            return UrlShape{match.captured(1), match.captured(2), match.captured(3)};
        }
    }
    return std::nullopt;
}

QString percentDecoded(const QString& text) { return QUrl::fromPercentEncoding(text.toUtf8()); }

// Whether the part of a URL after its scheme carries a password, as typed or percent-encoded:
// a ':' in the user part before the '@' (a password may hold '/' or '@' itself, so the user
// part runs to the first '@' wherever it is), or a query option that names one.
bool carriesPassword(const QString& rest) {
    QString stripped = rest;
    while (stripped.startsWith(QLatin1Char('/')) || stripped.startsWith(QLatin1Char(':'))) {
        stripped.remove(0, 1);
    }
    for (const QString& form : {stripped, percentDecoded(stripped)}) {
        const qsizetype at = form.indexOf(QLatin1Char('@'));
        if (at >= 0 && form.left(at).contains(QLatin1Char(':'))) {
            return true;
        }
        const qsizetype question = form.indexOf(QLatin1Char('?'));
        if (question < 0) {
            continue;
        }
        for (const QString& option : form.mid(question + 1).split(QLatin1Char('&'))) {
            const QString key = option.section(QLatin1Char('='), 0, 0).trimmed().toLower();
            if (key.contains(QLatin1String("pass")) || key.contains(QLatin1String("pwd"))) {
                return true;
            }
        }
    }
    return false;
}

// A URL as messages show it: without its options, which may hold what belongs to nobody's
// terminal, and with its control characters written out.
QString shownUrl(const QString& text) {
    const qsizetype options = text.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    return escapedText(options < 0 ? text : text.left(options) + QStringLiteral("?…"));
}

RecordsResult<RecordsLocation> parsePostgres(const QString& text, const QString& rest) {
    const QString shown = shownUrl(text);
    if (rest.contains(QLatin1Char('?')) || rest.contains(QLatin1Char('#'))) {
        return badLocation(
            QStringLiteral("%1: options do not belong in the records URL (%2)").arg(shown, kUsage));
    }
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (slash < 0 || slash == rest.size() - 1) {
        return badLocation(QStringLiteral("%1: no database named (%2)").arg(shown, kUsage));
    }
    QString authority = rest.left(slash);
    RecordsLocation location;
    location.kind = RecordsLocation::Kind::Postgres;
    location.database = percentDecoded(rest.mid(slash + 1));
    if (location.database.contains(QLatin1Char('/'))) {
        return badLocation(QStringLiteral("%1: no database named (%2)").arg(shown, kUsage));
    }

    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        location.user = percentDecoded(authority.left(at));
        authority = authority.mid(at + 1);
    }

    // A port follows the last colon, unless the host is a bracketed IPv6 address.
    static const QRegularExpression withPort(QStringLiteral("^(.*):([0-9]+)$"));
    const QRegularExpressionMatch match = withPort.match(authority);
    if (match.hasMatch() && !match.captured(1).endsWith(QLatin1Char(':'))) {
        bool number = false;
        const int port = match.captured(2).toInt(&number);
        if (!number || port < 1 || port > 65535) {
            return badLocation(QStringLiteral("%1: port %2 is not between 1 and 65535")
                                   .arg(shown, match.captured(2)));
        }
        location.port = port;
        authority = match.captured(1);
    }
    if (authority.startsWith(QLatin1Char('[')) && authority.endsWith(QLatin1Char(']'))) {
        authority = authority.mid(1, authority.size() - 2);
    }
    location.host = percentDecoded(authority);
    if (location.host.isEmpty()) {
        return badLocation(QStringLiteral("%1: no server named (%2)").arg(shown, kUsage));
    }
    for (const QString& part : {location.user, location.host, location.database}) {
        if (std::any_of(part.begin(), part.end(),
                        [](QChar c) { return isControlCharacter(c.unicode()); })) {
            return badLocation(
                QStringLiteral("%1: the records URL holds a control character").arg(shown));
        }
    }
    return location;
}

// What a path that is there but is no regular file is, for the message; nothing for a regular
// file (through its links) or a path where nothing is yet.
std::optional<QString> notAFile(const QString& path) {
#ifdef Q_OS_UNIX
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        return std::nullopt;  // absent, or a dangling link: SQLite makes the file or says why
    }
    if (S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    if (S_ISDIR(status.st_mode)) {
        return QStringLiteral("a folder");
    }
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) {
        return QStringLiteral("a device");
    }
    if (S_ISFIFO(status.st_mode)) {
        return QStringLiteral("a FIFO");
    }
    if (S_ISSOCK(status.st_mode)) {
        return QStringLiteral("a socket");
    }
    return QStringLiteral("not a regular file");
#else
    const QFileInfo file(path);
    if (!file.exists() || file.isFile()) {
        return std::nullopt;
    }
    return file.isDir() ? QStringLiteral("a folder") : QStringLiteral("not a regular file");
#endif
}

}  // namespace

QString RecordsLocation::describe() const {
    if (kind == Kind::Sqlite) {
        return escapedText(path);
    }
    QString text = QStringLiteral("postgresql://");
    if (!user.isEmpty()) {
        text += user + QLatin1Char('@');
    }
    text += host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host;
    if (port != 0) {
        text += QStringLiteral(":%1").arg(port);
    }
    return escapedText(text + QLatin1Char('/') + database);
}

RecordsResult<RecordsLocation> parseRecordsLocation(const QString& text) {
    if (text.isEmpty()) {
        return badLocation(QStringLiteral("no records database named"));
    }
    const std::optional<UrlShape> url = urlShape(text);
    if (!url) {
        RecordsLocation location;
        location.path = text;
        return location;
    }
    // Before anything that could show the URL: nothing of it is repeated.
    if (carriesPassword(url->rest)) {
        return badLocation(
            QStringLiteral("the records URL carries a password; tavrel-cli takes none, so that "
                           "no message, record or trace can show it. Name the records as %1 "
                           "and give the password to PostgreSQL in ~/.pgpass, in the file "
                           "$PGPASSFILE names, or in $PGPASSWORD")
                .arg(kUsage));
    }
    const QString name = url->scheme.toLower();
    const bool postgres = name == QLatin1String("postgresql") || name == QLatin1String("postgres");
    if (postgres && url->separator == QLatin1String("://")) {
        return parsePostgres(text, url->rest);
    }
    const QString shown = shownUrl(text);
    if (postgres) {
        return badLocation(QStringLiteral("%1: a PostgreSQL URL begins %2:// (%3)")
                               .arg(shown, escapedText(url->scheme), kUsage));
    }
    return badLocation(
        QStringLiteral("%1: records live in a SQLite file (a path) or in PostgreSQL (%2), not "
                       "in %3; a SQLite file whose name begins so is named ./%1")
            .arg(shown, kUsage, escapedText(url->scheme)));
}

RecordsError sqliteFileFault(const QString& path) {
    const std::optional<QString> kind = notAFile(path);
    if (!kind) {
        return {};
    }
    return badLocation(QStringLiteral("%1 is %2; the records are kept in a SQLite file, a "
                                      "regular file or none yet")
                           .arg(escapedText(path), *kind));
}

RecordsLocation defaultRecordsLocation() {
    RecordsLocation location;
    // Only names the file; RecordStore::open() makes the folder when it is missing.
    location.path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                    QStringLiteral("/tavrel/records.sqlite");
    return location;
}

}  // namespace tavrel::records
