#pragma once

#include <signal.h>
#include <unistd.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

namespace tavrel::test {

/**
 * Another program reading the radio's port while a transfer runs, in a process group of its
 * own that ends with it: one that keeps the device open and reads (as a terminal program
 * does), one that opens, reads and closes it again and again, and a shell loop of cat, whose
 * every cat lives a moment only.
 */
class PortReader {
public:
    enum class Kind { Holder, Reopener, CatLoop };

    PortReader(Kind kind, const QString& device) : kind_(kind) {
        process_.setChildProcessModifier([] { ::setpgid(0, 0); });
        process_.setStandardErrorFile(QProcess::nullDevice());
        switch (kind) {
            case Kind::Holder:
            case Kind::Reopener:
                process_.start(
                    QStringLiteral(TAVREL_PORT_READER),
                    {kind == Kind::Holder ? QStringLiteral("hold") : QStringLiteral("reopen"),
                     device});
                break;
            case Kind::CatLoop:
                process_.setStandardOutputFile(QProcess::nullDevice());
                process_.start(QStringLiteral("/bin/sh"),
                               {QStringLiteral("-c"),
                                QStringLiteral("while :; do cat '%1'; done").arg(device)});
                break;
        }
        if (!process_.waitForStarted(5000)) {
            return;
        }
        if (kind == Kind::CatLoop) {
            // Its cats come and go: on a line set up for a transfer each finds nothing to wait
            // for and ends at once. Running is all there is to tell.
            started_ = process_.state() == QProcess::Running;
        } else {
            started_ = process_.waitForReadyRead(5000) && process_.readLine().trimmed() == "ready";
        }
    }
    ~PortReader() {
        if (process_.processId() > 0) {
            ::kill(-static_cast<pid_t>(process_.processId()), SIGKILL);
        }
        process_.waitForFinished(5000);
    }
    PortReader(const PortReader&) = delete;
    PortReader& operator=(const PortReader&) = delete;

    bool started() const { return started_; }
    /** The command name of the process that opens the port. */
    QString name() const {
        return kind_ == Kind::CatLoop ? QStringLiteral("cat") : QStringLiteral("tavrel-reader");
    }

private:
    Kind kind_;
    QProcess process_;
    bool started_ = false;
};

inline const char* kindName(PortReader::Kind kind) {
    switch (kind) {
        case PortReader::Kind::Holder:
            return "Holder";
        case PortReader::Kind::Reopener:
            return "Reopener";
        case PortReader::Kind::CatLoop:
            return "CatLoop";
    }
    return "";
}

}  // namespace tavrel::test
