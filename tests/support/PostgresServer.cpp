/*
 * Sets up a throwaway PostgreSQL cluster in a temporary folder and keeps one postgres child
 * process running for the object's lifetime. start() settles the folder, the user identity and
 * initdb once, then lets startOnce() try up to three times, each with a newly picked port.
 * Short-lived programs go through run(), which waits for their end; the server itself stays in
 * postgres_ until stop(). url() and createDatabase() use the port of the last try, so they make
 * sense only after a successful start.
 */
#include "PostgresServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QVersionNumber>

namespace tavrel::test {

namespace {

/** The newest installed server's programs: /usr/lib/postgresql/VERSION/bin. */
QString findBinDirectory() {
    // Versions compare number by number, so 10 beats 9.6, which a text comparison would get wrong.
    // A folder without bin/postgres is passed over, and the result is empty when none qualifies.
    QDir root(QStringLiteral("/usr/lib/postgresql"));
    QString best;
    QVersionNumber bestVersion;
    for (const QString& entry : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QVersionNumber version = QVersionNumber::fromString(entry);
        if (QFile::exists(root.filePath(entry + QStringLiteral("/bin/postgres"))) &&
            version > bestVersion) {
            best = root.filePath(entry + QStringLiteral("/bin"));
            bestVersion = version;
        }
    }
    return best;
}

/** A TCP port on loopback that nobody listens on now. */
int freePort() {
    // Binding to port 0 lets the kernel choose, and getsockname() reads the choice back. Closing
    // the socket frees the port again, so the number is a suggestion and not a reservation; 0
    // means failure.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return 0;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

/** Runs a program to its end; false with what it said when it failed. */
bool run(const QStringList& command, const QString& workingDirectory, QString* error,
         int timeoutMs = 60000) {
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    // Both output channels are merged, so the error text keeps messages in the order the program
    // wrote them.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(command.first(), command.mid(1));
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        // Still running here means the timeout passed: the program is killed and reaped before its
        // output goes into the message.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
        *error = QStringLiteral("%1 failed: %2")
                     .arg(command.join(QLatin1Char(' ')),
                          QString::fromLocal8Bit(process.readAll()).trimmed());
        return false;
    }
    return true;
}

// The last 2000 bytes of a log for an error message, or empty when it cannot be opened. The cut is
// by bytes, so the text may begin in the middle of a line.
QString tail(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray all = file.readAll();
    return QString::fromLocal8Bit(all.right(2000)).trimmed();
}

}  // namespace

// Each early return drops the half-built object: its destructor finds no process to stop, and the
// temporary folder goes with it. After a failed try followed by a good one, error still holds the
// old reason, so callers must judge by the pointer.
std::unique_ptr<PostgresServer> PostgresServer::start(QString* error) {
    std::unique_ptr<PostgresServer> server(new PostgresServer);
    server->binDirectory_ = findBinDirectory();
    if (server->binDirectory_.isEmpty()) {
        *error = QStringLiteral("no PostgreSQL server in /usr/lib/postgresql: "
                                "scripts/install-deps.sh installs Debian's postgresql");
        return nullptr;
    }
    if (::geteuid() == 0) {
        // Root's temporary folder may be one nobody cannot enter; /tmp always can.
        server->directory_ =
            std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/tavrel-pg-XXXXXX"));
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr) {
            *error = QStringLiteral("running as root, and there is no user nobody to run "
                                    "the PostgreSQL server as");
            return nullptr;
        }
        server->asNobody_ = true;
        server->serverUid_ = nobody->pw_uid;
        server->serverGid_ = nobody->pw_gid;
    } else {
        server->directory_ = std::make_unique<QTemporaryDir>();
    }
    if (!server->directory_->isValid()) {
        *error = QStringLiteral("cannot make a temporary folder for the PostgreSQL server");
        return nullptr;
    }
    const QString folder = server->directory_->path();
    // QTemporaryDir gives access to its owner alone, here root, so initdb running as nobody could
    // not write there before the folder changes hands.
    if (server->asNobody_ &&
        ::chown(QFile::encodeName(folder).constData(), server->serverUid_, server->serverGid_) !=
            0) {
        *error = QStringLiteral("cannot give %1 to nobody").arg(folder);
        return nullptr;
    }
    // No parent-death signal is needed here, because run() waits for initdb to end.
    QStringList initdb = server->asServerUser(server->binDirectory_ + QStringLiteral("/initdb"),
                                              false);
    // The C locale makes sorting independent of the machine's settings, and skipping the sync to
    // disk saves time on data that is thrown away.
    initdb << QStringLiteral("--pgdata=") + folder + QStringLiteral("/data")
           << QStringLiteral("--auth=trust") << QStringLiteral("--username=") + kUser
           << QStringLiteral("--encoding=UTF8") << QStringLiteral("--locale=C")
           << QStringLiteral("--no-sync");
    if (!run(initdb, folder, error)) {
        return nullptr;
    }
    // Another program may take the free port between our look and the server's bind.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (server->startOnce(error)) {
            return server;
        }
    }
    return nullptr;
}

