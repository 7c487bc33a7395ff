// The first command asked for runs, whatever follows it, and a key held down presses once:
// the window's keys and clicks against the virtual radio, through the real transfer window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>
#include <ostream>

#include "Eventually.h"
#include "FormComPort.h"
#include "HeldKeys.h"
#include "MainWindowFixture.h"
#include "ModalAnswerer.h"
#include "VirtualRadio.h"

namespace tavrel {
namespace {

using test::eventually;
using test::ModalAnswerer;
using test::VirtualRadio;
using Kind = VirtualRadio::Frame::Kind;

class FirstCommandWins : public test::MainWindow {
protected:
    void SetUp() override {
        // Paced as a real line is, so a transfer lasts long enough for what follows its
        // command to arrive while it runs.
        radio = std::make_unique<VirtualRadio>(true);
        mapPort(1, radio->devicePath());
        MainWindow::SetUp();
        showActive();
    }
    void TearDown() override {
        form.reset();
        radio.reset();
        mapNoPorts();
    }

    /** Runs the steps from the event loop, each after its delay, and waits until all ran. */
    void runQueued(const std::vector<std::pair<int, std::function<void()>>>& steps) {
        std::size_t done = 0;
        for (const auto& [delay, step] : steps) {
            QTimer::singleShot(delay, form.get(), [&done, step] {
                step();
                ++done;
            });
        }
        ASSERT_TRUE(eventually([&] { return done == steps.size(); }, 60000, "the commands"));
        // Anything still due (an access key's delayed press) has its chance to run.
        QTest::qWait(300);
        ASSERT_TRUE(eventually([] { return QApplication::activeModalWidget() == nullptr; },
                               60000, "the last window"));
    }

    int framesOf(Kind kind) const { return radio->frameCount(kind); }

    std::unique_ptr<VirtualRadio> radio;
};

TEST_F(FirstCommandWins, AltRThenAClickOnWriteRunsOnlyTheRead) {
    ModalAnswerer answerer;
    runQueued({{0, [&] { QTest::keyClick(form.get(), Qt::Key_R, Qt::AltModifier); }},
               {40, [&] { QTest::mouseClick(form->CommandWrite, Qt::LeftButton); }}});
    EXPECT_EQ(answerer.boxTexts(), QStringList{QStringLiteral("读取成功")});
    EXPECT_EQ(framesOf(Kind::ReadRequest), 16);
    EXPECT_EQ(framesOf(Kind::WriteFrame), 0);
}

TEST_F(FirstCommandWins, AClickOnWriteThenAltRRunsOnlyTheWrite) {
    ModalAnswerer answerer;
    runQueued({{0, [&] { QTest::mouseClick(form->CommandWrite, Qt::LeftButton); }},
               {40, [&] { QTest::keyClick(form.get(), Qt::Key_R, Qt::AltModifier); }}});
    EXPECT_EQ(answerer.boxTexts(), QStringList{QStringLiteral("写入成功")});
    EXPECT_EQ(framesOf(Kind::ReadRequest), 0);
    EXPECT_EQ(framesOf(Kind::WriteFrame), 16);
}

/**
 * A key's auto-repeat, as a held key sends it, to whatever has the keyboard: a press with the
 * repeat flag, or (flagged false, as the X server's repeats come where the keyboard moved
 * between windows) a release and a press of the same time, neither flagged.
 */
void repeatPress(Qt::Key key, bool flagged, quint64 time) {
    QWidget* target = QApplication::focusWidget();
    if (target == nullptr) {
        target = QApplication::activeWindow();
    }
    if (target == nullptr) {
        return;
    }
    const QString text = key == Qt::Key_Return ? QStringLiteral("\r")
                         : key == Qt::Key_Space ? QStringLiteral(" ")
                                                : QString();
    if (!flagged) {
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text, false);
        release.setTimestamp(time);
        QApplication::sendEvent(target, &release);
        target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : target;
    }
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text, flagged);
    press.setTimestamp(time);
    QApplication::sendEvent(target, &press);
}

struct HeldKeyCase {
    const char* name;
    Qt::Key key;
    QPushButton* FormMain::*button;
    const char* box;  // the box the command ends with; null for the port dialog
    Kind frames;
    bool flagged;  // the repeats carry the repeat flag
};

void PrintTo(const HeldKeyCase& held, std::ostream* os) { *os << held.name; }

class KeyHeldDown : public FirstCommandWins, public ::testing::WithParamInterface<HeldKeyCase> {};

