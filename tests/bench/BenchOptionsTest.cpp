/*
 * Checks the benchmark's command line and its port choice, each with a table of cases. Argument
 * lists go through parseBenchOptions, and the result is compared field by field, or the refusal
 * text is searched for an expected part. Port cases open a FormComPort over a chosen set of
 * openable ports, play the keys from portChoiceKeys into it and read the outcome from the global
 * ComPortNumber. That global carries both the starting port and the result, so the fixture saves
 * and restores it around each test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "BenchOptions.h"
#include "DialogDriver.h"
#include "FormComPort.h"
#include "PortBench.h"
#include "TransferGlobals.h"

namespace tavrel::bench {
namespace {

// ---- The command line ----------------------------------------------------------------------

struct OptionsCase {
    std::vector<std::string> args;
    std::optional<BenchOptions> expected;  // nothing: refused
    std::string errorPart;                 // what the refusal says
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// OptionsCase. The quotes make an empty argument visible in the output.
void PrintTo(const OptionsCase& c, std::ostream* out) {
    *out << "args:";
    for (const std::string& arg : c.args) {
        *out << " '" << arg << "'";
    }
}

class BenchOptionsTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(BenchOptionsTest, TakesWhatItNeedsAndRefusesTheRest) {
    const OptionsCase& c = GetParam();
    std::string error;
    const std::optional<BenchOptions> options = parseBenchOptions(c.args, error);
    // Fatal on a mismatch, because the comparisons below dereference both optionals after testing
    // only one.
    ASSERT_EQ(options.has_value(), c.expected.has_value()) << error;
    if (options) {
        EXPECT_EQ(options->runs, c.expected->runs);
        EXPECT_EQ(options->com, c.expected->com);
        EXPECT_EQ(options->display, c.expected->display);
        EXPECT_EQ(options->radioOnly, c.expected->radioOnly);
        EXPECT_EQ(options->help, c.expected->help);
    } else {
        // Only a part has to match, so the rest of the wording may change freely.
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    }
}

// The values fill BenchOptions by position, so the order here must follow its field declarations;
// help keeps its default of false.
BenchOptions with(int runs, int com, std::string display, int radioOnly) {
    return BenchOptions{runs, com, std::move(display), radioOnly};
}

BenchOptions helpOnly(int runs) {
    BenchOptions options = with(runs, 99, "", 0);
    options.help = true;
    return options;
}

// 0 and 100 lie just outside the port range of 1 to 99. "12x" is refused because the number parser
// stops at the x, before the end of the text. In the last case parsing returns at -h: the 3
// already read for --runs is kept, and the unknown --link is never reached.
INSTANTIATE_TEST_SUITE_P(
    Cases, BenchOptionsTest,
    ::testing::Values(
        // Without options: 15 runs, the radio on COM99, an X server of its own.
        OptionsCase{{}, with(15, 99, "", 0), ""},
        OptionsCase{{"--com", "12", "--display", ":7", "--runs", "3"}, with(3, 12, ":7", 0), ""},
        OptionsCase{{"--com", "1"}, with(15, 1, "", 0), ""},
        OptionsCase{{"--radio-only", "30", "--com", "64"}, with(15, 64, "", 30), ""},
        OptionsCase{{"--display", "localhost:10.0"}, with(15, 99, "localhost:10.0", 0), ""},
        OptionsCase{{"--com", "0"}, std::nullopt, "from 1 to 99, not 0"},
        OptionsCase{{"--com", "100"}, std::nullopt, "not 100"},
        OptionsCase{{"--com", "COM12"}, std::nullopt, "not COM12"},
        OptionsCase{{"--com", "12x"}, std::nullopt, "not 12x"},
        OptionsCase{{"--com"}, std::nullopt, "--com needs a value"},
        OptionsCase{{"--display", ""}, std::nullopt, "display name"},
        OptionsCase{{"--runs", "0"}, std::nullopt, "above 0, not 0"},
        OptionsCase{{"--runs", "-3"}, std::nullopt, "not -3"},
        OptionsCase{{"--link", "/dev/ttyAMA2"}, std::nullopt, "unknown option --link"},
        // --help asks for the usage alone, whatever else is given.
        OptionsCase{{"--help"}, helpOnly(15), ""},
        OptionsCase{{"--runs", "3", "-h", "--link"}, helpOnly(3), ""}));

// ---- The entry chosen in the port dialog ---------------------------------------------------

/** Plays keys into the port dialog as the benchmark's key presses reach it. */
void play(const std::vector<DialogKey>& keys) {
    for (const DialogKey& key : keys) {
        // Looked up anew for every key, since an earlier key may have moved the focus.
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        if (key.kind == DialogKey::Kind::Type) {
            QTest::keyClicks(target, QString::fromStdString(key.text));
        } else if (key.text == "End") {
            QTest::keyClick(target, Qt::Key_End);
        } else if (key.text == "Return") {
            QTest::keyClick(target, Qt::Key_Return);
        } else {
            FAIL() << "no Qt key for " << key.text;
        }
    }
}

struct ChoiceCase {
    std::set<int> listed;
    int current;  // the port chosen before, selected when the dialog opens
    int com;
};

void PrintTo(const ChoiceCase& c, std::ostream* out) {
    *out << "COM" << c.com << " among";
    for (int n : c.listed) {
        *out << " COM" << n;
    }
    *out << ", COM" << c.current << " selected";
}

class PortChoiceTest : public ::testing::TestWithParam<ChoiceCase> {
protected:
    // The dialog's choice lands in a global, which would otherwise carry over into later tests of
    // the same process.
    void SetUp() override { saved_ = ComPortNumber; }
    void TearDown() override { ComPortNumber = saved_; }

private:
    std::int16_t saved_ = 1;
};

TEST_P(PortChoiceTest, PicksExactlyThatNumberWhereverItStandsInTheList) {
    const ChoiceCase& c = GetParam();
    test::PortBench ports;
    ports.openable = c.listed;
    // Set before the dialog is built, so that it starts from this port.
    ComPortNumber = static_cast<std::int16_t>(c.current);
    FormComPort dialog(ports.factory());
    test::execWhileShown(dialog, [&](QDialog&) { play(portChoiceKeys(c.com)); });
    EXPECT_EQ(ComPortNumber, c.com);
}

// With COM1 current and COM1 wanted, typing alone would search onward and stop at COM10; End first
// moves to COM99, from where the search wraps to COM1. In the last case the current port, 1, is
// not among the openable ones.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortChoiceTest,
    ::testing::Values(
        // A number that begins other numbers, first in the list and not.
        ChoiceCase{{1, 10, 12, 97, 99}, 99, 1}, ChoiceCase{{1, 10, 12, 97, 99}, 1, 1},
        ChoiceCase{{3, 10, 12, 99}, 12, 10},
        // Not the highest number, so End alone would have taken another device.
        ChoiceCase{{1, 10, 12, 97, 99}, 1, 12}, ChoiceCase{{5, 33, 64, 98, 99}, 33, 64},
        ChoiceCase{{5, 33, 64, 98, 99}, 5, 99}, ChoiceCase{{9, 90, 99}, 90, 9},
        ChoiceCase{{42}, 1, 42}));

}  // namespace
}  // namespace tavrel::bench