// setpriv replaces itself with the program, so the process id QProcess knows is the server's own
// and stop() can signal it directly. The "--" ends setpriv's options; whatever a caller appends
// afterwards goes to the program.
QStringList PostgresServer::asServerUser(const QString& program, bool endWithParent) const {
    QStringList command{QStringLiteral("setpriv")};
    if (asNobody_) {
        command << QStringLiteral("--reuid=%1").arg(serverUid_)
                << QStringLiteral("--regid=%1").arg(serverGid_) << QStringLiteral("--clear-groups");
    }
    // Linux ties this signal to the thread that created the child, so start() belongs on a thread
    // that lives as long as the server is needed.
    if (endWithParent) {
        // SIGQUIT is the server's immediate shutdown: it takes its backends with it.
        command << QStringLiteral("--pdeathsig") << QStringLiteral("SIGQUIT");
    }
    command << QStringLiteral("--") << program;
    return command;
}

bool PostgresServer::startOnce(QString* error) {
    port_ = freePort();
    if (port_ == 0) {
        *error = QStringLiteral("no free TCP port on loopback");
        return false;
    }
    const QString folder = directory_->path();
    // The port is part of the name, so tries on different ports keep separate logs.
    log_ = folder + QStringLiteral("/server-%1.log").arg(port_);
    QStringList command = asServerUser(binDirectory_ + QStringLiteral("/postgres"), true);
    command << QStringLiteral("-D") << folder + QStringLiteral("/data") << QStringLiteral("-k")
            << folder << QStringLiteral("-h") << QStringLiteral("127.0.0.1")
            << QStringLiteral("-p") << QString::number(port_);
    postgres_ = std::make_unique<QProcess>();
    postgres_->setWorkingDirectory(folder);
    postgres_->setStandardOutputFile(log_);
    // Opening the file for standard output empties it; standard error has to append, or the two
    // streams would overwrite each other.
    postgres_->setStandardErrorFile(log_, QIODevice::Append);
    postgres_->start(command.first(), command.mid(1));
    if (!postgres_->waitForStarted(10000)) {
        *error = QStringLiteral("cannot start %1").arg(command.join(QLatin1Char(' ')));
        postgres_.reset();
        return false;
    }
    const QDeadlineTimer deadline(60000);
    QString notReady;
    while (!deadline.hasExpired()) {
        if (postgres_->state() == QProcess::NotRunning) {
            *error = QStringLiteral("the PostgreSQL server ended at start: %1").arg(tail(log_));
            postgres_.reset();
            return false;
        }
        // pg_isready exits with 0 once the server accepts connections. Failures are expected until
        // then, so their text goes to notReady and is not reported.
        if (run({binDirectory_ + QStringLiteral("/pg_isready"), QStringLiteral("-q"),
                 QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                 QString::number(port_)},
                folder, &notReady)) {
            return true;
        }
        QThread::msleep(50);
    }
    *error = QStringLiteral("the PostgreSQL server did not get ready: %1").arg(tail(log_));
    // The server must be gone before the next try, which uses the same data folder. The log was
    // read into error just above.
    stop();
    return false;
}

PostgresServer::~PostgresServer() { stop(); }

// Can be called repeatedly: with no process left it returns true at once. Otherwise each of the
// three signals gets up to 20 seconds, so a stuck server can hold the caller for a minute.
bool PostgresServer::stop() {
    if (!postgres_) {
        return true;
    }
    // Read before any waiting, because QProcess forgets the id once the process has finished.
    const auto pid = static_cast<pid_t>(postgres_->processId());
    bool ended = postgres_->state() == QProcess::NotRunning;
    // Fast shutdown, then immediate, then the end: the server must not outlive the test.
    for (int signal : {SIGINT, SIGQUIT, SIGKILL}) {
        if (ended) {
            break;
        }
        ::kill(pid, signal);
        ended = postgres_->waitForFinished(20000);
    }
    postgres_.reset();
    return ended;
}

// No password is needed under trust. The database name is inserted as it stands, so it must need
// no escaping in a URL.
QString PostgresServer::url(const QString& database) const {
    return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3")
        .arg(QLatin1String(kUser))
        .arg(port_)
        .arg(database);
}

// createdb connects over TCP as kUser, so it can run under the test's own identity, without
// setpriv.
bool PostgresServer::createDatabase(const QString& name, QString* error) const {
    return run({binDirectory_ + QStringLiteral("/createdb"), QStringLiteral("-h"),
                QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port_),
                QStringLiteral("-U"), QLatin1String(kUser), name},
               directory_->path(), error);
}

}  // namespace tavrel::test
