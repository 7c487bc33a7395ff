// Where the records live, from the text a technician gives: a path or a PostgreSQL URL, and
// never a password.

#include <gtest/gtest.h>

#include <QTemporaryDir>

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
        LocationCase{"postgres://bench@db.line/tuning", RecordsLocation::Kind::Postgres,
                     "db.line", "bench", 0, "tuning"},
        LocationCase{"postgresql://db.line/tuning", RecordsLocation::Kind::Postgres, "db.line",
                     "", 0, "tuning"},
        LocationCase{"postgresql://bench@[::1]:5432/tuning", RecordsLocation::Kind::Postgres,
                     "::1", "bench", 5432, "tuning"},
        LocationCase{"postgresql://bench@%2Frun%2Fpostgresql/tuning",
                     RecordsLocation::Kind::Postgres, "/run/postgresql", "bench", 0, "tuning"}));

TEST(RecordsLocationErrors, RefusesWhatNamesNoUsableDatabase) {
    const char* const refused[] = {
        "",
        "postgresql://bench@db.line:5432/",
        "postgresql://bench@db.line",
        "postgresql://bench@:5432/tuning",
        "postgresql://bench@db.line:70000/tuning",
        "postgresql://bench@db.line/tuning?sslmode=disable",
        "mysql://bench@db.line/tuning",
    };
    for (const char* text : refused) {
        records::RecordsResult<RecordsLocation> parsed =
            records::parseRecordsLocation(QString::fromUtf8(text));
        ASSERT_FALSE(parsed.ok()) << text;
        EXPECT_EQ(parsed.error().kind, RecordsError::Kind::BadLocation) << text;
        EXPECT_FALSE(parsed.error().message.isEmpty()) << text;
    }
}

TEST(RecordsLocationErrors, APasswordIsRefusedAndNotRepeated) {
    records::RecordsResult<RecordsLocation> parsed =
        records::parseRecordsLocation(QStringLiteral("postgresql://bench:s3cret@db.line/tuning"));
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error().kind, RecordsError::Kind::BadLocation);
    EXPECT_TRUE(parsed.error().message.contains(QStringLiteral(".pgpass")));
    EXPECT_FALSE(parsed.error().message.contains(QStringLiteral("s3cret")));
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
    EXPECT_TRUE(store.error().message.startsWith(QStringLiteral("postgresql://tavrel@127.0.0.1:1/none")))
        << store.error().message.toStdString();
}

}  // namespace
}  // namespace tavrel::test
