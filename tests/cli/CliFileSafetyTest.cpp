// The real tavrel-cli where files and output go wrong: a full disk, a trace named like a file
// that matters, FIFOs, closed or full output, names that are not UTF-8 or too long, signals
// outside a transfer. Each case runs the executable in a child of our own, so its limits,
// its descriptors and its arguments are exactly bytes.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "CliTestSupport.h"
#include "ConsoleReport.h"
#include "ExitCode.h"
#include "FileName.h"
#include "OutsideText.h"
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
    /** Every fsync of the child fails with EIO, as on a disk that lost the data. */
    bool failFsync = false;
};

// The child's exit status when its fsync could not be made to fail: the test is skipped.
constexpr int kNoSyscallFilter = 122;

// From here on, in this process and what it executes, fsync fails with EIO: a seccomp filter,
// which the kernel applies to every thread. The child runs this machine's own binary, so the
// system call numbers are this architecture's.
bool failFsyncFromNowOn() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fsync, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EIO & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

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
        if (options.failFsync && !failFsyncFromNowOn()) ::_exit(kNoSyscallFilter);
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

/** The names in directory, as bytes, sorted. */
std::vector<QByteArray> namesIn(const QString& directory) {
    std::vector<QByteArray> found;
    DIR* dir = ::opendir(QFile::encodeName(directory).constData());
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

/** The bytes of the file named by the bytes of path; empty when it cannot be read. */
QByteArray readRaw(const QByteArray& path) {
    QByteArray bytes;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    char buffer[4096];
    ssize_t got = 0;
    while (fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0) {
        bytes.append(buffer, got);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return bytes;
}

/** Where the symbolic link at path leads; empty when it is no link. */
QByteArray linkTarget(const QString& path) {
    char target[4096];
    const ssize_t length =
        ::readlink(QFile::encodeName(path).constData(), target, sizeof target - 1);
    return length < 0 ? QByteArray() : QByteArray(target, length);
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
    std::vector<QByteArray> names() const { return namesIn(dir_.path()); }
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

// A trace is never written over the command's own FILE, a backup (its own, restore's or another
// FILE's) or a block file, by whatever name or link it is reached, nor over any existing file
// without --force; nothing is sent when it is refused.
TEST_F(CliFileSafetyTest, ATraceNeverReplacesFileOrABackupOrAnExistingFileUnlessForced) {
    const QByteArray block = toBytes(knownBlock());
    const std::vector<QString> kept{
        QStringLiteral("w.bin"), QStringLiteral("w.backup-20260101-120000.bin"),
        QStringLiteral("other.backup-20260101-120000.bin"),
        QStringLiteral("4711.backup-20260101-120000.bin"), QStringLiteral("other.bin")};
    for (const QString& name : kept) {
        ASSERT_TRUE(writeFile(path(name), block));
    }
    ASSERT_TRUE(writeFile(path("notes.txt"), "keep\n"));
    ASSERT_TRUE(QFile::link(QStringLiteral("w.backup-20260101-120000.bin"), path("to-backup.txt")));
    ASSERT_TRUE(QFile::link(path("w.bin"), path("to-file.txt")));
    ASSERT_TRUE(test::appendRecords(
        path("records.sqlite"),
        {test::tuningRecord(
            QStringLiteral("4711"), knownBlock(), patternBlock(3),
            QDateTime::fromString(QStringLiteral("2026-01-01T10:00:00Z"), Qt::ISODate))}));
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
        {"FILE through a link",
         {"write", "--force", "--port", port(), "--trace", "to-file.txt", "w.bin"},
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
        {"a backup through a link",
         {"write", "--force", "--port", port(), "--trace", "to-backup.txt", "w.bin"},
         code(ExitCode::Usage),
         "to-backup.txt is a backup: it leads to"},
        {"another FILE's backup",
         {"write", "--force", "--port", port(), "--trace", "other.backup-20260101-120000.bin",
          "w.bin"},
         code(ExitCode::Usage),
         "is a backup"},
        {"restore's own backup",
         {"restore", "--force", "--port", port(), "--records", "records.sqlite", "--unit", "4711",
          "--record", "1", "--trace", "4711.backup-20260101-120000.bin"},
         code(ExitCode::Usage),
         "is a backup"},
        {"another block file",
         {"read", "--force", "--port", port(), "--trace", "other.bin", "r.bin"},
         code(ExitCode::Usage),
         "other.bin holds 256 bytes, as a block file does"},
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
        for (const QString& name : kept) {
            EXPECT_EQ(readFile(path(name)), block) << name.toStdString();
        }
        EXPECT_EQ(readFile(path("notes.txt")), QByteArray("keep\n"));
        EXPECT_EQ(linkTarget(path("to-backup.txt")), "w.backup-20260101-120000.bin");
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
    // The backup is named in bytes a shell gives back, not in replacement characters.
    const QRegularExpression saved(QStringLiteral("saved the radio's block in (\\S+)\n"));
    const QRegularExpressionMatch match = saved.match(QString::fromUtf8(write.out));
    ASSERT_TRUE(match.hasMatch()) << describe(write);
    EXPECT_TRUE(match.captured(1).startsWith(QStringLiteral("$'radio-\\xff\\xfe.backup-")))
        << describe(write);
    QProcess shell;
    shell.start(QStringLiteral("bash"),
                {QStringLiteral("-c"), QStringLiteral("printf %s ") + match.captured(1)});
    ASSERT_TRUE(shell.waitForFinished(10000));
    const QByteArray backup = shell.readAllStandardOutput();
    EXPECT_TRUE(backup.startsWith("radio-\xff\xfe.backup-")) << backup.toHex().toStdString();
    EXPECT_EQ(readRaw(QFile::encodeName(dir_.path()) + '/' + backup), toBytes(knownBlock()));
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
        "-das.bin",
        "-it's.bin",
        "-\xff.bin",
        "--",
        "esc\x1b[2J.bin",
        "tab\tnew\nline.bin",
        "bidi\xe2\x80\xaetxt.bin",
        "\x7f\xff'.bin",
    };
    for (const QByteArray& name : names) {
        // A name that begins with '-' is given back as ./NAME: the same file, never an option.
        const QByteArray expected = name.startsWith('-') ? "./" + name : name;
        const QString word = quoted(decodeFileName(name));
        QProcess shell;
        shell.start(QStringLiteral("bash"),
                    {QStringLiteral("-c"), QStringLiteral("printf %s ") + word});
        ASSERT_TRUE(shell.waitForFinished(10000)) << name.toHex().toStdString();
        EXPECT_EQ(shell.readAllStandardOutput(), expected)
            << name.toHex().toStdString() << " quoted as " << word.toStdString();
        EXPECT_EQ(word.toUtf8(), encodeFileName(word)) << "the quoted word itself is plain text";
        EXPECT_FALSE(std::any_of(word.begin(), word.end(),
                                 [](QChar c) { return records::isControlCharacter(c.unicode()); }))
            << "nothing in the word acts on a terminal: " << name.toHex().toStdString();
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

// A name that is a symbolic link keeps its link: the file it names is written, its temporary
// file beside that file, also on another file system and also when that file is not there yet.
TEST_F(CliFileSafetyTest, ALinkIsWrittenThroughAndKeptAlsoOnAnotherFileSystem) {
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/tavrel-files-XXXXXX"));
    if (!elsewhere.isValid()) {
        GTEST_SKIP() << "no /dev/shm to hold files on another file system";
    }
    struct stat here {};
    struct stat there {};
    ASSERT_EQ(::stat(QFile::encodeName(dir_.path()).constData(), &here), 0);
    ASSERT_EQ(::stat(QFile::encodeName(elsewhere.path()).constData(), &there), 0);
    if (here.st_dev == there.st_dev) {
        GTEST_SKIP() << "/dev/shm is on the test folder's file system here";
    }
    const QByteArray before = toBytes(patternBlock(1));
    ASSERT_TRUE(writeFile(elsewhere.filePath("tune.bin"), before));
    for (const char* name : {"tune.bin", "new.bin", "curves.svg", "trace.txt"}) {
        ASSERT_TRUE(QFile::link(elsewhere.filePath(QString::fromLatin1(name)),
                                path(QString::fromLatin1(name))));
    }
    struct Case {
        const char* name;
        std::vector<QByteArray> arguments;
        const char* written;  // in elsewhere
    };
    const std::vector<Case> cases = {
        {"set", {"set", "tune.bin", "BandLow=420"}, "tune.bin"},
        {"read --force", {"read", "--force", "--port", port(), "tune.bin"}, "tune.bin"},
        {"read into a link to no file yet",
         {"read", "--force", "--port", port(), "new.bin"},
         "new.bin"},
        {"plot", {"plot", "--out", "curves.svg", "tune.bin"}, "curves.svg"},
        {"a trace into a link to no file yet",
         {"read", "--force", "--port", port(), "--trace", "trace.txt", "tune.bin"},
         "trace.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString written = elsewhere.filePath(QString::fromLatin1(c.written));
        const QByteArray old = readFile(written);
        const ChildRun run = cli(c.arguments);
        EXPECT_EQ(run.code, 0) << describe(run);
        EXPECT_EQ(linkTarget(path(QString::fromLatin1(c.written))), QFile::encodeName(written))
            << "the link is kept";
        EXPECT_FALSE(readFile(written).isEmpty());
        EXPECT_NE(readFile(written), old) << "the file the link names is written";
        EXPECT_EQ(names(),
                  (std::vector<QByteArray>{"curves.svg", "new.bin", "trace.txt", "tune.bin"}));
        for (const QByteArray& name : namesIn(elsewhere.path())) {
            EXPECT_FALSE(name.startsWith('.')) << "a temporary file is left: " << name.data();
        }
    }
    EXPECT_EQ(readFile(elsewhere.filePath("tune.bin")), toBytes(knownBlock()));
    EXPECT_EQ(readFile(elsewhere.filePath("new.bin")), toBytes(knownBlock()));
}

// A link of another user in a sticky folder anyone may write to (/tmp) could lead to any file
// of ours: no writer follows it, as the kernel's protected-symlinks rule would not.
TEST_F(CliFileSafetyTest, ALinkOfAnotherUserInASharedStickyFolderIsNotFollowed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to make a link that belongs to another user";
    }
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    const QByteArray block = toBytes(knownBlock());
    const std::vector<QString> victims{QStringLiteral("victim.bin"), QStringLiteral("victim.svg"),
                                       QStringLiteral("victim.html"), QStringLiteral("victim.txt")};
    for (const QString& victim : victims) {
        ASSERT_TRUE(writeFile(path(victim), block));
        const QString link = shared.filePath(QStringLiteral("link") + victim.mid(6));
        ASSERT_TRUE(QFile::link(path(victim), link));
        ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), 65534, 65534), 0);
    }
    ASSERT_TRUE(test::appendRecords(
        path("records.sqlite"),
        {test::tuningRecord(
            QStringLiteral("4711"), knownBlock(), patternBlock(3),
            QDateTime::fromString(QStringLiteral("2026-01-01T10:00:00Z"), Qt::ISODate))}));
    const QByteArray in = QFile::encodeName(shared.path()) + '/';
    const std::vector<std::vector<QByteArray>> cases = {
        {"set", in + "link.bin", "BandLow=420"},
        {"read", "--force", "--port", port(), in + "link.bin"},
        {"history", "4711", "--records", "records.sqlite", "--record", "1", "--force", "--out",
         in + "link.bin"},
        {"plot", "--out", in + "link.svg", "victim.bin"},
        {"report", "--records", "records.sqlite", "--unit", "4711", "--out", in + "link.html"},
        {"read", "--force", "--port", port(), "--trace", in + "link.txt", "r.bin"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments.back().toStdString() + " " + arguments.front().toStdString());
        const ChildRun run = cli(arguments);
        EXPECT_EQ(run.code, code(ExitCode::File)) << describe(run);
        EXPECT_TRUE(run.err.contains("is a symbolic link of another user in the shared folder"))
            << describe(run);
        for (const QString& victim : victims) {
            EXPECT_EQ(readFile(path(victim)), block) << victim.toStdString();
            EXPECT_EQ(linkTarget(shared.filePath(QStringLiteral("link") + victim.mid(6))),
                      QFile::encodeName(path(victim)));
        }
    }
    EXPECT_EQ(radio_.handshakeCount(), 0) << "refused before the radio is asked";
}

// The kernel's rule, case by case, for a link in a folder: who made the link, who owns the
// folder and whether anyone may write there with the sticky bit set.
TEST(SafeFileLinks, AreFollowedUnlessAnotherUsersInASharedStickyFolder) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to make links and folders of another user";
    }
    struct Case {
        const char* name;
        uid_t linkOwner;
        uid_t folderOwner;
        mode_t folderMode;
        bool followed;
    };
    const std::vector<Case> cases = {
        {"ours, in a sticky shared folder", 0, 0, 01777, true},
        {"another user's, in a sticky shared folder", 65534, 0, 01777, false},
        {"the folder owner's, in a sticky shared folder", 65534, 65534, 01777, true},
        {"another user's, in a shared folder without the sticky bit", 65534, 0, 0777, true},
        {"another user's, in a sticky folder only its owner writes to", 65534, 0, 01755, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir top;
        ASSERT_TRUE(top.isValid());
        const QString folder = top.filePath(QStringLiteral("folder"));
        const QString file = top.filePath(QStringLiteral("file.bin"));
        const QString link = folder + QStringLiteral("/link.bin");
        ASSERT_TRUE(QDir().mkdir(folder));
        ASSERT_TRUE(test::writeFile(file, "old"));
        ASSERT_TRUE(QFile::link(file, link));
        ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), c.linkOwner, c.linkOwner), 0);
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folderMode), 0);
        const FileResult saved = saveFile(link, "new", Overwrite::Replace);
        EXPECT_EQ(saved.ok(), c.followed) << saved.error.toStdString();
        EXPECT_EQ(readFile(file), QByteArray(c.followed ? "new" : "old"));
        EXPECT_EQ(linkTarget(link), QFile::encodeName(file)) << "the link is kept";
        if (!c.followed) {
            EXPECT_TRUE(saved.error.contains(QStringLiteral("it is not followed")))
                << saved.error.toStdString();
        }
    }
}

