// The real tavrel-cli where files and output go wrong: a full disk, a trace named like a file
// that matters, FIFOs, closed or full output, names that are not UTF-8 or too long, signals
// outside a transfer. Each case runs the executable in a child of our own, so its limits,
// its descriptors and its arguments are exactly bytes.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "CliTestSupport.h"
#include "ConsoleReport.h"
#include "ExitCode.h"
#include "FileName.h"
#include "VirtualRadio.h"

namespace tavrel::cli {
namespace {

using tavrel::test::VirtualRadio;
using test::imageWith;
using test::knownBlock;
using test::patternBlock;
using test::readFile;
using test::toBytes;
using test::writeFile;

int code(ExitCode value) { return toInt(value); }

/** How the child's standard output is connected. */
enum class Output { Pipe, Closed, DevFull, Stalled };

struct ChildOptions {
    Output output = Output::Pipe;
    rlim_t fileSizeLimit = RLIM_INFINITY;
    /** Sent once the child has run this long; 0: none. */
    int signalAfterMs = 0;
    int signal = SIGTERM;
};

struct ChildRun {
    int code = -1;   // the exit status, or -1 when a signal ended it
    int signal = 0;  // the signal that ended it
    qint64 ms = 0;   // how long it ran
    QByteArray out;
    QByteArray err;
};

std::string describe(const ChildRun& run) {
    return "exit " + std::to_string(run.code) + " signal " + std::to_string(run.signal) +
           "\nstdout:\n" + run.out.toStdString() + "stderr:\n" + run.err.toStdString();
}

// Fills a pipe until it takes no more, so that a writer blocks on it.
void fillPipe(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const std::vector<char> chunk(4096, 'x');
    while (::write(fd, chunk.data(), chunk.size()) > 0) {
    }
    ::fcntl(fd, F_SETFL, flags);
}

ChildRun runChild(const QString& directory, const std::vector<QByteArray>& arguments,
                  const ChildOptions& options = {}) {
    std::vector<QByteArray> argvBytes{QByteArray(TAVREL_CLI_PATH)};
    argvBytes.insert(argvBytes.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (QByteArray& a : argvBytes) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const QByteArray dir = QFile::encodeName(directory);

    int out[2];
    int err[2];
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    if (options.output == Output::Stalled) {
        fillPipe(out[1]);
    }
    QElapsedTimer clock;
    clock.start();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls that are safe after fork in a threaded process.
        if (::chdir(dir.constData()) != 0) ::_exit(120);
        const struct rlimit limit { options.fileSizeLimit, options.fileSizeLimit };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
        ::dup2(err[1], 2);
        switch (options.output) {
            case Output::Pipe:
            case Output::Stalled:
                ::dup2(out[1], 1);
                break;
            case Output::Closed:
                ::close(1);
                break;
            case Output::DevFull: {
                const int full = ::open("/dev/full", O_WRONLY);
                ::dup2(full, 1);
                break;
            }
        }
        ::execv(argv[0], argv.data());
        ::_exit(121);
    }
    ::close(out[1]);
    ::close(err[1]);
    ChildRun run;
    bool signalled = options.signalAfterMs == 0;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    // A stalled output is never read: the child must end without it.
    if (options.output == Output::Stalled) {
        fds[0].fd = -1;
        open = 1;
    }
    while (open > 0 && clock.elapsed() < 60000) {
        const int ready = ::poll(fds, 2, 50);
        if (!signalled && clock.elapsed() >= options.signalAfterMs) {
            ::kill(pid, options.signal);
            signalled = true;
        }
        if (ready <= 0) {
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got <= 0) {
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? run.out : run.err).append(buffer, got);
            }
        }
    }
    int status = 0;
    if (open > 0) {
        ::kill(pid, SIGKILL);  // it hung: the test fails on its exit status
    }
    ::waitpid(pid, &status, 0);
    run.ms = clock.elapsed();
    ::close(out[0]);
    ::close(err[0]);
    if (WIFEXITED(status)) {
        run.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
    return run;
}

class CliFileSafetyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        radio_.setMemoryImage(imageWith(knownBlock()));
    }

    ChildRun cli(std::vector<QByteArray> arguments, const ChildOptions& options = {}) {
        return runChild(dir_.path(), arguments, options);
    }
    QByteArray port() const { return QFile::encodeName(radio_.devicePath()); }
    QString path(const QString& name) const { return dir_.filePath(name); }
    /** The names in the directory, as bytes. */
    std::vector<QByteArray> names() const {
        std::vector<QByteArray> found;
        DIR* dir = ::opendir(QFile::encodeName(dir_.path()).constData());
        while (const dirent* entry = dir != nullptr ? ::readdir(dir) : nullptr) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..") {
                found.push_back(name);
            }
        }
        if (dir != nullptr) {
            ::closedir(dir);
        }
        std::sort(found.begin(), found.end());
        return found;
    }
    // QTemporaryDir cannot remove a name that is not UTF-8.
    void TearDown() override {
        for (const QByteArray& name : names()) {
            ::unlink((QFile::encodeName(dir_.path()) + '/' + name).constData());
        }
    }
    void makeFifo(const char* name) {
        ASSERT_EQ(::mkfifo(QFile::encodeName(path(QString::fromLatin1(name))).constData(), 0600),
                  0);
    }
    bool isFifo(const char* name) const {
        struct stat st {};
        return ::lstat(QFile::encodeName(path(QString::fromLatin1(name))).constData(), &st) == 0 &&
               S_ISFIFO(st.st_mode);
    }

    QTemporaryDir dir_;
    VirtualRadio radio_;
};

