#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <optional>

#include "FieldTable.h"
#include "LimitJudge.h"
#include "LimitRules.h"

namespace tavrel::limits {
namespace {

// The names tavrel-cli show prints today, from the one field table.
QList<LimitName> showNames() {
    QList<LimitName> names;
    for (const fields::Field& f : fields::kFields) {
        // The second value is how many points the name has. A 0 marks a single value, which takes
        // no index in brackets, whatever f.points holds for it.
        names.append({QString::fromLatin1(f.name), fields::isGridRow(f) ? f.points : 0});
    }
    return names;
}

struct GoodLine {
    const char* text;
    // The normalized spelling, not the one typed: blanks inside the brackets go, [*] on a row of
    // 16 points becomes [1..16], and a span of one point such as [16..16] becomes [16].
    const char* target;
    // May be negative when it comes from a tolerance: 5 +- 10 gives -5..15, although a minus sign
    // written in LOW..HIGH is refused.
    int low;
    int high;
};

class GoodLines : public ::testing::TestWithParam<GoodLine> {};

TEST_P(GoodLines, GiveOneRule) {
    const GoodLine& c = GetParam();
    const RuleSet set = parseLimits(QString::fromUtf8(c.text), showNames());
    ASSERT_TRUE(set.ok()) << formatErrors(set, QStringLiteral("limits")).toStdString();
    // Must stop the test here, since the checks below index rules[0].
    ASSERT_EQ(set.rules.size(), 1);
    EXPECT_EQ(set.rules[0].target(), QString::fromLatin1(c.target));
    EXPECT_EQ(set.rules[0].low, c.low);
    EXPECT_EQ(set.rules[0].high, c.high);
    EXPECT_EQ(set.rules[0].line, 1);
}

// Tolerances are resolved to both ends, so 2208 +- 100 expects 2108 and 2308. A trailing carriage
// return, a comment after the limits and a leading byte order mark must not disturb the rule. The
// byte order mark sits in its own literal because a hex escape takes every hex digit after it and
// would swallow the "Ba" of BandHigh.
INSTANTIATE_TEST_SUITE_P(
    Limits, GoodLines,
    ::testing::Values(
        GoodLine{"BandLow = 400..400", "BandLow", 400, 400},
        GoodLine{"TxDeviationTotal=6..10", "TxDeviationTotal", 6, 10},
        GoodLine{"  MaxAudioDeviation = 2208 +- 100  ", "MaxAudioDeviation", 2108, 2308},
        GoodLine{"SquelchRssi = 37 ± 3", "SquelchRssi", 34, 40},
        GoodLine{"NoiseWidth = 50..50 # exactly", "NoiseWidth", 50, 50},
        GoodLine{"Sensitivity[3] = 30..40", "Sensitivity[3]", 30, 40},
        GoodLine{"Sensitivity[1..8] = 30..40", "Sensitivity[1..8]", 30, 40},
        GoodLine{"Sensitivity [ 9 .. 16 ] = 0..255", "Sensitivity[9..16]", 0, 255},
        GoodLine{"SensitivityNarrow[*] = 35 +- 5", "SensitivityNarrow[1..16]", 30, 40},
        GoodLine{"SensitivityNarrow[16..16] = 1..2", "SensitivityNarrow[16]", 1, 2},
        GoodLine{"RxAgcEnable = 1..1\r", "RxAgcEnable", 1, 1},
        GoodLine{"\xEF\xBB\xBF"
                 "BandHigh = 480 +- 0",
                 "BandHigh", 480, 480},
        GoodLine{"MicThr = 5 +- 10", "MicThr", -5, 15}));

struct BadLine {
    const char* text;
    const char* message;  // a part of what the error says
};

class BadLines : public ::testing::TestWithParam<BadLine> {};

TEST_P(BadLines, AreRefusedWithTheirLineNumberAndWhatIsWrong) {
    const BadLine& c = GetParam();
    // A comment and an empty line first, so the number counts every line of the file.
    const QString text =
        QStringLiteral("# line 2\n\nBandLow = 400..400\n") + QString::fromUtf8(c.text) + "\n";
    const RuleSet set = parseLimits(text, showNames());
    ASSERT_EQ(set.errors.size(), 1) << c.text;
    EXPECT_EQ(set.errors[0].line, 4);
    // The error keeps the line as written, including the trailing blank of "TxDeviationTotal = 8
    // +- ".
    EXPECT_EQ(set.errors[0].text, QString::fromUtf8(c.text));
    EXPECT_TRUE(set.errors[0].message.contains(QString::fromUtf8(c.message)))
        << set.errors[0].message.toStdString();
    EXPECT_EQ(set.rules.size(), 1);
    EXPECT_TRUE(formatErrors(set, QStringLiteral("line2.limits"))
                    .startsWith(QStringLiteral("line2.limits:4: ")));
}

INSTANTIATE_TEST_SUITE_P(
    Limits, BadLines,
    ::testing::Values(BadLine{"TxDeviationTotal 6..10", "expected NAME = LOW..HIGH"},
                      BadLine{"Deviation = 6..10", "unknown name \"Deviation\""},
                      BadLine{"bandhigh = 480..480", "as show prints them: BandHigh"},
                      BadLine{"TxDeviationTotal = 10..6", "LOW 10 is above HIGH 6"},
                      BadLine{"TxDeviationTotal = 6-10", "\"6-10\" is not LOW..HIGH"},
                      BadLine{"TxDeviationTotal = 6.5..10", "is not LOW..HIGH"},
                      BadLine{"TxDeviationTotal = -1..10", "is not LOW..HIGH"},
                      BadLine{"TxDeviationTotal = 8 +- ", "is not LOW..HIGH"},
                      BadLine{"TxDeviationTotal =", "no limits after"},
                      BadLine{"TxDeviationTotal = 1..10000000", "whole numbers from 0 to"},
                      BadLine{"TxDeviationTotal[2] = 6..10", "single value, not a row"},
                      BadLine{"Sensitivity = 30..40", "give a point, a span or all"},
                      BadLine{"Sensitivity[0] = 30..40", "points of Sensitivity are 1 to 16"},
                      BadLine{"Sensitivity[17] = 30..40", "points of Sensitivity are 1 to 16"},
                      BadLine{"Sensitivity[1..17] = 30..40", "points of Sensitivity are 1 to 16"},
                      BadLine{"Sensitivity[8..1] = 30..40", "runs backwards"},
                      BadLine{"Sensitivity[1,2] = 30..40", "expected NAME = LOW..HIGH"},
                      BadLine{"BandLow = 401..401", "BandLow is already limited on line 3"}));

TEST(LimitsFile, ReportsEveryWrongLineAndKeepsTheGoodRules) {
    const RuleSet set = parseLimits(QStringLiteral("# line 2, UHF 400-480\n"
                                                   "BandLow = 400..400\n"
                                                   "TxDeviationTotal = 6..10\n"
                                                   "Sensitivity[1..8] = 30..40\n"
                                                   "Sensitivity[5] = 1..2\n"
                                                   "SensitivityNarrow[*] = 35 +- 5\n"
                                                   "Squelch = 1..2\n"),
                                    showNames());
    ASSERT_EQ(set.errors.size(), 2);
    EXPECT_EQ(set.errors[0].line, 5);
    EXPECT_TRUE(set.errors[0].message.contains(QStringLiteral("line 4 (Sensitivity[1..8])")));
    EXPECT_EQ(set.errors[1].line, 7);
    EXPECT_EQ(set.rules.size(), 4);
    // Point 8 is the last one the span 1..8 covers and point 9 the first outside it, so the pair
    // pins the upper end as inclusive.
    EXPECT_EQ(set.rulesFor(QStringLiteral("Sensitivity"), 8).size(), 1);
    EXPECT_TRUE(set.rulesFor(QStringLiteral("Sensitivity"), 9).isEmpty());
    EXPECT_EQ(set.rules[3].limitsText(), QStringLiteral("35 +- 5 (30..40)"));
}

TEST(LimitsFile, AnUnreadableFileIsAnErrorOfNoLine) {
    QTemporaryDir dir;
    const RuleSet missing =
        readLimitsFile(dir.filePath(QStringLiteral("none.limits")), showNames());
    ASSERT_EQ(missing.errors.size(), 1);
    EXPECT_EQ(missing.errors[0].line, 0);

    QFile latin1(dir.filePath(QStringLiteral("latin1.limits")));
    ASSERT_TRUE(latin1.open(QIODevice::WriteOnly));
    // A lone 0xE9 before a newline is not valid UTF-8. It stands in a comment, yet the whole file
    // is refused.
    latin1.write("# caf\xE9\nBandLow = 400..400\n");
    // Closing flushes Qt's write buffer; without it the read by name could find an empty file.
    latin1.close();
    const RuleSet notUtf8 = readLimitsFile(latin1.fileName(), showNames());
    ASSERT_EQ(notUtf8.errors.size(), 1);
    EXPECT_EQ(notUtf8.errors[0].message, QStringLiteral("not UTF-8 text"));

    QFile good(dir.filePath(QStringLiteral("good.limits")));
    ASSERT_TRUE(good.open(QIODevice::WriteOnly));
    // Windows line ends on both lines, so the carriage return is also met in a file of several
    // lines.
    good.write("BandLow = 400..400\r\nSensitivity[*] = 30..40\r\n");
    good.close();
    const RuleSet read = readLimitsFile(good.fileName(), showNames());
    EXPECT_TRUE(read.ok());
    EXPECT_EQ(read.rules.size(), 2);
}

TEST(LimitsFile, AFileWithoutARuleIsRefused) {
    // A check against nothing would pass every block and let write send it.
    for (const char* text : {"", "\n\n", "# line 2\n   # nothing yet\n", "\xEF\xBB\xBF\r\n"}) {
        const RuleSet set = parseLimits(QString::fromUtf8(text), showNames());
        ASSERT_FALSE(set.ok()) << "text: " << text;
        ASSERT_EQ(set.errors.size(), 1);
        EXPECT_EQ(set.errors[0].line, 0);
        // The text was read but holds no rule, which is kept apart from a file that could not be
        // read, where the flag is true.
        EXPECT_FALSE(set.unreadable);
        EXPECT_TRUE(set.errors[0].message.contains(QStringLiteral("no rule")))
            << set.errors[0].message.toStdString();
    }
}

/** readLimitsFile on another thread, so a read that blocks fails the test instead of hanging it. */
std::optional<RuleSet> readWithin(const QString& path, std::chrono::seconds limit,
                                  const std::function<void()>& unblock = {}) {
    // The async policy is needed: a deferred task would never start on its own, and wait_for would
    // report it as not ready. The path is captured by value, so the task does not depend on the
    // caller's string.
    auto reading =
        std::async(std::launch::async, [path] { return readLimitsFile(path, showNames()); });
    if (reading.wait_for(limit) != std::future_status::ready) {
        if (unblock) {
            // Has to come before the wait below, which returns only once the read has ended.
            unblock();
        }
        reading.wait();
        return std::nullopt;
    }
    return reading.get();
}

TEST(LimitsFile, OnlyARegularFileIsRead) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("line.limits"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A FIFO with no writer: opened as a file, it holds the open for ever. A writer that opens
    // and closes lets a blocked read end, should the test fail.
    const auto release = [&] {
        // Without O_NONBLOCK this open would itself wait for a reader. With it, the open fails at
        // once when nobody reads, and there is nothing to close.
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            ::close(fd);
        }
    };
    const std::optional<RuleSet> fromFifo = readWithin(fifo, std::chrono::seconds(5), release);
    // Tests that a result exists at all; the checks below dereference the optional.
    ASSERT_TRUE(fromFifo) << "reading a FIFO waited for a writer";
    ASSERT_EQ(fromFifo->errors.size(), 1);
    EXPECT_TRUE(fromFifo->unreadable);
    EXPECT_TRUE(fromFifo->errors[0].message.contains(QStringLiteral("not a regular file")))
        << fromFifo->errors[0].message.toStdString();

