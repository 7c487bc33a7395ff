// "tavrel-cli ports": every COM number with whether it opens now and why not, for people and
// for programs.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>

#include "Commands.h"
#include "ConsoleReport.h"
#include "PortMapping.h"
#include "PortsCommand.h"
#include "SerialCommControl.h"
#include "VirtualRadio.h"

namespace tavrel::cli {
namespace {

// The tests also spell these numbers out as text, COM5 and COM6 among them, so a change here has
// to be carried into those strings.
constexpr int kFree = 5;
constexpr int kAbsent = 6;
constexpr int kHeld = 7;

// COM5 a free radio, COM6 a device node that does not exist, COM7 a radio another program
// holds; every other number has no device.
PortNaming benchNaming(const QString& free, const QString& held) {
    PortNaming naming;
    // The lambda copies both paths, so the naming keeps working after the arguments are gone.
    naming.deviceOf = [free, held](int n) {
        switch (n) {
            case kFree:
                return free;
            case kAbsent:
                return QStringLiteral("/nonexistent/tavrel-ports/ttyUSB9");
            case kHeld:
                return held;
            default:
                return QString();
        }
    };
    return naming;
}

class PortsCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The number comes before the opening: naming_ turns 7 into the device path of heldRadio_,
        // and that is the device holder_ then opens.
        holder_.setCommPort(kHeld);
        holder_.setPortOpen(true);
    }
    void TearDown() override { holder_.setPortOpen(false); }

    // Prints what the ports command prints, from a survey through the bench's naming.
    int run(const QStringList& arguments) {
        QTextStream out(&out_);
        QTextStream err(&err_);
        Console console{out, err, false};
        // An inventory of empty folders: what this PC's adapters tell is not the test's.
        const QString none = inventoryRoot_.filePath(QStringLiteral("none"));
        const std::vector<PortReport> reports =
            surveyPorts(PortInventory::scan(none, none, none), naming_);
        if (arguments.contains(QStringLiteral("--json"))) {
            printJson(console, portsToJson(reports));
        } else if (arguments.contains(QStringLiteral("--names"))) {
            console.out << formatPortNames(reports);
        } else {
            console.out << formatPortTable(reports);
        }
        return toInt(outputStatus(console));
    }

    QTemporaryDir inventoryRoot_;
    // Declaration order matters: naming_ takes the paths of both radios and holder_ takes naming_,
    // so each must be built before the next. Destruction runs the other way, holder_ first.
    test::VirtualRadio freeRadio_;
    test::VirtualRadio heldRadio_;
    PortNaming naming_ = benchNaming(freeRadio_.devicePath(), heldRadio_.devicePath());
    // Another program's hold on the port.
    SerialCommControl holder_{SerialCommControl::OpenPurpose::Transfer, naming_};
    QString out_;
    QString err_;
};

TEST_F(PortsCommandTest, JsonTellsOfEveryNumberWhetherItOpensAndWhyNot) {
    ASSERT_EQ(run({QStringLiteral("ports"), QStringLiteral("--json")}), 0) << err_.toStdString();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(out_.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << out_.toStdString();
    const QJsonArray ports = document.object().value(QStringLiteral("ports")).toArray();
    ASSERT_EQ(ports.size(), kLastPort - kFirstPort + 1);

    // Looks an entry up by position, so it relies on the array running in number order without
    // gaps: COM5 is at 5 - kFirstPort. The size was asserted first, which keeps the index in
    // range.
    const auto port = [&](int number) { return ports.at(number - kFirstPort).toObject(); };
    const QJsonObject free = port(kFree);
    EXPECT_EQ(free.value(QStringLiteral("name")).toString(), QStringLiteral("COM5"));
    EXPECT_EQ(free.value(QStringLiteral("device")).toString(), freeRadio_.devicePath());
    EXPECT_EQ(free.value(QStringLiteral("state")).toString(), QStringLiteral("free"));
    EXPECT_TRUE(free.value(QStringLiteral("opens")).toBool());
    EXPECT_TRUE(free.value(QStringLiteral("usb")).isNull());  // a pseudo-terminal

    const QJsonObject absent = port(kAbsent);
    EXPECT_EQ(absent.value(QStringLiteral("state")).toString(), QStringLiteral("absent"));
    EXPECT_FALSE(absent.value(QStringLiteral("opens")).toBool());

    const QJsonObject held = port(kHeld);
    EXPECT_EQ(held.value(QStringLiteral("state")).toString(), QStringLiteral("busy"));
    EXPECT_FALSE(held.value(QStringLiteral("opens")).toBool());
    // Held by this very test program, through its lock file: the process is named.
    EXPECT_TRUE(held.value(QStringLiteral("reason"))
                    .toString()
                    .contains(QString::number(QCoreApplication::applicationPid())))
        << held.value(QStringLiteral("reason")).toString().toStdString();
    EXPECT_FALSE(held.value(QStringLiteral("advice")).toString().isEmpty());

    EXPECT_TRUE(holder_.PortOpen()) << "the survey disturbed a port in use";
}

TEST_F(PortsCommandTest, TheTableShowsTheDevicesThereAndCountsTheRest) {
    ASSERT_EQ(run({QStringLiteral("ports")}), 0) << err_.toStdString();
    // The three spaces pin the padding between the name and the device column.
    EXPECT_TRUE(out_.contains(QStringLiteral("COM5   ") + freeRadio_.devicePath()))
        << out_.toStdString();
    // The match stops before the process number, which differs from run to run.
    EXPECT_TRUE(out_.contains(QStringLiteral("busy: in use by process"))) << out_.toStdString();
    // The space after the 6 keeps this from matching a longer number such as COM60.
    EXPECT_FALSE(out_.contains(QStringLiteral("COM6 "))) << out_.toStdString();
    // The count is tied to the range of numbers and to the devices benchNaming hands out; giving
    // one more number a real device changes it.
    EXPECT_TRUE(out_.contains(QStringLiteral("97 other numbers have no device.")))
        << out_.toStdString();
}

// What the shell's completion of --port offers: the numbers whose device is there, free or
// busy, and no number without one.
TEST_F(PortsCommandTest, TheNamesAreTheNumbersWhoseDeviceIsThereOneALine) {
    ASSERT_EQ(run({QStringLiteral("ports"), QStringLiteral("--names")}), 0) << err_.toStdString();
    EXPECT_EQ(out_, QStringLiteral("COM5\nCOM7\n"));
}

TEST(PortsCommandLine, TakesJsonAndNoFile) {
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    Console console{outStream, errStream, false};
    // This goes through runCli with the program's name first, as on a real command line. The stray
    // x stands where a FILE would, and has to end in a usage error.
    EXPECT_EQ(runCli({QStringLiteral("tavrel-cli"), QStringLiteral("ports"), QStringLiteral("x")},
                     console),
              toInt(ExitCode::Usage));
    errStream.flush();
    EXPECT_TRUE(err.contains(QStringLiteral("ports takes no FILE"))) << err.toStdString();
}

}  // namespace
}  // namespace tavrel::cli