// A write that the disk does not take leaves the old file byte for byte and says why; the
// limit on the file size shows it as a full disk would, and in the same system call.
TEST_F(CliFileSafetyTest, AFullDiskLeavesTheOldBlockFileAsItWas) {
    const QByteArray old = toBytes(knownBlock());
    struct Case {
        const char* name;
        std::vector<QByteArray> arguments;
    };
    const std::vector<Case> cases = {
        {"set", {"set", "tune.bin", "BandLow=420"}},
        {"read --force", {"read", "--force", "--port", port(), "tune.bin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(path("tune.bin"), old));
        ChildOptions limited;
        limited.fileSizeLimit = 100;
        const ChildRun run = cli(c.arguments, limited);
        EXPECT_EQ(run.code, code(ExitCode::File)) << describe(run);
        EXPECT_TRUE(run.err.contains("tune.bin")) << describe(run);
        EXPECT_TRUE(run.err.contains(std::strerror(EFBIG))) << describe(run);
        EXPECT_EQ(readFile(path("tune.bin")), old);
        EXPECT_EQ(names(), std::vector<QByteArray>{"tune.bin"}) << "no temporary file is left";
    }
}

TEST_F(CliFileSafetyTest, ATraceThatTheDiskDoesNotTakeIsAFileError) {
    ASSERT_TRUE(writeFile(path("t.txt"), "old trace\n"));
    ChildOptions limited;
    limited.fileSizeLimit = 600;  // the block fits, the trace of a read does not
    const ChildRun run =
        cli({"read", "--force", "--port", port(), "--trace", "t.txt", "tune.bin"}, limited);
    EXPECT_EQ(run.code, code(ExitCode::File)) << describe(run);
    EXPECT_TRUE(run.err.contains("t.txt")) << describe(run);
    EXPECT_TRUE(run.err.contains(std::strerror(EFBIG))) << describe(run);
    EXPECT_EQ(readFile(path("t.txt")), QByteArray("old trace\n"));
    EXPECT_EQ(readFile(path("tune.bin")), toBytes(knownBlock())) << "the block itself is saved";
}

// A trace is never written over the command's own FILE or a backup, nor over any existing
// file without --force; nothing is sent when it is refused.
TEST_F(CliFileSafetyTest, ATraceNeverReplacesFileOrABackupOrAnExistingFileUnlessForced) {
    const QByteArray block = toBytes(knownBlock());
    ASSERT_TRUE(writeFile(path("w.bin"), block));
    ASSERT_TRUE(writeFile(path("w.backup-20260101-120000.bin"), block));
    ASSERT_TRUE(writeFile(path("notes.txt"), "keep\n"));
    struct Case {
        const char* name;
        std::vector<QByteArray> arguments;
        int status;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"FILE itself",
         {"write", "--port", port(), "--trace", "w.bin", "w.bin"},
         code(ExitCode::Usage),
         "--trace w.bin is FILE itself"},
        {"FILE by another name",
         {"write", "--force", "--port", port(), "--trace", "./w.bin", "w.bin"},
         code(ExitCode::Usage),
         "is FILE itself"},
        {"read into FILE",
         {"read", "--force", "--port", port(), "--trace", "w.bin", "w.bin"},
         code(ExitCode::Usage),
         "is FILE itself"},
        {"a backup",
         {"write", "--force", "--port", port(), "--trace", "w.backup-20260101-120000.bin", "w.bin"},
         code(ExitCode::Usage),
         "is a backup"},
        {"an existing file",
         {"verify", "--port", port(), "--trace", "notes.txt", "w.bin"},
         code(ExitCode::File),
         "notes.txt exists; give --force to replace it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildRun run = cli(c.arguments);
        EXPECT_EQ(run.code, c.status) << describe(run);
        EXPECT_TRUE(run.err.contains(c.message)) << describe(run);
        EXPECT_EQ(readFile(path("w.bin")), block);
        EXPECT_EQ(readFile(path("w.backup-20260101-120000.bin")), block);
        EXPECT_EQ(readFile(path("notes.txt")), QByteArray("keep\n"));
        EXPECT_EQ(radio_.handshakeCount(), 0) << "the radio is not asked";
    }
    const ChildRun forced =
        cli({"read", "--force", "--port", port(), "--trace", "notes.txt", "r.bin"});
    EXPECT_EQ(forced.code, 0) << describe(forced);
    EXPECT_TRUE(readFile(path("notes.txt")).contains("==   read on ")) << "replaced by the trace";
}

// Block files are regular files: a FIFO is refused at once and stays a FIFO.
TEST_F(CliFileSafetyTest, AFifoIsRefusedAtOnceAndLeftAsItIs) {
    makeFifo("pipe.bin");
    ASSERT_TRUE(writeFile(path("tune.bin"), toBytes(knownBlock())));
    const std::vector<std::vector<QByteArray>> cases = {
        {"show", "pipe.bin"},
        {"diff", "tune.bin", "pipe.bin"},
        {"set", "pipe.bin", "BandLow=420"},
        {"write", "--port", port(), "pipe.bin"},
        {"read", "--force", "--port", port(), "pipe.bin"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments.front().toStdString());
        const ChildRun run = cli(arguments);
        EXPECT_EQ(run.code, code(ExitCode::File)) << describe(run);
        EXPECT_TRUE(run.err.contains("pipe.bin is not a regular file")) << describe(run);
        EXPECT_TRUE(isFifo("pipe.bin"));
    }
    EXPECT_EQ(radio_.handshakeCount(), 0);
}

// Outside a transfer Ctrl+C and SIGTERM end the program at once, as they end any program,
// even while it waits for its output to be taken.
TEST_F(CliFileSafetyTest, ASignalEndsACommandThatWaitsOnItsOutput) {
    ASSERT_TRUE(writeFile(path("tune.bin"), toBytes(knownBlock())));
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        ChildOptions stalled;
        stalled.output = Output::Stalled;
        stalled.signalAfterMs = 500;
        stalled.signal = signal;
        const ChildRun run = cli({"show", "tune.bin"}, stalled);
        EXPECT_EQ(run.signal, signal) << describe(run);
        EXPECT_LT(run.ms, 10000);
    }
}

// Output that cannot be written is a file error for every command, and what the technician
// must not lose (the backup's name) is told on standard error instead.
TEST_F(CliFileSafetyTest, OutputThatCannotBeWrittenIsAFileErrorForEveryCommand) {
    const QByteArray block = toBytes(knownBlock());
    for (const Output output : {Output::Closed, Output::DevFull}) {
        SCOPED_TRACE(output == Output::Closed ? "closed" : "/dev/full");
        ASSERT_TRUE(writeFile(path("a.bin"), block));
        ASSERT_TRUE(writeFile(path("b.bin"), block));
        const std::vector<std::vector<QByteArray>> cases = {
            {"set", "a.bin", "BandLow=420"},
            {"show", "b.bin"},
            {"diff", "b.bin", "b.bin"},
            {"read", "--force", "--port", port(), "r.bin"},
            {"verify", "--port", port(), "b.bin"},
            {"ports"},
            {"--help"},
        };
        ChildOptions options;
        options.output = output;
        for (const auto& arguments : cases) {
            SCOPED_TRACE(arguments.front().toStdString());
            const ChildRun run = cli(arguments, options);
            EXPECT_EQ(run.code, code(ExitCode::File)) << describe(run);
            EXPECT_TRUE(run.err.contains("cannot write the output")) << describe(run);
        }
        // The set went through: the file holds what it says on standard error.
        const ChildRun written = cli({"write", "--port", port(), "b.bin"}, options);
        EXPECT_EQ(written.code, code(ExitCode::File)) << describe(written);
        EXPECT_TRUE(written.err.contains("saved the radio's block in b.backup-"))
            << describe(written);
        EXPECT_TRUE(written.err.contains("the read-back matches all 256 bytes"))
            << describe(written);
    }
    // Nothing of the output went into a file that took the closed descriptor's number.
    EXPECT_EQ(QFileInfo(path("a.bin")).size(), 256);
    EXPECT_EQ(QFileInfo(path("r.bin")).size(), 256);
}

// Names are bytes: one that is not UTF-8 is the same file for every command.
TEST_F(CliFileSafetyTest, ANameThatIsNotUtf8IsTheFileItNames) {
    const QByteArray name("radio-\xff\xfe.bin");
    const ChildRun read = cli({"read", "--port", port(), name});
    ASSERT_EQ(read.code, 0) << describe(read);
    EXPECT_EQ(names(), std::vector<QByteArray>{name});
    const ChildRun show = cli({"show", name});
    EXPECT_EQ(show.code, 0) << describe(show);
    const ChildRun set = cli({"set", name, "BandLow=420"});
    EXPECT_EQ(set.code, 0) << describe(set);
    const ChildRun diff = cli({"diff", name, name});
    EXPECT_EQ(diff.code, 0) << describe(diff);
    const ChildRun write = cli({"write", "--port", port(), name});
    EXPECT_EQ(write.code, 0) << describe(write);
    EXPECT_EQ(names().size(), 2u) << "the block and its backup";
    // The command that puts the backup back names it in bytes a shell gives back.
    EXPECT_TRUE(write.out.contains("saved the radio's block in radio-")) << describe(write);
}

// A restore command is pasted into a shell: each quoted name must give its file's bytes back.
TEST(QuotedName, AShellGivesBackTheNamesBytes) {
    const std::vector<QByteArray> names{
        "radio.bin",
        "radio before.bin",
        "it's.bin",
        "back\\slash.bin",
        "radio-\xff\xfe.bin",
        "\xff'\\\xfe",
        "\xc3\xa9t\xc3\xa9.bin",
        "\xffx"
        "ff.bin",
        "\xff"
        "e0.bin",
    };
    for (const QByteArray& name : names) {
        const QString word = quoted(decodeFileName(name));
        QProcess shell;
        shell.start(QStringLiteral("bash"),
                    {QStringLiteral("-c"), QStringLiteral("printf %s ") + word});
        ASSERT_TRUE(shell.waitForFinished(10000)) << name.toHex().toStdString();
        EXPECT_EQ(shell.readAllStandardOutput(), name)
            << name.toHex().toStdString() << " quoted as " << word.toStdString();
        EXPECT_EQ(word.toUtf8(), encodeFileName(word)) << "the quoted word itself is plain text";
    }
}

TEST_F(CliFileSafetyTest, ANameTooLongForTheSystemGetsTheSystemsReason) {
    const QByteArray name = QByteArray(300, 'n') + ".bin";
    const std::string reason = std::strerror(ENAMETOOLONG);
    const ChildRun show = cli({"show", name});
    EXPECT_EQ(show.code, code(ExitCode::File)) << describe(show);
    EXPECT_TRUE(show.err.contains(reason)) << describe(show);
    const ChildRun read = cli({"read", "--port", port(), name});
    EXPECT_EQ(read.code, code(ExitCode::File)) << describe(read);
    EXPECT_TRUE(read.err.contains(reason)) << describe(read);
    EXPECT_EQ(radio_.handshakeCount(), 0) << "told before the radio is asked";
}

}  // namespace
}  // namespace tavrel::cli
