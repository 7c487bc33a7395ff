// The window's command line: the port it starts on, and whether it reports its transfers.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "CaseNames.h"
#include "WindowOptions.h"

namespace tavrel {
namespace {

using Answer = WindowOptions::Answer;

// COM5 leads to a radio in a folder of the test's own, reached also through a stable name;
// COM33 to an adapter that is not plugged in; every other number to nothing.
class WindowOptionsBench {
public:
    WindowOptionsBench() {
        QFile radio(path("radio"));
        ready_ = radio.open(QIODevice::WriteOnly) &&
                 QFile::link(path("radio"), path("usb-Bridge_0001-if00"));
    }
    bool ready() const { return ready_; }
    QString folder() const { return folder_.path(); }
    QString path(const char* name) const { return folder_.filePath(QString::fromLatin1(name)); }
    PortNaming naming() const {
        PortNaming named;
        const QString radio = path("radio");
        const QString adapter = path("ttyUSB0");
        named.deviceOf = [radio, adapter](int number) {
            return number == 5 ? radio : number == 33 ? adapter : QString();
        };
        return named;
    }

private:
    QTemporaryDir folder_;
    bool ready_ = false;
};

struct OptionsCase {
    std::vector<const char*> arguments;  // {DIR} is the bench's folder
    Answer answer;
    std::optional<int> port;
    bool report;
    const char* error;  // part of the message; nullptr when the arguments are taken
};

class WindowOptionsTable : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(WindowOptionsTable, ReadsTheArgumentsInOrder) {
    const WindowOptionsBench bench;
    ASSERT_TRUE(bench.ready());
    const OptionsCase& c = GetParam();
    QStringList arguments;
    for (const char* argument : c.arguments) {
        arguments << QString::fromUtf8(argument).replace(QStringLiteral("{DIR}"), bench.folder());
    }
    QString error;
    const std::optional<WindowOptions> options =
        parseWindowOptions(arguments, bench.naming(), error);
    if (c.error != nullptr) {
        EXPECT_FALSE(options.has_value());
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << error.toStdString();
        return;
    }
    ASSERT_TRUE(options.has_value()) << error.toStdString();
    EXPECT_EQ(options->answer, c.answer);
    EXPECT_EQ(options->port, c.port);
    EXPECT_EQ(options->report, c.report);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, WindowOptionsTable,
    ::testing::Values(
        // As the window always started: on COM1, reporting nothing; Qt's own options pass.
        OptionsCase{{}, Answer::Run, std::nullopt, false, nullptr},
        OptionsCase{{"-platform", "offscreen", "-style", "fusion"},
                    Answer::Run,
                    std::nullopt,
                    false,
                    nullptr},
        OptionsCase{{"--help"}, Answer::Help, std::nullopt, false, nullptr},
        OptionsCase{{"-h"}, Answer::Help, std::nullopt, false, nullptr},
        OptionsCase{{"--version"}, Answer::Version, std::nullopt, false, nullptr},
        OptionsCase{{"-v"}, Answer::Version, std::nullopt, false, nullptr},
        // --port by number, in any case.
        OptionsCase{{"--port", "COM5"}, Answer::Run, 5, false, nullptr},
        OptionsCase{{"--port", "com99", "--report"}, Answer::Run, 99, true, nullptr},
        OptionsCase{{"--report", "--port=Com1"}, Answer::Run, 1, true, nullptr},
        OptionsCase{{"--port", "COM07"}, Answer::Run, 7, false, nullptr},
        // A number need not lead to a device that is there: the transfer window says so.
        OptionsCase{{"--port", "COM64"}, Answer::Run, 64, false, nullptr},
        OptionsCase{{"--report"}, Answer::Run, std::nullopt, true, nullptr},
        // --port by device, a link to it, or a device that is not there now.
        OptionsCase{{"--port", "{DIR}/radio"}, Answer::Run, 5, false, nullptr},
        OptionsCase{
            {"--port", "{DIR}/usb-Bridge_0001-if00", "--report"}, Answer::Run, 5, true, nullptr},
        OptionsCase{{"--port={DIR}/ttyUSB0"}, Answer::Run, 33, false, nullptr},
        // --help and --version answer when they are met.
        OptionsCase{{"--port", "COM5", "--help"}, Answer::Help, 5, false, nullptr},
        OptionsCase{{"--help", "--port", "COM0"}, Answer::Help, std::nullopt, false, nullptr},
        // Wrong PORTs.
        OptionsCase{{"--port", "COM0"}, Answer::Run, std::nullopt, false, "must be 1 to 99"},
        OptionsCase{{"--port", "COM100"}, Answer::Run, std::nullopt, false, "must be 1 to 99"},
        OptionsCase{{"--port", "COM"}, Answer::Run, std::nullopt, false, "is neither COM1..COM99"},
        OptionsCase{
            {"--port", "ttyUSB0"}, Answer::Run, std::nullopt, false, "is neither COM1..COM99"},
        OptionsCase{{"--port="}, Answer::Run, std::nullopt, false, "is neither COM1..COM99"},
        OptionsCase{{"--port", "{DIR}/elsewhere"},
                    Answer::Run,
                    std::nullopt,
                    false,
                    "leads to this device; give it one with TAVREL_PORT_DEVICES=COMn="},
        OptionsCase{{"--port"}, Answer::Run, std::nullopt, false, "--port needs a PORT"},
        OptionsCase{
            {"--report", "--port"}, Answer::Run, std::nullopt, false, "--port needs a PORT"},
        OptionsCase{{"--port", "COM5", "--port", "COM6"},
                    Answer::Run,
                    std::nullopt,
                    false,
                    "--port is given twice"},
        OptionsCase{
            {"--port", "COM0", "--help"}, Answer::Run, std::nullopt, false, "must be 1 to 99"}),
    tavrel::test::namedBy([](const OptionsCase& c) {
        std::string text;
        for (const char* argument : c.arguments) {
            text += std::string(argument) + " ";
        }
        return text;
    }));

}  // namespace
}  // namespace tavrel
