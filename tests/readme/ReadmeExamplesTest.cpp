// The README's console examples, run as a new reader runs them: top to bottom, in one bash shell
// (so what a block exports, makes or records is there for the blocks after it, and nothing
// else is), in a fresh folder that stands for the repository's root, against the virtual radio
// the README itself starts. Each command's output, standard output and standard error together
// as a terminal shows them, must be the lines the README shows after it, but for the words
// asReadmeWrites() and comparable() put on what differs from one run to the next. A block
// marked "<!-- not run: why -->" is passed over.
//
// The folder: work/ (the working folder: build/release is a link to this build tree, docs/ a
// copy of the repository's docs), home/ (HOME, with XDG_DATA_HOME its .local/share), tmp/
// (TMPDIR) and runtime/ (XDG_RUNTIME_DIR). PATH is /usr/bin:/bin: the README has to say how
// tavrel-cli gets onto it.
//
// Progress lines are compared where the README shows them (its bars, as the log lines a command
// prints when its standard error is no terminal), and left out where it shows none. A command
// run in the background is compared once it printed as many lines as the README shows; what it
// prints after that is compared as printed by the next command that ends, as a terminal shows
// it among that command's output. A "tavrel-cli session" runs its window on the test's own
// Xvfb with openbox, and SessionHands does there what the README says the technician does.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "BenchIdentity.h"
#include "ConsoleBlocks.h"
#include "SessionHands.h"

namespace tavrel::test::readme {
namespace {

// Generous: a loaded machine is slow, and a session waits for a window.
constexpr int kCommandMs = 120000;
// A command in the background has this long to print the lines the README shows.
constexpr int kBackgroundMs = 15000;
constexpr int kPollMs = 20;

QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QStringList linesOf(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

bool copyTree(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(source, target)) {
            return false;
        }
    }
    return true;
}

/** What a command printed, and whether it ended (a background one: printed what was shown). */
struct Printed {
    bool ended = false;
    QStringList lines;
};

/** The one bash shell a reader would type into, and the files each command's output goes to. */
class ReaderShell {
public:
    bool start(const QString& folder) {
        folder_ = folder;
        out_ = folder + QStringLiteral("/run");
        const QString work = folder + QStringLiteral("/work");
        const QString home = folder + QStringLiteral("/home");
        if (!QDir().mkpath(out_) || !QDir().mkpath(work + QStringLiteral("/build")) ||
            !QDir().mkpath(home) || !QDir().mkpath(folder + QStringLiteral("/tmp")) ||
            !QFile::link(QStringLiteral(TAVREL_BUILD_DIR),
                         work + QStringLiteral("/build/release")) ||
            !copyTree(QStringLiteral(TAVREL_SOURCE_DIR "/docs"), work + QStringLiteral("/docs"))) {
            return false;
        }
        QProcessEnvironment environment;
        // The X display is the test's own Xvfb; the sanitizers' settings reach the programs.
        for (const char* kept : {"DISPLAY", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
            if (const QString value = qEnvironmentVariable(kept); !value.isEmpty()) {
                environment.insert(QString::fromLatin1(kept), value);
            }
        }
        // The system's commands only, whatever the developer's PATH holds: a build's tavrel-cli
        // is there only as the README puts it there.
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        // The README's arrows and names are UTF-8; the messages of cp and bash in English.
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        environment.insert(QStringLiteral("TMPDIR"), folder + QStringLiteral("/tmp"));
        // A desktop session's runtime folder, which the window's Qt asks for.
        const QString runtime = folder + QStringLiteral("/runtime");
        if (!QDir().mkpath(runtime) ||
            !QFile::setPermissions(runtime,
                                   QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
            return false;
        }
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("USER"), records::loginName());
        shell_.setProcessEnvironment(environment);
        shell_.setWorkingDirectory(work);
        shell_.setProcessChannelMode(QProcess::MergedChannels);
        // A process group of its own, so that whatever the README started ends with the test.
        shell_.setChildProcessModifier([] { ::setsid(); });
        shell_.start(QStringLiteral("bash"),
                     {QStringLiteral("--norc"), QStringLiteral("--noprofile")});
        return shell_.waitForStarted() && send(QStringLiteral("__readme_status=0\n"));
    }

    ~ReaderShell() {
        if (shell_.state() == QProcess::NotRunning) {
            return;
        }
        // What the README left running ends with the shell: a radio in the background, or a
        // command that did not end (tavrel-cli ends a session's window when it is stopped).
        const pid_t group = static_cast<pid_t>(shell_.processId());
        ::kill(-group, SIGTERM);
        shell_.closeWriteChannel();
        if (!shell_.waitForFinished(10000)) {
            ::kill(-group, SIGKILL);
            shell_.waitForFinished();
        }
    }

    /**
     * Runs command as typed after the prompt, standard input from /dev/null (the shell reads its
     * own commands from its standard input), $? kept from one command to the next. hands is
     * called while it runs, with what it printed so far.
     */
    Printed run(const ConsoleCommand& command,
                const std::function<void(const QString&)>& hands = {}) {
        ++count_;
        const QString output = QStringLiteral("%1/%2.out").arg(out_).arg(count_);
        const QString status = QStringLiteral("%1/%2.status").arg(out_).arg(count_);
        // The newline before "}" ends a "# comment" that the command may close with.
        send(QStringLiteral("(exit $__readme_status)\n{ %1\n} >'%2' 2>&1 </dev/null\n"
                            "__readme_status=$?\n"
                            "echo $__readme_status >'%3.part' && mv '%3.part' '%3'\n")
                 .arg(command.text, output, status));
        Printed printed;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < kCommandMs && shell_.state() == QProcess::Running) {
            const bool ended = QFileInfo::exists(status);
            const QString text = readAll(output);
            if (hands) {
                hands(text);
            }
            if (ended && !command.background) {
                printed.ended = true;
                printed.lines = linesOf(text + laterOutput());
                return printed;
            }
            if (ended && (linesOf(text).size() >= command.expected.size() ||
                          clock.elapsed() > kBackgroundMs)) {
                printed.ended = true;
                printed.lines = linesOf(text);
                running_.push_back({output, text.toUtf8().size()});
                return printed;
            }
            QThread::msleep(kPollMs);
        }
        printed.lines = linesOf(readAll(output));
        return printed;
    }

