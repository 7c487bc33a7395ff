/*
 * Gives each records test a database of its own and two ways into it. SetUp() makes a URL, for a
 * file in the test's temporary folder or for a new database on a shared PostgreSQL server, and
 * parses it into the location that openStore() and RawConnection are given. The server is started
 * by the first test that needs it and stopped by a global test environment after the last. A raw
 * connection keeps only its name and asks Qt for the handle on each call.
 */
#include "RecordsBackend.h"

#include <unistd.h>

#include <QSqlError>
#include <atomic>

#include "PostgresServer.h"

namespace tavrel::test {

namespace {

std::unique_ptr<PostgresServer>& server() {
    static std::unique_ptr<PostgresServer> instance;
    return instance;
}

/** Stops the tests' server once every test has run. */
class PostgresEnvironment : public ::testing::Environment {
public:
    void TearDown() override { server().reset(); }
};

// Registered while statics are set up, before the tests run. GoogleTest takes ownership of the
// environment, so nothing here deletes it.
[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new PostgresEnvironment);

// If the start yields nothing, the holder stays null and the next PostgreSQL test tries again.
PostgresServer* startedServer(QString* error) {
    if (!server()) {
        server() = PostgresServer::start(error);
    }
    return server().get();
}

}  // namespace

std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

RawConnection::RawConnection(const records::RecordsLocation& location) {
    // Qt replaces a connection when another is added under the same name, so each one gets its own
    // number.
    static std::atomic<int> counter{0};
    name_ = QStringLiteral("test-raw-%1").arg(counter++);
    QSqlDatabase database;
    if (location.kind == records::RecordsLocation::Kind::Sqlite) {
        database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        database.setDatabaseName(location.path);
    } else {
        database = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
        database.setHostName(location.host);
        database.setPort(location.port);
        database.setUserName(location.user);
        database.setDatabaseName(location.database);
    }
    EXPECT_TRUE(database.open()) << database.lastError().text().toStdString();
}

RawConnection::~RawConnection() {
    // The handle is a temporary that ends with this statement. Qt wants no handle or query left
    // when the name is removed, so a query made from database() must not outlive this object.
    database().close();
    QSqlDatabase::removeDatabase(name_);
}

// The false keeps Qt from opening the connection by itself when it is closed.
QSqlDatabase RawConnection::database() const { return QSqlDatabase::database(name_, false); }

void RawConnection::exec(const QStringList& statements) {
    for (const QString& statement : statements) {
        QSqlQuery query(database());
        EXPECT_TRUE(query.exec(statement))
            << statement.toStdString() << ": " << query.lastError().text().toStdString();
    }
}

void RawConnection::exec(const QString& statement, const QList<QVariant>& values) {
    QSqlQuery query(database());
    ASSERT_TRUE(query.prepare(statement)) << query.lastError().text().toStdString();
    for (const QVariant& value : values) {
        query.addBindValue(value);
    }
    EXPECT_TRUE(query.exec()) << statement.toStdString() << ": "
                              << query.lastError().text().toStdString();
}

QVariant RawConnection::value(const QString& statement) {
    QSqlQuery query(database());
    EXPECT_TRUE(query.exec(statement)) << query.lastError().text().toStdString();
    // Gives the first column of the first row, or an invalid variant when there is no row.
    return query.next() ? query.value(0) : QVariant();
}

void RecordsBackendTest::SetUp() {
    ASSERT_TRUE(folder_.isValid());
    if (GetParam() == Backend::Sqlite) {
        url_ = folder_.filePath(QStringLiteral("bench/records.sqlite"));
    } else {
        QString error;
        PostgresServer* postgres = startedServer(&error);
        ASSERT_NE(postgres, nullptr) << error.toStdString();
        static std::atomic<int> counter{0};
        // The process id keeps test processes apart that run at once, the counter the tests within
        // one.
        const QString name = QStringLiteral("records_%1_%2").arg(::getpid()).arg(counter++);
        ASSERT_TRUE(postgres->createDatabase(name, &error)) << error.toStdString();
        url_ = postgres->url(name);
    }
    records::RecordsResult<records::RecordsLocation> location =
        records::parseRecordsLocation(url_);
    ASSERT_TRUE(location.ok()) << location.error().message.toStdString();
    location_ = location.value();
}

std::unique_ptr<records::RecordStore> RecordsBackendTest::openStore() {
    records::RecordsResult<std::unique_ptr<records::RecordStore>> store =
        records::RecordStore::open(location_);
    EXPECT_TRUE(store.ok()) << store.error().message.toStdString();
    return store.ok() ? std::move(store.value()) : nullptr;
}

}  // namespace tavrel::test