    // Devices: /dev/null would read as empty, /dev/zero never ends.
    for (const QString& device : {QStringLiteral("/dev/null"), QStringLiteral("/dev/zero")}) {
        const std::optional<RuleSet> read = readWithin(device, std::chrono::seconds(5));
        ASSERT_TRUE(read) << device.toStdString();
        ASSERT_EQ(read->errors.size(), 1) << device.toStdString();
        EXPECT_TRUE(read->unreadable);
        EXPECT_TRUE(read->errors[0].message.contains(QStringLiteral("not a regular file")))
            << read->errors[0].message.toStdString();
    }

    const RuleSet directory = readLimitsFile(dir.path(), showNames());
    ASSERT_EQ(directory.errors.size(), 1);
    EXPECT_TRUE(directory.unreadable);
    EXPECT_TRUE(directory.errors[0].message.contains(QStringLiteral("a directory")))
        << directory.errors[0].message.toStdString();
}

TEST(LimitsFile, AFileBeyondOneMebibyteIsRefused) {
    QTemporaryDir dir;
    // Good rules, then comments past the bound: the size alone refuses it.
    QByteArray text("BandLow = 400..400\n");
    const QByteArray comment = QByteArray(99, '#') + '\n';
    // Starts at 19 bytes and grows by 100, so it stops at 1048619 bytes, 43 above the bound.
    while (text.size() <= 1024 * 1024) {
        text += comment;
    }
    QFile big(dir.filePath(QStringLiteral("big.limits")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(text);
    big.close();
    const RuleSet read = readLimitsFile(big.fileName(), showNames());
    ASSERT_EQ(read.errors.size(), 1);
    EXPECT_TRUE(read.unreadable);
    EXPECT_TRUE(read.errors[0].message.contains(QStringLiteral("1 MiB")))
        << read.errors[0].message.toStdString();

    // One mebibyte exactly is still a limits file.
    QFile edge(dir.filePath(QStringLiteral("edge.limits")));
    ASSERT_TRUE(edge.open(QIODevice::WriteOnly));
    QByteArray exact("BandLow = 400..400\n");
    // The 19 bytes of the rule, 1048556 comment characters and one newline make 1048576 bytes.
    exact += QByteArray(1024 * 1024 - exact.size() - 1, '#') + '\n';
    ASSERT_EQ(exact.size(), 1024 * 1024);
    edge.write(exact);
    edge.close();
    EXPECT_TRUE(readLimitsFile(edge.fileName(), showNames()).ok());
}

TEST(LimitsFile, AWrongLinesControlCharactersAreShownEscaped) {
    // An ESC would steer the terminal the error is printed on; a NUL cut the line short.
    const char raw[] =
        "BandLow = 400..400\n"
        "Band\x1B[2JHigh = 1..2\n"
        "BandHigh = 4\x00"
        "80..480 \x7F\xC2\x9B\n";
    // The explicit length keeps the NUL inside the text and leaves out only the literal's own
    // terminator. The literal is split after \x00 so that the escape does not take in the digits
    // 80.
    const RuleSet set = parseLimits(QString::fromUtf8(raw, sizeof raw - 1), showNames());
    ASSERT_EQ(set.errors.size(), 2);
    const QString text = formatErrors(set, QStringLiteral("line.limits"));
    // Newlines are allowed because they separate the errors. The ranges cover the C0 controls, DEL
    // and the C1 controls up to 0x9F.
    EXPECT_FALSE(std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return c != QLatin1Char('\n') &&
               (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0));
    })) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("line.limits:2: ")));
    EXPECT_TRUE(text.contains(QStringLiteral("Band\\x1B[2JHigh = 1..2"))) << text.toStdString();
    // The NUL appears as \x00 followed by the typed 80, and the bytes C2 9B appear as the one
    // character they encode, \x9B.
    EXPECT_TRUE(text.contains(QStringLiteral("4\\x0080..480 \\x7F\\x9B"))) << text.toStdString();
}

}  // namespace
}  // namespace tavrel::limits
