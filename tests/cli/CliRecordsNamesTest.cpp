// The real tavrel-cli given records locations and names a line would give it by mistake: a
// password in the URL, a misspelt URL, a place that is no file, a unit's identity too long or
// holding a direction mark. Each is refused before the radio is touched, and no output ever
// repeats a password or prints a record's control characters.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include "CliTestSupport.h"
#include "ConsoleReport.h"
#include "ExitCode.h"
#include "OutsideText.h"
#include "RecordsBackend.h"
#include "VirtualRadio.h"

namespace tavrel::cli {
namespace {

using tavrel::test::Backend;
using tavrel::test::VirtualRadio;
using test::CliRun;
using test::imageWith;
using test::knownBlock;

int code(ExitCode value) { return toInt(value); }

/** tavrel-cli in folder, with TAVREL_RECORDS set to records unless it is null. */
CliRun runIn(const QString& folder, const QStringList& arguments, const QString& records = {},
             const QByteArray& input = {}) {
    return test::runCli(folder, arguments, {.standardInput = input, .recordsVariable = records});
}

class CliRecordsLocations : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        radio_.setMemoryImage(imageWith(knownBlock()));
    }

    QStringList entries() const {
        return QDir(folder_.path())
            .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    /** The commands that take the records: a radio command and the two readers. */
    QList<QStringList> commands() const {
        return {{"read", "--port", radio_.devicePath(), "--unit", "4711", "a.bin"},
                {"history", "4711"},
                {"records", "check"}};
    }

    QTemporaryDir folder_;
    VirtualRadio radio_;
};

// Every form of a password, through --records and through TAVREL_RECORDS: a usage error before
// the radio is asked anything, and neither stream holds the secret or the user part as typed.
TEST_F(CliRecordsLocations, APasswordIsRefusedFirstAndNeverPrinted) {
    const struct {
        const char* url;
        const char* secret;
    } cases[] = {
        {"postgresql://u:SECRET@host/db?sslmode=require", "SECRET"},
        {"postgresql://u:SECRET@host/db/extra", "SECRET"},
        {"postgresql://u@host/db?password=SECRET", "SECRET"},
        {"mysql://u:SECRET@h/db", "SECRET"},
        {"postgresql://u%3ASECRET@127.0.0.1:1/db", "SECRET"},
        {"postgresql:/u:SECRET@host/db", "SECRET"},
    };
    const QStringList before = entries();
    for (const auto& c : cases) {
        const QString url = QString::fromUtf8(c.url);
        for (const QStringList& command : commands()) {
            for (const bool fromVariable : {false, true}) {
                SCOPED_TRACE((command.join(' ') +
                              (fromVariable ? " with TAVREL_RECORDS " : " --records ") + url)
                                 .toStdString());
                const CliRun run =
                    fromVariable ? runIn(folder_.path(), command, url)
                                 : runIn(folder_.path(), command + QStringList{"--records", url});
                EXPECT_EQ(run.code, code(ExitCode::Usage)) << run.describe();
                EXPECT_TRUE(run.err.contains(QStringLiteral("~/.pgpass"))) << run.describe();
                EXPECT_TRUE(run.err.contains(fromVariable ? QStringLiteral("TAVREL_RECORDS")
                                                          : QStringLiteral("--records")))
                    << run.describe();
                for (const QString& stream : {run.out, run.err}) {
                    EXPECT_FALSE(stream.contains(QLatin1String(c.secret), Qt::CaseInsensitive))
                        << run.describe();
                    EXPECT_FALSE(stream.contains(QStringLiteral("u%3A"))) << run.describe();
                }
            }
        }
    }
    EXPECT_TRUE(radio_.received().isEmpty()) << "the radio was touched";
    EXPECT_EQ(entries(), before);
}

// A misspelt URL made a SQLite file of that name: the bench recorded locally while the line
// thought it recorded on the server.
TEST_F(CliRecordsLocations, AMisspeltUrlIsAUsageErrorAndMakesNoFile) {
    const QStringList before = entries();
    for (const QString& url : {QStringLiteral("postgresql:/mei@db-host/tavrel"),
                               QStringLiteral("postgresql//mei@db-host/tavrel")}) {
        for (const QStringList& command : commands()) {
            for (const bool fromVariable : {false, true}) {
                SCOPED_TRACE((command.join(' ') + " " + url).toStdString());
                const CliRun run =
                    fromVariable ? runIn(folder_.path(), command, url)
                                 : runIn(folder_.path(), command + QStringList{"--records", url});
                EXPECT_EQ(run.code, code(ExitCode::Usage)) << run.describe();
                EXPECT_TRUE(run.err.contains(QStringLiteral("postgresql://USER@HOST")))
                    << run.describe();
            }
        }
    }
    EXPECT_TRUE(radio_.received().isEmpty()) << "the radio was touched";
    EXPECT_EQ(entries(), before);
}

// A folder, a device or a FIFO is no place for records: refused with status 3 before SQLite
// writes into it or leaves a journal beside it, recorded or not, and before the radio.
TEST_F(CliRecordsLocations, ARecordsPlaceThatIsNoFileIsRefusedBeforeTheRadio) {
    const QString fifo = folder_.filePath(QStringLiteral("records.fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString directory = folder_.filePath(QStringLiteral("records"));
    ASSERT_TRUE(QDir().mkdir(directory));
    const QStringList before = entries();
    for (const QString& place : {directory, fifo, QStringLiteral("/dev/null")}) {
        for (const QStringList& command : commands()) {
            SCOPED_TRACE((command.join(' ') + " --records " + place).toStdString());
            const CliRun run = runIn(folder_.path(), command + QStringList{"--records", place});
            EXPECT_EQ(run.code, code(ExitCode::File)) << run.describe();
            EXPECT_TRUE(run.err.contains(place)) << run.describe();
        }
    }
    EXPECT_TRUE(radio_.received().isEmpty()) << "the radio was touched";
    EXPECT_EQ(entries(), before);
    EXPECT_TRUE(QDir(directory).isEmpty());
}

// A port's name comes from the system and is kept as it was given: history prints it, and
// every other text of a record, with its control characters written out.
TEST_F(CliRecordsLocations, HistoryPrintsNoControlCharacterOfARecord) {
    const QString records = folder_.filePath(QStringLiteral("records.sqlite"));
    records::UnitRecord record = test::tuningRecord(QStringLiteral("4711"), knownBlock(),
                                                    knownBlock(), QDateTime::currentDateTimeUtc());
    record.port = QStringLiteral("/dev/tty\x1b]0;owned\x07");
    record.device = QStringLiteral("/dev/ttyUSB") + QChar(0x202E) + QStringLiteral("1");
    record.usbProduct = QStringLiteral("Cable") + QChar(0x9B) + QStringLiteral("2J");
    ASSERT_TRUE(test::appendRecords(records, {record}));
    for (const QStringList& arguments :
         {QStringList{"history", "4711"}, QStringList{"history"},
          QStringList{"history", "--json", "4711"}, QStringList{"history", "--csv", "4711"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const CliRun run = runIn(folder_.path(), arguments + QStringList{"--records", records});
        ASSERT_EQ(run.code, 0) << run.describe();
        for (const QChar c : run.out) {
            EXPECT_TRUE(c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
                        !records::isControlCharacter(c.unicode()))
                << "U+" << std::hex << static_cast<int>(c.unicode()) << "\n"
                << run.describe();
        }
        if (arguments.contains(QStringLiteral("--json"))) {
            // The program reading the JSON still gets the port as it was recorded.
            const QJsonDocument json = QJsonDocument::fromJson(run.out.toUtf8());
            EXPECT_EQ(json[QStringLiteral("records")][0][QStringLiteral("port")].toString(),
                      record.port);
            EXPECT_EQ(json[QStringLiteral("records")][0][QStringLiteral("device")].toString(),
                      record.device);
        } else {
            EXPECT_TRUE(run.out.contains(QStringLiteral("/dev/tty\\x1B]0;owned\\x07")))
                << run.describe();
        }
    }
}

// A file's name is the technician's text too: every message shows it written out.
TEST(CliShownNames, AFileNameShowsItsControlCharactersWrittenOut) {
    EXPECT_EQ(shown(QStringLiteral("unit\x1b[2J") + QChar(0x202E) + QStringLiteral(".bin")),
              QStringLiteral("$'unit\\x1b[2J\\xe2\\x80\\xae.bin'"));
    EXPECT_EQ(shown(QStringLiteral("line 2/4711 Ø.bin")), QStringLiteral("'line 2/4711 Ø.bin'"));
}

// One limit for both stores: a unit's identity or an operator's name of 256 characters (four
// bytes each here) is recorded on SQLite and on PostgreSQL alike, one more is refused before
// the radio is touched; and so are the direction marks.
class CliRecordsNames : public tavrel::test::RecordsBackendTest {
protected:
    CliRun cli(const QStringList& arguments, const QByteArray& input = {}) {
        return runIn(folder_.path(), arguments + QStringList{"--records", url_}, {}, input);
    }
    VirtualRadio radio_;
};

TEST_P(CliRecordsNames, OneLengthLimitOnEveryStoreAndNoDirectionMarks) {
    radio_.setMemoryImage(imageWith(knownBlock()));
    const QString meter = QString::fromUtf8("\xF0\x9F\x93\xBB");
    const QString longest = meter.repeated(256);
    const QString tooLong = meter.repeated(257);

    CliRun run = cli({"read", "--port", radio_.devicePath(), "--unit", longest, "--operator",
                      longest, "--records-required", "a.bin"});
    ASSERT_EQ(run.code, 0) << run.describe();
    {
        std::unique_ptr<records::RecordStore> store = openStore();
        ASSERT_TRUE(store);
        auto history = store->unitHistory(longest);
        ASSERT_TRUE(history.ok()) << history.error().message.toStdString();
        ASSERT_EQ(history->size(), 1);
        EXPECT_EQ(history->first().unit, longest);
        EXPECT_EQ(history->first().operatorName, longest);
    }
    radio_.clearRecord();

    const QString turned = QStringLiteral("47") + QChar(0x202E) + QStringLiteral("11");
    const QString isolated = QStringLiteral("mei") + QChar(0x2067);
    const QString separated = QStringLiteral("47") + QChar(0x2028) + QStringLiteral("11");
    const struct {
        QStringList options;
        QByteArray input;
        const char* message;
    } refused[] = {
        {{"--unit", tooLong}, {}, "--unit: the unit's identity is longer than 256 characters"},
        {{"--unit", "-"}, tooLong.toUtf8() + "\n", "is longer than 256 characters"},
        {{"--unit", "4711", "--operator", tooLong}, {}, "--operator: the name is longer"},
        {{"--unit", turned}, {}, "--unit: the unit's identity holds a control character"},
        {{"--unit", separated}, {}, "--unit: the unit's identity holds a control character"},
        {{"--unit", "-"}, turned.toUtf8() + "\n", "holds a control character"},
        {{"--unit", "4711", "--operator", isolated}, {}, "--operator: the name holds a control"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.message);
        run = cli(QStringList{"read", "--port", radio_.devicePath(), "b.bin"} + c.options, c.input);
        EXPECT_EQ(run.code, code(ExitCode::Usage)) << run.describe();
        EXPECT_TRUE(run.err.contains(QLatin1String(c.message))) << run.describe();
    }
    EXPECT_TRUE(radio_.received().isEmpty()) << "the radio was touched";
    EXPECT_FALSE(QFileInfo::exists(folder_.filePath(QStringLiteral("b.bin"))));
    std::unique_ptr<records::RecordStore> store = openStore();
    ASSERT_TRUE(store);
    auto check = store->check();
    ASSERT_TRUE(check.ok());
    EXPECT_EQ(check->checked, 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, CliRecordsNames,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         tavrel::test::backendName);

}  // namespace
}  // namespace tavrel::cli
