// The test harness itself: a wait that runs out and a command that does not return fail their
// test. Each such case runs in a child process of this program, whose result is looked at.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QPushButton>
#include <string>

#include "Eventually.h"
#include "FormMain.h"
#include "MainWindowFixture.h"

namespace tavrel {
namespace {

using test::MainWindow;

// ---- Cases that must fail; run only as a child, by the test below ----

TEST(WaitHarness, DISABLED_AWaitThatRunsOut) {
    ASSERT_TRUE(test::eventually([] { return false; }, 50, "nothing"));
}

TEST_F(MainWindow, DISABLED_ACommandThatNeverReturns) {
    showActive();
    // Nobody closes the port dialog.
    run(form->CommandComPort, 300);
}

// ---- The check ----

struct Child {
    int exitCode = -1;
    std::string output;
};

Child runChild(const QString& filter) {
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=") + filter});
    Child result;
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        result.output = "the child did not end within 60 s";
        return result;
    }
    result.output = child.readAll().toStdString();
    if (child.exitStatus() == QProcess::NormalExit) {
        result.exitCode = child.exitCode();
    }
    return result;
}

class FailingCase : public ::testing::TestWithParam<const char*> {};

TEST_P(FailingCase, FailsItsTest) {
    const Child child = runChild(QString::fromUtf8(GetParam()));
    EXPECT_EQ(child.exitCode, 1) << child.output;
    EXPECT_NE(child.output.find("[  FAILED  ]"), std::string::npos) << child.output;
}

INSTANTIATE_TEST_SUITE_P(Harness, FailingCase,
                         ::testing::Values("WaitHarness.DISABLED_AWaitThatRunsOut",
                                           "MainWindow.DISABLED_ACommandThatNeverReturns"),
                         [](const ::testing::TestParamInfo<const char*>& tested) {
                             return std::string(tested.index == 0 ? "AWaitThatRunsOut"
                                                                  : "ACommandThatNeverReturns");
                         });

}  // namespace
}  // namespace tavrel
