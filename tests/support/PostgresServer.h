#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace tavrel::test {

/**
 * A real PostgreSQL server of the test's own: Debian's initdb and postgres in a temporary
 * folder, listening on 127.0.0.1 at a free port and on a Unix socket in that folder, with
 * trust for the user "tavrel". The server refuses to run as root, so under root it runs as
 * nobody. It is stopped when the object goes, and by the kernel (parent-death signal) if the
 * test process dies first, so no server outlives its test.
 */
class PostgresServer {
public:
    /** Starts a server; null with the reason in error when it would not start. */
    static std::unique_ptr<PostgresServer> start(QString* error);
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    static constexpr const char* kUser = "tavrel";

    int port() const { return port_; }
    /** The folder of the server's Unix socket. */
    QString socketDirectory() const { return directory_->path(); }
    /** postgresql://tavrel@127.0.0.1:PORT/DATABASE */
    QString url(const QString& database) const;

    /** Creates an empty database; false with the reason in error. */
    bool createDatabase(const QString& name, QString* error) const;

    /** Stops the server now (fast shutdown); true when it ended. */
    bool stop();

private:
    PostgresServer() = default;
    bool startOnce(QString* error);
    /** The program under the identity the server runs as, ended with the parent when asked. */
    QStringList asServerUser(const QString& program, bool endWithParent) const;

    std::unique_ptr<QTemporaryDir> directory_;
    QString binDirectory_;
    QString log_;
    int port_ = 0;
    bool asNobody_ = false;
    unsigned serverUid_ = 0;
    unsigned serverGid_ = 0;
    std::unique_ptr<QProcess> postgres_;
};

}  // namespace tavrel::test
