#pragma once

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "RecordStore.h"
#include "RecordsLocation.h"

namespace tavrel::test {

enum class Backend { Sqlite, Postgres };

std::string backendName(const ::testing::TestParamInfo<Backend>& info);

/** A Qt SQL connection of the test's own, beside the store's, to build or tamper by hand. */
class RawConnection {
public:
    explicit RawConnection(const records::RecordsLocation& location);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    QSqlDatabase database() const;
    /** Runs statements; fails the test with the database's words on the first that fails. */
    void exec(const QStringList& statements);
    void exec(const QString& statement, const QList<QVariant>& values);
    QVariant value(const QString& statement);

private:
    QString name_;
};

/**
 * Every test of this fixture runs on a fresh database of its backend: a SQLite file in a
 * temporary folder, or a new database on the PostgreSQL server that the tests start once.
 */
class RecordsBackendTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override;

    std::unique_ptr<records::RecordStore> openStore();

    QTemporaryDir folder_;
    QString url_;
    records::RecordsLocation location_;
};

}  // namespace tavrel::test