// The temporary file's name does not grow with the target's: a name as long as the system
// allows is written like any other.
TEST_F(CliFileSafetyTest, ANameAsLongAsTheSystemAllowsIsWritten) {
    const long longest = ::pathconf(QFile::encodeName(dir_.path()).constData(), _PC_NAME_MAX);
    const QByteArray name = QByteArray(longest > 0 ? longest - 4 : 251, 'n') + ".bin";
    const ChildRun read = cli({"read", "--port", port(), name});
    EXPECT_EQ(read.code, 0) << describe(read);
    const ChildRun set = cli({"set", name, "BandLow=420"});
    EXPECT_EQ(set.code, 0) << describe(set);
    EXPECT_EQ(names(), std::vector<QByteArray>{name});
    EXPECT_NE(readFile(path(QString::fromLatin1(name))), toBytes(knownBlock())) << "set it";
}

// A FILE whose name begins with '-' is printed so that a command pasted back takes it for a
// file, not for options: the command that puts the backup back does so.
TEST_F(CliFileSafetyTest, APrintedCommandForANameThatBeginsWithADashWorksWhenPasted) {
    ASSERT_TRUE(writeFile(path("-das.bin"), toBytes(test::inverted(knownBlock()))));
    radio_.setFault(VirtualRadio::Fault::DropWrite, 5);
    const ChildRun write = cli({"write", "--force", "--port", port(), "--", "-das.bin"});
    ASSERT_EQ(write.code, code(ExitCode::Mismatch)) << describe(write);
    EXPECT_TRUE(write.out.contains("saved the radio's block in ./-das.backup-")) << describe(write);
    const QRegularExpression hint(QStringLiteral("\"tavrel-cli (write --port .*)\" puts it back"));
    const QRegularExpressionMatch match = hint.match(QString::fromUtf8(write.err));
    ASSERT_TRUE(match.hasMatch()) << describe(write);
    QProcess shell;
    shell.setWorkingDirectory(dir_.path());
    shell.start(
        QStringLiteral("bash"),
        {QStringLiteral("-c"),
         QStringLiteral("exec %1 %2").arg(QStringLiteral(TAVREL_CLI_PATH), match.captured(1))});
    ASSERT_TRUE(shell.waitForFinished(60000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    EXPECT_EQ(radio_.memory(layout::kTuneBlockStart, layout::kTuneBlockLength),
              toBytes(knownBlock()))
        << "the radio holds its backup again";
}

// Output that is gone takes the report with it, not the verdict: a verify that differs and a
// check that fails tell their verdict on standard error and keep their own status.
TEST_F(CliFileSafetyTest, AVerdictOutlivesOutputThatCannotBeWritten) {
    TuneBlock differing = knownBlock();
    test::at(differing, layout::kSquelchRssi) = 31;
    ASSERT_TRUE(writeFile(path("same.bin"), toBytes(knownBlock())));
    ASSERT_TRUE(writeFile(path("differs.bin"), toBytes(differing)));
    ASSERT_TRUE(writeFile(path("pass.limits"), "BandLow = 435..435\n"));
    ASSERT_TRUE(writeFile(path("fail.limits"), "TxDeviationTotal = 10..12\n"));
    struct Case {
        std::vector<QByteArray> arguments;
        int status;
        const char* verdict;
    };
    const std::vector<Case> cases = {
        {{"verify", "--json", "--port", port(), "differs.bin"},
         code(ExitCode::Mismatch),
         "differs from differs.bin: 1 byte differs"},
        {{"verify", "--json", "--port", port(), "same.bin"},
         code(ExitCode::File),
         "same.bin matches the radio on"},
        {{"check", "--limits", "fail.limits", "same.bin"},
         code(ExitCode::OutOfLimits),
         "same.bin against fail.limits\n"},
        {{"check", "--json", "--limits", "fail.limits", "same.bin"},
         code(ExitCode::OutOfLimits),
         "same.bin against fail.limits\n"},
        {{"check", "--limits", "pass.limits", "same.bin"},
         code(ExitCode::File),
         "same.bin against pass.limits\n"},
    };
    for (const Output output : {Output::Closed, Output::DevFull}) {
        ChildOptions options;
        options.output = output;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(output == Output::Closed ? "closed " : "/dev/full ") +
                         c.arguments.front().toStdString() + " " +
                         c.arguments.back().toStdString());
            const ChildRun run = cli(c.arguments, options);
            EXPECT_EQ(run.code, c.status) << describe(run);
            EXPECT_TRUE(run.err.contains("cannot write the output")) << describe(run);
            EXPECT_TRUE(run.err.contains(c.verdict)) << describe(run);
            EXPECT_FALSE(run.err.contains("see the JSON")) << describe(run);
        }
    }
}

