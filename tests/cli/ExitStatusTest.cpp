// The exit statuses keep the numbers the README and every help state: a script that tests for
// 4 must go on meaning the port. Every other test compares with the enum, so only this one sees
// a number changed in one place.

#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include "CommandList.h"
#include "DoctorCommand.h"
#include "ExitCode.h"
#include "HelpText.h"

namespace tavrel::cli {
namespace {

/** A status as the README's table and the helps state it: its number and how each words it. */
struct StatusCase {
    ExitCode code;
    int number;
    const char* readme;  // how the README's row begins
    const char* help;    // how the help's line begins, after the number
};

const StatusCase kStatuses[] = {
    {ExitCode::Ok, 0, "success", "success"},
    {ExitCode::Internal, 1, "an internal error", "internal error"},
    {ExitCode::Usage, 2, "usage:", "usage:"},
    {ExitCode::File, 3, "file:", "file:"},
    {ExitCode::Port, 4, "port:", "port:"},
    {ExitCode::Radio, 5, "radio:", "radio:"},
    {ExitCode::Mismatch, 6, "the radio's block differs", "mismatch:"},
    {ExitCode::Refused, 7, "the checks refused", "refused:"},
    {ExitCode::OutOfLimits, 8, "`check`:", "out of limits:"},
    {ExitCode::NoRecords, 9, "no records:", "no records:"},
};

int documented(ExitCode code) {
    for (const StatusCase& status : kStatuses) {
        if (status.code == code) {
            return status.number;
        }
    }
    ADD_FAILURE() << "exit status " << toInt(code) << " is not in the table";
    return -1;
}

QString readme() {
    QFile file(QStringLiteral(TAVREL_SOURCE_DIR "/README.md"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    return QString::fromUtf8(file.readAll());
}

// The README's exit status table: number, then the meaning.
QMap<int, QString> readmeTable() {
    QMap<int, QString> rows;
    const QStringList lines = readme().split(QLatin1Char('\n'));
    const qsizetype header = lines.indexOf(QStringLiteral("| status | meaning |"));
    EXPECT_GE(header, 0) << "the README has no exit status table";
    if (header < 0) {
        return rows;
    }
    static const QRegularExpression row(QStringLiteral(R"(^\| (\d+) \| (.*) \|$)"));
    for (qsizetype i = header + 2; i < lines.size() && lines[i].startsWith(QLatin1Char('|')); ++i) {
        const QRegularExpressionMatch match = row.match(lines[i]);
        EXPECT_TRUE(match.hasMatch()) << lines[i].toStdString();
        rows.insert(match.captured(1).toInt(), match.captured(2));
    }
    return rows;
}

// A help's "Exit status:" lines: number, then the first line of its meaning.
QMap<int, QString> helpTable(const QString& help) {
    QMap<int, QString> lines;
    const qsizetype start = help.indexOf(QStringLiteral("Exit status:\n"));
    EXPECT_GE(start, 0) << help.toStdString();
    static const QRegularExpression line(QStringLiteral(R"(^  (\d+)  (.*)$)"),
                                         QRegularExpression::MultilineOption);
    QRegularExpressionMatchIterator it = line.globalMatch(help.mid(start));
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        lines.insert(match.captured(1).toInt(), match.captured(2));
    }
    return lines;
}

QString oneLine(const QString& text) { return text.simplified(); }

class ExitStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ExitStatus, KeepsTheNumberTheReadmeAndTheHelpState) {
    const StatusCase& c = GetParam();
    EXPECT_EQ(toInt(c.code), c.number);

    const QMap<int, QString> rows = readmeTable();
    ASSERT_TRUE(rows.contains(c.number)) << "README has no row " << c.number;
    EXPECT_TRUE(rows[c.number].startsWith(QLatin1String(c.readme))) << rows[c.number].toStdString();

