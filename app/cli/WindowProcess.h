#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace tavrel {
class StopSignals;
}

// The window program as a tuning session runs it: found beside tavrel-cli, started in a
// process group of its own so that the terminal's Ctrl+C reaches only the session, which asks
// the window to close once; its standard output read line by line while it runs.
namespace tavrel::cli {

/**
 * The window program: beside tavrel-cli (installed together, or tavrel-cli in the build
 * tree's app/cli and the window in app/), else the first "tavrel" on PATH; nothing when none
 * can be run.
 */
std::optional<QString> findWindowProgram(const QString& cliDirectory);

/** How the window's process ended, as the system told it. */
struct ProcessEnd {
    /** It returned from main or called exit; else a signal ended it. */
    bool exited = true;
    /** The exit status, or the number of the signal that ended it. */
    int status = 0;
    bool coreDumped = false;
};

class WindowProcess {
public:
    WindowProcess() = default;
    ~WindowProcess();
    WindowProcess(const WindowProcess&) = delete;
    WindowProcess& operator=(const WindowProcess&) = delete;

    /** Starts program with arguments; false with error set when it cannot be started. */
    bool start(const QString& program, const QStringList& arguments, QString& error);

    /**
     * Runs the event loop until the window's process has ended, handing each whole line it
     * writes on its standard output to onLine, without its end. The first Ctrl+C or SIGTERM
     * that stop brings asks the window to close as its close box would (SIGTERM); a second
     * one ends tavrel-cli at once and the window with it. stop may be null.
     */
    ProcessEnd wait(StopSignals* stop, const std::function<void(const QByteArray&)>& onLine);

    /** The session asked the window to close, on a signal of its own. */
    bool askedToClose() const { return askedToClose_; }

private:
    void readAvailable(const std::function<void(const QByteArray&)>& onLine);
    void askToClose();

    pid_t pid_ = -1;
    int output_ = -1;
    QByteArray pending_;
    bool askedToClose_ = false;
    std::optional<ProcessEnd> end_;
};

}  // namespace tavrel::cli
