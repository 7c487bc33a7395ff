// Where the records live, from the text a technician gives: a path or a PostgreSQL URL, and
// never a password.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>

#include "RecordStore.h"
#include "RecordsLocation.h"

namespace tavrel::test {
namespace {

using records::RecordsError;
using records::RecordsLocation;

struct LocationCase {
    const char* text;
    RecordsLocation::Kind kind;
    const char* pathOrHost;
    const char* user;
    int port;
    const char* database;
};

class RecordsLocationTest : public ::testing::TestWithParam<LocationCase> {};

TEST_P(RecordsLocationTest, ReadsWhatTheTextNames) {
    const LocationCase& c = GetParam();
    records::RecordsResult<RecordsLocation> parsed =
        records::parseRecordsLocation(QString::fromUtf8(c.text));
    ASSERT_TRUE(parsed.ok()) << parsed.error().message.toStdString();
    EXPECT_EQ(parsed->kind, c.kind);
    if (c.kind == RecordsLocation::Kind::Sqlite) {
        EXPECT_EQ(parsed->path, QString::fromUtf8(c.pathOrHost));
        return;
    }
    EXPECT_EQ(parsed->host, QString::fromUtf8(c.pathOrHost));
    EXPECT_EQ(parsed->user, QString::fromUtf8(c.user));
    EXPECT_EQ(parsed->port, c.port);
    EXPECT_EQ(parsed->database, QString::fromUtf8(c.database));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RecordsLocationTest,
    ::testing::Values(
        LocationCase{"bench/records.sqlite", RecordsLocation::Kind::Sqlite, "bench/records.sqlite",
                     "", 0, ""},
        LocationCase{"/srv/tavrel records.sqlite", RecordsLocation::Kind::Sqlite,
                     "/srv/tavrel records.sqlite", "", 0, ""},
        LocationCase{"postgresql://bench@db.line:5433/tuning", RecordsLocation::Kind::Postgres,
                     "db.line", "bench", 5433, "tuning"},
        LocationCase{"postgres://bench@db.line/tuning", RecordsLocation::Kind::Postgres, "db.line",
                     "bench", 0, "tuning"},
        LocationCase{"postgresql://db.line/tuning", RecordsLocation::Kind::Postgres, "db.line", "",
                     0, "tuning"},
        LocationCase{"postgresql://bench@[::1]:5432/tuning", RecordsLocation::Kind::Postgres, "::1",
                     "bench", 5432, "tuning"},
        LocationCase{"postgresql://bench@%2Frun%2Fpostgresql/tuning",
                     RecordsLocation::Kind::Postgres, "/run/postgresql", "bench", 0, "tuning"},
        // Paths that hold a ':' or "//" but do not begin as a URL does stay files.
        LocationCase{"records-2026-05-01T10:00.sqlite", RecordsLocation::Kind::Sqlite,
                     "records-2026-05-01T10:00.sqlite", "", 0, ""},
        LocationCase{"line3:records.sqlite", RecordsLocation::Kind::Sqlite, "line3:records.sqlite",
                     "", 0, ""},
        LocationCase{"C:/tavrel/records.sqlite", RecordsLocation::Kind::Sqlite,
                     "C:/tavrel/records.sqlite", "", 0, ""},
        LocationCase{"./postgresql:/mei@db-host/tavrel", RecordsLocation::Kind::Sqlite,
                     "./postgresql:/mei@db-host/tavrel", "", 0, ""},
        LocationCase{"/srv/tavrel//records.sqlite", RecordsLocation::Kind::Sqlite,
                     "/srv/tavrel//records.sqlite", "", 0, ""}));

TEST(RecordsLocationErrors, RefusesWhatNamesNoUsableDatabase) {
    const char* const refused[] = {
        "",
        "postgresql://bench@db.line:5432/",
        "postgresql://bench@db.line",
        "postgresql://bench@:5432/tuning",
        "postgresql://bench@db.line:70000/tuning",
        "postgresql://bench@db.line/tuning?sslmode=disable",
        "mysql://bench@db.line/tuning",
        "postgresql://%1B%5B2J@db.line/tuning",
        "postgresql://bench@db.line/tun%E2%80%AEing",
    };
    for (const char* text : refused) {
        records::RecordsResult<RecordsLocation> parsed =
            records::parseRecordsLocation(QString::fromUtf8(text));
        ASSERT_FALSE(parsed.ok()) << text;
        EXPECT_EQ(parsed.error().kind, RecordsError::Kind::BadLocation) << text;
        EXPECT_FALSE(parsed.error().message.isEmpty()) << text;
    }
}

// A password in any form is refused before anything else is looked at, and the message
// repeats neither it nor the user part as given.
TEST(RecordsLocationErrors, APasswordInAnyFormIsRefusedAndNotRepeated) {
    const struct {
        const char* text;
        const char* secret;
    } cases[] = {
        {"postgresql://bench:s3cret@db.line/tuning", "s3cret"},
        {"postgresql://u:SECRET@host/db?sslmode=require", "SECRET"},
        {"postgresql://u:SECRET@host/db/extra", "SECRET"},
        {"postgresql://u:SECRET@host", "SECRET"},
        {"postgres://u:SECRET@host:5432/db", "SECRET"},
        {"postgresql://u@host/db?password=SECRET", "SECRET"},
        {"postgresql://host/db?sslmode=require&PassWord=SECRET", "SECRET"},
        {"postgresql://host/db?sslpassword=SECRET", "SECRET"},
        {"postgresql://u%3Asecret@host/db", "secret"},
        {"postgresql://u%3Asecret%40host/db", "secret"},
        {"postgresql://u:SE/CRET@host/db", "SE/CRET"},
        {"postgresql://u:Zq@Xw@host/db", "Zq"},
        {"postgresql://u:@host/db", "u:"},
        {"mysql://u:SECRET@h/db", "SECRET"},
        {"postgresql:/u:SECRET@host/db", "SECRET"},
        {"postgresql//u:SECRET@host/db", "SECRET"},
        {"postgresql:u:SECRET@host/db", "SECRET"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        records::RecordsResult<RecordsLocation> parsed =
            records::parseRecordsLocation(QString::fromUtf8(c.text));
        ASSERT_FALSE(parsed.ok());
        const QString& message = parsed.error().message;
        EXPECT_EQ(parsed.error().kind, RecordsError::Kind::BadLocation);
        EXPECT_TRUE(message.contains(QStringLiteral("password"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("~/.pgpass"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("PGPASSWORD"))) << message.toStdString();
        EXPECT_FALSE(message.contains(QString::fromUtf8(c.secret), Qt::CaseInsensitive))
            << message.toStdString();
        EXPECT_FALSE(message.contains(QStringLiteral("u%3A"), Qt::CaseInsensitive))
            << message.toStdString();
    }
}

// What begins as a URL does but is no PostgreSQL URL is refused, never taken for a local file
// that would record while the line thinks it records on the server.
TEST(RecordsLocationErrors, AMisspeltUrlIsNeverAFile) {
    const char* const misspelt[] = {
        "postgresql:/mei@db-host/tavrel", "postgresql//mei@db-host/tavrel",
        "postgresql:mei@db-host/tavrel",  "Postgres:/db-host/tavrel",
        "postgresq://mei@db-host/tavrel", "pg://mei@db-host/tavrel",
        "sqlite:records.sqlite",          "file:///srv/records.sqlite",
        "records//line.sqlite",
    };
    for (const char* text : misspelt) {
        records::RecordsResult<RecordsLocation> parsed =
            records::parseRecordsLocation(QString::fromUtf8(text));
        ASSERT_FALSE(parsed.ok()) << text << " is taken for " << parsed->path.toStdString();
        EXPECT_EQ(parsed.error().kind, RecordsError::Kind::BadLocation) << text;
        EXPECT_TRUE(parsed.error().message.contains(QStringLiteral("postgresql://USER@HOST")))
            << parsed.error().message.toStdString();
    }
}

TEST(RecordsLocationErrors, MessagesWriteOutTheControlCharactersOfWhatWasTyped) {
    const QString typed = QStringLiteral("postgresql:/[2J@db-host/tavrel");
    records::RecordsResult<RecordsLocation> parsed = records::parseRecordsLocation(typed);
    ASSERT_FALSE(parsed.ok());
    EXPECT_FALSE(parsed.error().message.contains(QChar(0x1b)));
    EXPECT_TRUE(parsed.error().message.contains(QStringLiteral("\\x1B[2J")))
        << parsed.error().message.toStdString();

    RecordsLocation file;
    file.path = QStringLiteral("/srv/a\nb") + QChar(0x202E) + QStringLiteral(".sqlite");
    EXPECT_EQ(file.describe(), QStringLiteral("/srv/a\\nb\\u202E.sqlite"));
}

// SQLite opens whatever it is given and writes into a device or a FIFO, with a journal
// beside it; the store takes a regular file or none.
TEST(RecordsLocationErrors, ASqliteLocationThatIsNoRegularFileIsRefusedUntouched) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString fifo = folder.filePath(QStringLiteral("records.fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString socketPath = folder.filePath(QStringLiteral("records.socket"));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(socketPath);
    ASSERT_LT(static_cast<std::size_t>(encoded.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, encoded.constData(), static_cast<std::size_t>(encoded.size()));
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    const QString directory = folder.filePath(QStringLiteral("records.sqlite"));
    ASSERT_TRUE(QDir().mkdir(directory));
    const QString link = folder.filePath(QStringLiteral("link.sqlite"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), link));

    const struct {
        QString path;
        const char* kind;
    } cases[] = {
        {directory, "a folder"},  {QStringLiteral("/dev/null"), "a device"},
        {link, "a device"},       {fifo, "a FIFO"},
        {socketPath, "a socket"},
    };
    const QStringList before = QDir(folder.path()).entryList(QDir::AllEntries | QDir::System);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        RecordsLocation location;
        location.path = c.path;
        records::RecordsResult<std::unique_ptr<records::RecordStore>> store =
            records::RecordStore::open(location);
        ASSERT_FALSE(store.ok());
        EXPECT_EQ(store.error().kind, RecordsError::Kind::BadLocation);
        EXPECT_TRUE(store.error().message.contains(QLatin1String(c.kind)))
            << store.error().message.toStdString();
        if (c.path.startsWith(folder.path())) {  // what is beside /dev is not the test's
            EXPECT_FALSE(QFileInfo::exists(c.path + QStringLiteral("-journal")));
            EXPECT_FALSE(QFileInfo::exists(c.path + QStringLiteral("-wal")));
        }
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::System), before);
    EXPECT_TRUE(QFileInfo(directory).isDir());
    EXPECT_TRUE(QDir(directory).isEmpty());
    ::close(socket);

    // A regular file, through a link too, and a path where nothing is yet are taken.
    const QString file = folder.filePath(QStringLiteral("bench.sqlite"));
    const QString fileLink = folder.filePath(QStringLiteral("bench-link.sqlite"));
    for (const QString& path : {file, fileLink}) {
        RecordsLocation location;
        location.path = path;
        EXPECT_FALSE(records::sqliteFileFault(path).failed()) << path.toStdString();
        EXPECT_TRUE(records::RecordStore::open(location).ok()) << path.toStdString();
        if (path == file) {
            ASSERT_TRUE(QFile::link(file, fileLink));
        }
    }
}

TEST(RecordsLocationDefault, LivesInTheUsersDataDirectory) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    const RecordsLocation location = records::defaultRecordsLocation();
    EXPECT_EQ(location.kind, RecordsLocation::Kind::Sqlite);
    EXPECT_EQ(location.path, home.filePath(QStringLiteral("tavrel/records.sqlite")));
    {
        // The first open makes the folder and the database.
        records::RecordsResult<std::unique_ptr<records::RecordStore>> store =
            records::RecordStore::open(location);
        EXPECT_TRUE(store.ok()) << store.error().message.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(location.path));
    if (saved.isNull()) {
        qunsetenv("XDG_DATA_HOME");
    } else {
        qputenv("XDG_DATA_HOME", saved);
    }
}

TEST(RecordsLocationErrors, AServerThatDoesNotAnswerIsUnreachable) {
    // Port 1 on loopback: nobody listens there, so the connection is refused at once.
    records::RecordsResult<std::unique_ptr<records::RecordStore>> store =
        records::RecordStore::open(
            records::parseRecordsLocation(QStringLiteral("postgresql://tavrel@127.0.0.1:1/none"))
                .value());
    ASSERT_FALSE(store.ok());
    EXPECT_EQ(store.error().kind, RecordsError::Kind::Unreachable);
    EXPECT_TRUE(
        store.error().message.startsWith(QStringLiteral("postgresql://tavrel@127.0.0.1:1/none")))
        << store.error().message.toStdString();
}

}  // namespace
}  // namespace tavrel::test