    const QMap<int, QString> help = helpTable(exitStatusText());
    ASSERT_TRUE(help.contains(c.number)) << "the help has no line " << c.number;
    EXPECT_TRUE(help[c.number].startsWith(QLatin1String(c.help))) << help[c.number].toStdString();
    // The line a command's help gives for this status is the same one.
    const QMap<int, QString> alone = helpTable(exitStatusText(std::vector<ExitCode>{c.code}));
    EXPECT_EQ(alone.value(c.number), help[c.number]);
}

INSTANTIATE_TEST_SUITE_P(Table, ExitStatus, ::testing::ValuesIn(kStatuses),
                         [](const ::testing::TestParamInfo<StatusCase>& param) {
                             return "Status" + std::to_string(param.param.number);
                         });

TEST(ExitStatusTest, TheReadmeAndTheHelpListEveryStatusAndNoOther) {
    QSet<int> numbers;
    for (const StatusCase& status : kStatuses) {
        numbers.insert(status.number);
    }
    const QList<int> readmeNumbers = readmeTable().keys();
    EXPECT_EQ(QSet<int>(readmeNumbers.begin(), readmeNumbers.end()), numbers);
    const QList<int> helpNumbers = helpTable(exitStatusText()).keys();
    EXPECT_EQ(QSet<int>(helpNumbers.begin(), helpNumbers.end()), numbers);
}

// Each command's help lists 0 to 3, which every command gives, and its own statuses, under the
// numbers and the names of the table; the words after the name are the command's own.
TEST(ExitStatusTest, EachCommandsHelpStatesItsStatusesByTheirNumbers) {
    for (const CliCommand* command : allCommands()) {
        SCOPED_TRACE(command->name.toStdString());
        QSet<int> expected{0, 1, 2, 3};
        for (const ExitCode code : command->statuses) {
            expected.insert(documented(code));
        }
        const QMap<int, QString> lines = helpTable(commandHelp(*command));
        const QList<int> numbers = lines.keys();
        EXPECT_EQ(QSet<int>(numbers.begin(), numbers.end()), expected);
        for (const StatusCase& status : kStatuses) {
            if (lines.contains(status.number)) {
                EXPECT_TRUE(lines[status.number].startsWith(QLatin1String(status.help)))
                    << lines[status.number].toStdString();
            }
        }
    }
}

// The doctor's help and the README say which number each of its verdicts gives.
TEST(ExitStatusTest, TheDoctorGivesTheNumbersItsHelpAndTheReadmeState) {
    const QString sentence = QStringLiteral(
        "Exit status 0 when the radio answered, 4 when the port or the cable is at fault");
    EXPECT_TRUE(oneLine(doctorCommand().description).contains(sentence));
    EXPECT_TRUE(oneLine(readme()).contains(sentence));
    EXPECT_TRUE(oneLine(doctorCommand().description)
                    .contains(QStringLiteral("5 when the cable is good and the radio is not")));
    EXPECT_TRUE(oneLine(readme()).contains(
        QStringLiteral("5 when the cable is good and the radio is not")));

    struct Finding {
        DoctorFinding finding;
        DoctorStep step;
        int number;
    };
    for (const Finding& f : {
             Finding{DoctorFinding::RadioAnswered, DoctorStep::Radio, 0},
             Finding{DoctorFinding::PortUnavailable, DoctorStep::Port, 4},
             Finding{DoctorFinding::LineNotSet, DoctorStep::Line, 4},
             Finding{DoctorFinding::StrayBytes, DoctorStep::Quiet, 4},
             Finding{DoctorFinding::NoEcho, DoctorStep::Echo, 4},
             Finding{DoctorFinding::BadEcho, DoctorStep::Echo, 4},
             Finding{DoctorFinding::BadEcho, DoctorStep::Radio, 4},
             Finding{DoctorFinding::PortLost, DoctorStep::Echo, 4},
             Finding{DoctorFinding::RadioEchoOnly, DoctorStep::Radio, 5},
             Finding{DoctorFinding::RadioWrongAnswer, DoctorStep::Radio, 5},
         }) {
        DoctorReport report;
        report.finding = f.finding;
        report.failedStep = f.step;
        EXPECT_EQ(toInt(doctorExitCode(report)), f.number) << static_cast<int>(f.finding);
    }
}

}  // namespace
}  // namespace tavrel::cli