// The key goes down on a focused button and stays down: its repeats come every 30 ms, into
// the transfer window, the box and the main window again. The command runs once and its box
// or dialog stays open until the key is pressed anew.
TEST_P(KeyHeldDown, RunsItsCommandOnceAndClosesNothingUnseen) {
    const HeldKeyCase& held = GetParam();
    QPushButton* button = (*form).*(held.button);
    button->setFocus();
    int opened = 0;
    int repeatsWhileOpen = 0;
    bool stayedOpen = false;
    quint64 time = 1000;
    QTimer repeats;
    repeats.setInterval(30);
    QObject::connect(&repeats, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        const bool last = modal != nullptr &&
                          (held.box != nullptr
                               ? qobject_cast<QMessageBox*>(modal) != nullptr &&
                                     static_cast<QMessageBox*>(modal)->text() ==
                                         QString::fromUtf8(held.box)
                               : qobject_cast<FormComPort*>(modal) != nullptr);
        if (last && ++repeatsWhileOpen == 1) {
            ++opened;
        }
        if (last && repeatsWhileOpen > 20) {
            repeatsWhileOpen = 0;
            stayedOpen = true;
            // Pressed anew: that closes it.
            QTest::keyClick(modal->focusWidget() != nullptr ? modal->focusWidget() : modal,
                            held.key);
            return;
        }
        time += 30;
        repeatPress(held.key, held.flagged, time);
    });
    runQueued({{0,
                [&] {
                    repeats.start();
                    QTest::keyPress(button, held.key);
                    QTest::keyRelease(button, held.key);
                }},
               {0, [] {}}});
    // Held on past the command's end: the button it started from takes no repeat either.
    QTest::qWait(600);
    repeats.stop();
    ASSERT_TRUE(eventually([] { return QApplication::activeModalWidget() == nullptr; }, 60000,
                           "the last window"));
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(stayedOpen) << "closed by the key's repeats";
    if (held.box != nullptr) {
        EXPECT_EQ(framesOf(held.frames), 16);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyHeldDown,
    ::testing::Values(
        HeldKeyCase{"EnterOnWrite", Qt::Key_Return, &FormMain::CommandWrite, "写入成功",
                    Kind::WriteFrame, true},
        HeldKeyCase{"EnterOnRead", Qt::Key_Return, &FormMain::CommandRead, "读取成功",
                    Kind::ReadRequest, true},
        HeldKeyCase{"SpaceOnWrite", Qt::Key_Space, &FormMain::CommandWrite, "写入成功",
                    Kind::WriteFrame, true},
        HeldKeyCase{"EnterOnPortChoice", Qt::Key_Return, &FormMain::CommandComPort, nullptr,
                    Kind::ReadRequest, true},
        HeldKeyCase{"EnterOnWriteUnflagged", Qt::Key_Return, &FormMain::CommandWrite,
                    "写入成功", Kind::WriteFrame, false},
        HeldKeyCase{"EnterOnPortChoiceUnflagged", Qt::Key_Return, &FormMain::CommandComPort,
                    nullptr, Kind::ReadRequest, false}),
    [](const ::testing::TestParamInfo<HeldKeyCase>& param) { return param.param.name; });

// The X server repeats a held key as a release and a press of the same time; the flag that
// says so is lost where the keyboard moves to another window between the two.
TEST(HeldKeysRule, APressOfTheSameTimeAsTheReleaseBeforeItIsARepeat) {
    HeldKeys keys;
    const auto event = [](QEvent::Type type, quint64 time, bool flagged = false) {
        auto key = std::make_unique<QKeyEvent>(type, Qt::Key_Return, Qt::NoModifier,
                                               QStringLiteral("\r"), flagged);
        key->setTimestamp(time);
        return key;
    };
    EXPECT_FALSE(keys.isRepeat(*event(QEvent::KeyPress, 1000)));
    EXPECT_FALSE(keys.isRepeat(*event(QEvent::KeyRelease, 1660)));
    EXPECT_TRUE(keys.isRepeat(*event(QEvent::KeyPress, 1660)));
    EXPECT_FALSE(keys.isRepeat(*event(QEvent::KeyRelease, 1700)));
    EXPECT_FALSE(keys.isRepeat(*event(QEvent::KeyPress, 1900)));  // let go, and pressed anew
    EXPECT_TRUE(keys.isRepeat(*event(QEvent::KeyPress, 1940, true)));
    // Without times (events made by a program) only the flag tells.
    EXPECT_FALSE(keys.isRepeat(*event(QEvent::KeyRelease, 0)));
    EXPECT_FALSE(keys.isRepeat(*event(QEvent::KeyPress, 0)));
}

}  // namespace
}  // namespace tavrel