    /** What the shell said of its own (a syntax error, a job's end). */
    QString said() { return QString::fromUtf8(shell_.readAll()); }

private:
    /**
     * What the commands in the background printed since they were last looked at: on a terminal
     * it shows among the output of the command then running (a radio's last words when a
     * "kill %1; wait" ends it).
     */
    QString laterOutput() {
        QByteArray later;
        for (auto& [path, shown] : running_) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) {
                const QByteArray all = file.readAll();
                later += all.mid(shown);
                shown = all.size();
            }
        }
        return QString::fromUtf8(later);
    }

    bool send(const QString& text) {
        return shell_.write(text.toUtf8()) >= 0 && shell_.waitForBytesWritten();
    }

    QString folder_;
    QString out_;
    QProcess shell_;
    int count_ = 0;
    /** The output of each command run in the background, and how much of it was compared. */
    std::vector<std::pair<QString, qsizetype>> running_;
};

std::string quoted(const QStringList& lines) {
    std::string text;
    for (const QString& line : lines) {
        text += "    | " + line.toStdString() + "\n";
    }
    return text;
}

/** The README's lines for command, and what it printed, each made comparable. */
void compare(const ConsoleBlock& block, const ConsoleCommand& command, const Printed& printed,
             const RunPlaces& places) {
    const std::string context = "the block at README.md:" + std::to_string(block.line) +
                                " under \"" + block.heading.toStdString() + "\", $ " +
                                command.text.toStdString() +
                                " (README.md:" + std::to_string(command.line) + ")";
    if (!printed.ended) {
        ADD_FAILURE() << context << " did not end within " << kCommandMs << " ms; it printed:\n"
                      << quoted(printed.lines);
        return;
    }
    bool showsProgress = false;
    QStringList shown;
    for (const QString& line : command.expected) {
        const QString logged = barAsLogged(line);
        showsProgress = showsProgress || !logged.isEmpty();
        shown << comparable(logged.isEmpty() ? line : logged);
    }
    QStringList got;
    for (const QString& line : printed.lines) {
        if (showsProgress || !isLoggedProgress(line)) {
            got << asReadmeWrites(line, places);
        }
    }
    for (qsizetype i = 0; i < std::max(shown.size(), got.size()); ++i) {
        const QString none = QStringLiteral("(no more lines)");
        if ((i < shown.size() ? shown[i] : none) != (i < got.size() ? got[i] : none)) {
            const int line = i < shown.size() ? command.expectedLine + static_cast<int>(i)
                                              : command.line + static_cast<int>(shown.size());
            ADD_FAILURE() << "README.md:" << line << ", in " << context << ":\n  shown:   "
                          << (i < shown.size() ? command.expected[i] : none).toStdString()
                          << "\n  printed: " << (i < got.size() ? got[i] : none).toStdString()
                          << "\n  it printed (comparable):\n"
                          << quoted(got) << "  the README shows:\n"
                          << quoted(command.expected);
            return;
        }
    }
}

TEST(Readme, EveryConsoleExampleRunsAsWritten) {
    QFile file(QStringLiteral(TAVREL_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const ParsedReadme readme = consoleBlocks(QString::fromUtf8(file.readAll()));
    for (const QString& error : readme.errors) {
        ADD_FAILURE() << error.toStdString();
    }
    ASSERT_FALSE(readme.blocks.empty());

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The canonical path, as the programs print it (a TMPDIR may lie behind a link).
    const RunPlaces places{QFileInfo(folder.path()).canonicalFilePath(), records::loginName()};
    ReaderShell shell;
    ASSERT_TRUE(shell.start(places.folder));
    for (const ConsoleBlock& block : readme.blocks) {
        if (!block.notRun.isEmpty()) {
            continue;
        }
        for (const ConsoleCommand& command : block.commands) {
            Printed printed;
            SessionHands hands;
            if (command.text.startsWith(QStringLiteral("tavrel-cli session "))) {
                // The README tells what the technician does in the window; the hands do it.
                ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
                    << "the session's round needs xdotool (scripts/install-deps.sh installs it)";
                printed = shell.run(command, [&](const QString& output) { hands.follow(output); });
            } else {
                printed = shell.run(command);
            }
            compare(block, command, printed, places);
            // The blocks after rely on what this one did: a command that hangs ends the run.
            ASSERT_TRUE(printed.ended)
                << "the hands in the window, if any: " << hands.state().toStdString();
        }
    }
    const QString said = shell.said();
    EXPECT_TRUE(said.isEmpty()) << "the shell itself said:\n" << said.toStdString();
}

}  // namespace
}  // namespace tavrel::test::readme