// A sync that the disk refuses is a write that failed: the old file keeps every byte, no
// temporary file is left and the status is 3.
TEST_F(CliFileSafetyTest, ASyncThatFailsLeavesTheOldFileAsItWas) {
    const QByteArray old = toBytes(knownBlock());
    const std::vector<std::vector<QByteArray>> cases = {
        {"set", "tune.bin", "BandLow=420"},
        {"plot", "--out", "tune.svg", "tune.bin"},
    };
    ASSERT_TRUE(writeFile(path("tune.svg"), "old picture\n"));
    ChildOptions failing;
    failing.failFsync = true;
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments.front().toStdString());
        ASSERT_TRUE(writeFile(path("tune.bin"), old));
        const ChildRun run = cli(arguments, failing);
        if (run.code == kNoSyscallFilter) {
            GTEST_SKIP() << "the system lets no filter make fsync fail here";
        }
        EXPECT_EQ(run.code, code(ExitCode::File)) << describe(run);
        EXPECT_TRUE(run.err.contains(std::strerror(EIO))) << describe(run);
        EXPECT_EQ(readFile(path("tune.bin")), old);
        EXPECT_EQ(readFile(path("tune.svg")), QByteArray("old picture\n"));
        EXPECT_EQ(names(), (std::vector<QByteArray>{"tune.bin", "tune.svg"}))
            << "no temporary file is left";
    }
}

}  // namespace
}  // namespace tavrel::cli
