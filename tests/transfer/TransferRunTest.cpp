// The run logic of one transfer on a fake port: load, watchdog, silent restarts, prompts,
// close timer and the globals. Ticks of Timer1 are called by hand where the rule matters and
// left to the timer where the wiring does.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "FakeCommControl.h"
#include "FormProcess.h"
#include "TransferGlobals.h"
#include "TransferRun.h"
#include "TransferRunProbe.h"
#include "TuneLayout.h"

namespace tavrel {
namespace {

using test::bytes;
using test::FakeCommControl;

const QByteArray kAccessCode("WENDLUX");
const QByteArray kEnd = bytes({0x45});
constexpr int kNak = 0x15;

const std::vector<int> kPercents = {0,  6,  13, 19, 25, 31, 38, 44, 50,
                                    56, 63, 69, 75, 81, 88, 94, 100};

/** Names a parameterised case after its name member. */
struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& tested) const {
        return tested.param.name;
    }
};

/** Cases print as their names in failure messages. */
template <class Case>
requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

/** The radio's answer to a frame, after the echo, as a working radio gives it. */
QByteArray radioAnswer(const QByteArray& frame, const TuneImage& memory) {
    if (frame == kAccessCode) {
        return bytes({0x06});
    }
    switch (static_cast<std::uint8_t>(frame[0])) {
        case 0x02:
            return QByteArray(8, '\x5A');
        case 0x06:
            return bytes({0x06});
        case 0x52: {
            const int address =
                static_cast<std::uint8_t>(frame[1]) * 256 + static_cast<std::uint8_t>(frame[2]);
            QByteArray answer = bytes({0x57, frame[1], frame[2], 0x10});
            for (int i = 0; i < layout::kBlockLength; ++i) {
                answer.append(static_cast<char>(memory.at(address + i)));
            }
            return answer;
        }
        case 0x57:
            return bytes({0x06});
        default:
            ADD_FAILURE() << "no answer for frame " << frame.toHex(' ').toStdString();
            return {};
    }
}

TuneImage patternedImage(int seed) {
    TuneImage image;
    for (int address = 0; address < TuneImage::kSize; ++address) {
        image.set(address, static_cast<std::uint8_t>((address * 7 + seed) & 0xFF));
    }
    return image;
}

/**
 * One run on a fake port with every view recorded. The prompt answers from a queue (Cancel
 * when it is empty) after running whilePrompt, which stands for what happens while the box
 * waits for the technician.
 */
struct Bench {
    FakeCommControl port;
    TuneImage image;
    TuneImage radio = patternedImage(3);
    // Made at load, with the direction and the port number, as the window makes it.
    std::optional<TransferRun> made;
    TransferEvents events;
    TransferTiming timing;

    std::deque<PromptAnswer> answers;
    std::function<void()> whilePrompt;
    int prompts = 0;
    std::vector<std::int16_t> retryCountAtPrompt;
    int portOpenings = 0;
    std::vector<float> values;   // the bar, as the window sets it
    std::vector<QString> labels;  // the label, as the window words it
    std::vector<RunOutcome> outcomes;
    std::vector<bool> openAtOutcome;  // whether the port was still open when it was told
    std::vector<CommError> portErrors;
    std::vector<LinkFailure> failures;
    std::vector<LinkFailure> promptFailures;  // what each prompt was given
    int windowClosed = 0;

    static constexpr int kPortNumber = 3;

    TransferRun& run() { return *made; }
    const TransferRun& run() const { return *made; }

    Bench() {
        events.started = [this] { values.push_back(0.0F); };
        events.portOpened = [this] { ++portOpenings; };
        events.progress = [this](double fraction) {
            values.push_back(static_cast<float>(fraction));
            labels.push_back(FormProcess::progressText(TransferRun::progressPercent(fraction)));
        };
        events.finished = [this](RunOutcome outcome) {
            outcomes.push_back(outcome);
            openAtOutcome.push_back(port.PortOpen());
        };
        events.retryPrompt = [this](const LinkFailure& failure) {
            promptFailures.push_back(failure);
            ++prompts;
            retryCountAtPrompt.push_back(probe(run()).RetryCount());
            EXPECT_TRUE(probe(run()).PromptActive());
            if (whilePrompt) {
                const std::function<void()> action = std::exchange(whilePrompt, nullptr);
                action();
            }
            if (answers.empty()) {
                return PromptAnswer::Cancel;
            }
            const PromptAnswer answer = answers.front();
            answers.pop_front();
            return answer;
        };
        events.portError = [this](const CommError& error) { portErrors.push_back(error); };
        events.closeWindow = [this] { ++windowClosed; };
        events.failed = [this](const LinkFailure& failure) { failures.push_back(failure); };
    }

    void load(bool read) {
        made.emplace(port, read, kPortNumber, image, timing);
        made->setEvents(events);
        made->Form_Load();
    }
    /** The echo of the last frame followed by reply, in one receive event. */
    void reply(const QByteArray& answer) { port.receive(port.lastFrame() + answer); }
    /** The radio answers the last frame correctly, n times in a row. */
    void answerCorrectly(int n = 1) {
        for (int i = 0; i < n; ++i) {
            reply(radioAnswer(port.lastFrame(), radio));
        }
    }
    /** A tick of Timer1, which must be switched on. */
    void tick() {
        ASSERT_TRUE(probe(run()).timerActive());
        run().Timer1_Timer();
    }
    int accessCodes() const {
        return static_cast<int>(std::count(port.frames.begin(), port.frames.end(), kAccessCode));
    }
    bool sent(const QByteArray& frame) const {
        return std::find(port.frames.begin(), port.frames.end(), frame) != port.frames.end();
    }
    bool closeTimerRunning() const {
        return probe(run()).FinishRequested() && probe(run()).timerActive() &&
               probe(run()).timerInterval() == TransferRun::kCloseInterval;
    }
    /** The close timer's tick: the run unloads and the window is told to go. */
    void closeTick() {
        ASSERT_TRUE(closeTimerRunning());
        run().Timer1_Timer();
        EXPECT_TRUE(run().unloaded());
        EXPECT_EQ(windowClosed, 1);
    }
};

class TransferRunTest : public ::testing::Test {};

// Loading -----------------------------------------------------------------------------------

TEST_F(TransferRunTest, LoadSetsUpThePortShowsTheDirectionAndSendsTheAccessCode) {
    for (const bool read : {true, false}) {
        SCOPED_TRACE(read ? "read" : "write");
        Bench b;
        b.load(read);

        EXPECT_EQ(b.port.commPort, 3);
        EXPECT_EQ(b.port.settings, QStringLiteral("19200,N,8,1"));
        EXPECT_EQ(b.port.inputMode, 1);
        ASSERT_GE(b.port.thresholds.size(), 2U);
        EXPECT_EQ(b.port.thresholds[0], 0);
        EXPECT_EQ(b.port.thresholds[1], 8);
        EXPECT_TRUE(b.port.PortOpen());
        EXPECT_FALSE(b.run().succeeded());

        EXPECT_EQ(b.portOpenings, 1);
        EXPECT_EQ(b.values, std::vector<float>{0.0F});
        EXPECT_TRUE(b.labels.empty());  // the label keeps its design-time text
        EXPECT_EQ(b.port.frames, std::vector<QByteArray>{kAccessCode});

        // The program's watchdog: 1000 ms, armed with the first frame.
        EXPECT_TRUE(probe(b.run()).timerActive());
        EXPECT_EQ(probe(b.run()).timerInterval(), 1000);
        EXPECT_TRUE(probe(b.run()).AwaitingReply());
        EXPECT_EQ(probe(b.run()).RetryCount(), 0);
        EXPECT_FALSE(probe(b.run()).PromptActive());
        EXPECT_FALSE(probe(b.run()).FinishRequested());
    }
}

TEST_F(TransferRunTest, PortThatCannotBeOpenedIsReportedAndTheWindowClosesAtTheFirstTick) {
    Bench b;
    b.port.openFails = CommError::Kind::Permission;
    b.load(true);

    ASSERT_EQ(b.portErrors.size(), 1U);
    EXPECT_EQ(b.portErrors[0].kind(), CommError::Kind::Permission);
    EXPECT_EQ(b.portErrors[0].device(), QStringLiteral("fake3"));
    EXPECT_EQ(b.portOpenings, 0);  // the window's caption never shows a direction
    EXPECT_TRUE(b.port.frames.empty());
    EXPECT_EQ(b.port.outputCalls, 0);
    EXPECT_EQ(b.prompts, 0);
    EXPECT_EQ(b.run().lastFailure().kind, LinkFailure::Kind::PortUnavailable);
    EXPECT_EQ(b.run().lastFailure().port.device, QStringLiteral("fake3"));
    ASSERT_EQ(b.failures.size(), 1U);
    EXPECT_EQ(b.failures[0].port.device, QStringLiteral("fake3"));

    b.closeTick();
    EXPECT_FALSE(b.run().succeeded());
    EXPECT_TRUE(b.port.frames.empty());
}

// Completion --------------------------------------------------------------------------------

TEST_F(TransferRunTest, CompleteRunShowsEveryStepSendsTheEndByteAndUnloads) {
    for (const bool read : {true, false}) {
        SCOPED_TRACE(read ? "read" : "write");
        Bench b;
        b.image = patternedImage(11);
        const TuneImage imageBefore = b.image;
        b.load(read);
        // H1 to H3, then per block the block answer and the ACK (read) or the ACK (write).
        b.answerCorrectly(read ? 3 + 2 * 16 : 3 + 16);

        ASSERT_TRUE(b.run().succeeded());
        EXPECT_EQ(b.port.lastFrame(), kEnd);
        EXPECT_FALSE(b.port.PortOpen());
        EXPECT_EQ(b.prompts, 0);

        std::vector<QString> expectedLabels;
        std::vector<float> expectedValues{0.0F};  // from the load
        for (int k = 0; k <= 16; ++k) {
            expectedLabels.push_back(QStringLiteral("完成进度:%1%").arg(kPercents[k]));
            expectedValues.push_back(static_cast<float>(k / 16.0));
        }
        EXPECT_EQ(b.labels, expectedLabels);
        EXPECT_EQ(b.values, expectedValues);

        // H1, H2, H3, the blocks in ascending order, the end byte.
        std::vector<QByteArray> expected = {kAccessCode, bytes({0x02}), bytes({0x06})};
        for (int block = 0; block < 16; ++block) {
            const int address = 0x0700 + 16 * block;
            if (read) {
                expected.push_back(bytes({0x52, 0x07, address & 0xFF, 0x10}));
                expected.push_back(bytes({0x06}));
            } else {
                QByteArray frame = bytes({0x57, 0x07, address & 0xFF, 0x10});
                for (int i = 0; i < 16; ++i) {
                    frame.append(static_cast<char>(imageBefore.at(address + i)));
                }
                expected.push_back(frame);
            }
        }
        expected.push_back(kEnd);
        EXPECT_EQ(b.port.frames, expected);

        for (int address = 0x0700; address < 0x0800; ++address) {
            EXPECT_EQ(b.image.at(address), read ? b.radio.at(address) : imageBefore.at(address))
                << std::hex << address;
        }
        EXPECT_TRUE(b.closeTimerRunning());
        b.closeTick();
        EXPECT_TRUE(b.run().succeeded());
    }
}

// The run says how it ended once, as it ends: before the close timer, or at an unload that
// comes first.
struct OutcomeCase {
    const char* name;
    std::function<void(Bench&)> end;
    RunOutcome outcome;
};

class OutcomeTest : public TransferRunTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(OutcomeTest, FinishedTellsHowTheRunEnded) {
    Bench b;
    GetParam().end(b);
    EXPECT_EQ(b.outcomes, std::vector<RunOutcome>{GetParam().outcome});
    if (b.closeTimerRunning()) {
        b.closeTick();
    }
    b.run().Form_Unload();
    EXPECT_EQ(b.outcomes.size(), 1U) << "told once";
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, OutcomeTest,
    ::testing::Values(
        OutcomeCase{"Succeeded",
                    [](Bench& b) {
                        b.load(false);
                        b.answerCorrectly(3 + 16);
                        // The run, which opened the port, has closed it by the time it tells.
                        EXPECT_EQ(b.openAtOutcome, std::vector<bool>{false});
                        EXPECT_EQ(b.port.closeCalls, 1);
                    },
                    RunOutcome::Succeeded},
        OutcomeCase{"SucceededThoughTheCloseFails",
                    [](Bench& b) {
                        // The radio has every block and the end byte: the run is done.
                        b.port.closeFails = true;
                        b.load(false);
                        b.answerCorrectly(3 + 16);
                        EXPECT_EQ(b.port.closeCalls, 1);
                        EXPECT_EQ(b.prompts, 0);
                        EXPECT_TRUE(b.run().succeeded());
                    },
                    RunOutcome::Succeeded},
        OutcomeCase{"Cancelled",
                    [](Bench& b) {
                        b.load(true);
                        b.answerCorrectly(3);
                        b.reply(bytes({kNak}));
                    },
                    RunOutcome::Cancelled},
        OutcomeCase{"PortUnavailable",
                    [](Bench& b) {
                        b.port.openFails = CommError::Kind::NotFound;
                        b.load(true);
                    },
                    RunOutcome::PortUnavailable},
        OutcomeCase{"Abandoned",
                    [](Bench& b) {
                        b.load(true);
                        b.answerCorrectly(5);
                        b.run().Form_Unload();
                    },
                    RunOutcome::Abandoned}),
    [](const ::testing::TestParamInfo<OutcomeCase>& tested) { return tested.param.name; });

TEST_F(TransferRunTest, PercentagesRoundHalvesUp) {
    for (int k = 0; k <= 16; ++k) {
        EXPECT_EQ(TransferRun::progressPercent(k / 16.0), kPercents[k]) << k << "/16";
    }
    EXPECT_EQ(TransferRun::progressPercent(0.004), 0);
    EXPECT_EQ(TransferRun::progressPercent(0.996), 100);
    EXPECT_EQ(FormProcess::progressText(0), QStringLiteral("完成进度:0%"));
    EXPECT_EQ(FormProcess::progressText(6), QStringLiteral("完成进度:6%"));
    EXPECT_EQ(FormProcess::progressText(100), QStringLiteral("完成进度:100%"));
}

// Silence and wrong answers -----------------------------------------------------------------

TEST_F(TransferRunTest, WrongAnswersToTheAccessCodeRestartAtOnceAndTheEleventhPrompts) {
    Bench b;
    b.answers = {PromptAnswer::Retry, PromptAnswer::Cancel};
    b.load(true);
    for (int failure = 1; failure <= 10; ++failure) {
        b.reply(bytes({kNak}));
        // At once: the next access code is out before any tick.
        EXPECT_EQ(b.accessCodes(), failure + 1);
        EXPECT_EQ(probe(b.run()).RetryCount(), failure);
    }
    EXPECT_EQ(b.prompts, 0);
    b.reply(bytes({kNak}));  // the 11th
    EXPECT_EQ(b.prompts, 1);
    EXPECT_EQ(b.retryCountAtPrompt[0], 0);

    // Retry: the access code again, and ten more silent restarts before the next prompt.
    EXPECT_EQ(b.accessCodes(), 12);
    EXPECT_FALSE(probe(b.run()).PromptActive());
    for (int failure = 1; failure <= 10; ++failure) {
        b.reply(bytes({kNak}));
    }
    EXPECT_EQ(b.prompts, 1);
    EXPECT_EQ(b.accessCodes(), 22);
    b.reply(bytes({kNak}));
    EXPECT_EQ(b.prompts, 2);

    // Cancel closes the port at once, then the window goes at the next tick.
    EXPECT_FALSE(b.port.PortOpen());
    EXPECT_EQ(b.accessCodes(), 22);
    b.closeTick();
    EXPECT_FALSE(b.run().succeeded());
}

TEST_F(TransferRunTest, NoAnswerAtAllGivesTenSilentRestartsThenThePrompt) {
    Bench b;
    b.answers = {PromptAnswer::Retry, PromptAnswer::Cancel};
    b.load(false);
    for (int tick = 1; tick <= 10; ++tick) {
        b.tick();
        EXPECT_EQ(b.accessCodes(), tick + 1);
        EXPECT_FALSE(probe(b.run()).PromptActive());
        EXPECT_EQ(probe(b.run()).timerInterval(), 1000);
    }
    EXPECT_EQ(b.prompts, 0);
    b.tick();
    EXPECT_EQ(b.prompts, 1);
    EXPECT_EQ(b.retryCountAtPrompt[0], 0);
    EXPECT_EQ(b.accessCodes(), 12);  // Retry

    for (int tick = 1; tick <= 11; ++tick) {
        b.tick();
    }
    EXPECT_EQ(b.prompts, 2);
    EXPECT_EQ(b.accessCodes(), 22);
    EXPECT_FALSE(b.port.PortOpen());  // Cancel closed it at once
    b.closeTick();
    EXPECT_FALSE(b.run().succeeded());

    // Every failure was reported, the silent ones too.
    EXPECT_EQ(b.failures.size(), 22U);
    for (const LinkFailure& failure : b.failures) {
        EXPECT_EQ(failure.kind, LinkFailure::Kind::NoAnswer);
    }
}

// A late answer behind the prompt can carry the run past the second step, which counts the
// radio as established. Retry still starts a fresh handshake, with its ten silent restarts.
class RetryAfterLateAnswerTest : public TransferRunTest,
                                 public ::testing::WithParamInterface<bool> {};

TEST_P(RetryAfterLateAnswerTest, GivesTheHandshakeTenSilentRestartsAgain) {
    const bool silence = GetParam();
    Bench b;
    b.answers = {PromptAnswer::Retry, PromptAnswer::Cancel};
    b.load(true);
    const auto fail = [&] {
        if (silence) {
            b.tick();
        } else {
            b.reply(bytes({kNak}));
        }
    };
    b.whilePrompt = [&] {
        b.answerCorrectly(2);  // the access code's ACK and the answer to step 2, late
        ASSERT_EQ(b.port.lastFrame(), bytes({0x06}));
        ASSERT_EQ(probe(b.run()).RetryCount(), TransferRun::kSilentRestarts);
    };
    for (int failure = 1; failure <= 11; ++failure) {
        fail();
    }
    ASSERT_EQ(b.prompts, 1);
    EXPECT_EQ(b.accessCodes(), 12) << "Retry sent the access code";
    EXPECT_EQ(probe(b.run()).RetryCount(), 0);

    for (int failure = 1; failure <= 10; ++failure) {
        fail();
        EXPECT_EQ(b.prompts, 1) << "silent restart " << failure;
    }
    EXPECT_EQ(b.accessCodes(), 22);
    fail();
    EXPECT_EQ(b.prompts, 2);
    b.closeTick();
}

INSTANTIATE_TEST_SUITE_P(Prompts, RetryAfterLateAnswerTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& tested) {
                             return std::string(tested.param ? "AfterSilence"
                                                             : "AfterRefusedAccessCode");
                         });

TEST_F(TransferRunTest, WatchdogRunsOnItsOwnTimer) {
    Bench b;
    b.timing.watchdogInterval = 2;
    b.load(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.prompts == 1; }, 10000));
    EXPECT_EQ(b.accessCodes(), 11);
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.run().unloaded(); }, 10000));
    EXPECT_EQ(b.windowClosed, 1);
    EXPECT_FALSE(b.port.PortOpen());
    EXPECT_EQ(b.accessCodes(), 11);
}

/** A clock the test moves by hand: it ticks only when fired, and only while switched on. */
class ManualTimer : public RunTimer {
public:
    void start(int interval) override {
        interval_ = interval;
        active_ = true;
        starts.push_back(interval);
    }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }
    int interval() const override { return interval_; }
    /** The interval has passed: the tick, if the timer is on. */
    void fire() {
        if (active_) {
            active_ = false;
            tick();
        }
    }

    std::vector<int> starts;  // the interval of every switching on

private:
    bool active_ = false;
    int interval_ = 0;
};

// The watchdog gives an answer its whole 1000 ms: each attempt begins only when the run's clock
// has ticked after a full interval, and the clock is switched on with 1000 every time.
TEST_F(TransferRunTest, WatchdogWaitsItsWholeIntervalOnTheRunsClock) {
    Bench b;
    ManualTimer* clock = nullptr;
    b.timing.makeTimer = [&clock] {
        auto made = std::make_unique<ManualTimer>();
        clock = made.get();
        return made;
    };
    b.load(true);
    ASSERT_NE(clock, nullptr);
    for (int attempt = 1; attempt <= 5; ++attempt) {
        EXPECT_EQ(b.accessCodes(), attempt);
        ASSERT_TRUE(clock->isActive());
        EXPECT_EQ(clock->interval(), TransferRun::kWatchdogInterval);
        clock->fire();
    }
    EXPECT_EQ(b.accessCodes(), 6);
    for (const int interval : clock->starts) {
        EXPECT_EQ(interval, TransferRun::kWatchdogInterval);
    }
    b.run().Form_Unload();
    EXPECT_FALSE(clock->isActive());
}

// The real clock never ticks before its interval: a coarse timer may tick up to 5% early and
// count an answer at 960 ms as silence.
TEST_F(TransferRunTest, RealClockNeverTicksBeforeItsInterval) {
    constexpr int kInterval = 40;
    QtRunTimer timer;
    QElapsedTimer clock;
    std::vector<qint64> tickedAt;
    timer.setHandler([&] {
        tickedAt.push_back(clock.elapsed());
        if (tickedAt.size() < 5) {
            clock.start();
            timer.restart();
        }
    });
    clock.start();
    timer.start(kInterval);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tickedAt.size() == 5; }, 10000));
    for (std::size_t i = 0; i < tickedAt.size(); ++i) {
        EXPECT_GE(tickedAt[i], kInterval) << "tick " << i + 1;
    }
    EXPECT_FALSE(timer.isActive());  // one tick per switching on
}

// Silence after a number of correct answers: before the radio has answered H2 it is restarted
// silently; from its answer to H2 on, the first silence prompts.
struct SilenceCase {
    const char* name;
    int correctAnswers;
    bool read;
    bool silentRestart;
};

class SilenceTest : public TransferRunTest, public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(SilenceTest, PromptsOnlyOnceTheRadioHasAnsweredTheSecondStep) {
    const SilenceCase& c = GetParam();
    Bench b;
    b.load(c.read);
    b.answerCorrectly(c.correctAnswers);
    const QByteArray lastFrame = b.port.lastFrame();
    b.tick();
    if (c.silentRestart) {
        EXPECT_EQ(b.prompts, 0);
        EXPECT_EQ(b.port.lastFrame(), kAccessCode);
        EXPECT_EQ(probe(b.run()).RetryCount(), 1);
    } else {
        EXPECT_EQ(b.prompts, 1);
        EXPECT_EQ(b.retryCountAtPrompt[0], 0);
        EXPECT_EQ(b.accessCodes(), 1);  // no silent restart
        EXPECT_EQ(b.port.lastFrame(), lastFrame);
        EXPECT_FALSE(b.port.PortOpen());  // Cancel
        b.closeTick();
    }
    EXPECT_FALSE(b.run().succeeded());
}

INSTANTIATE_TEST_SUITE_P(Steps, SilenceTest,
                         ::testing::Values(SilenceCase{"AfterAccessCode", 0, true, true},
                                           SilenceCase{"AfterStep2", 1, true, true},
                                           SilenceCase{"AfterAck", 2, true, false},
                                           SilenceCase{"AfterReadRequest", 3, true, false},
                                           SilenceCase{"AfterBlockAck", 12, true, false},
                                           SilenceCase{"AfterWriteFrame", 7, false, false}),
                         CaseName());

// The cable echoes whatever the radio does, so an attempt the radio left unanswered leaves
// its echo in the receive buffer. A restart must not read that echo as the start of its own
// answer: it would count a failure that never happened and use up the silent restarts twice
// as fast.
TEST_F(TransferRunTest, EchoLeftOverFromAnUnansweredAttemptIsNotReadAsTheNextAnswer) {
    Bench b;
    b.load(true);
    for (int attempt = 1; attempt <= 10; ++attempt) {
        b.port.queue(kAccessCode);  // echoed, not answered, below the threshold
        b.tick();
        EXPECT_EQ(probe(b.run()).RetryCount(), attempt);
    }
    b.reply(bytes({0x06}));  // the radio comes on: its answer to the 11th attempt
    EXPECT_EQ(b.port.lastFrame(), bytes({0x02}));
    EXPECT_EQ(b.accessCodes(), 11);
    EXPECT_EQ(b.prompts, 0);
}

TEST_F(TransferRunTest, CountedFailuresAddUpAcrossRestartsOfBothKinds) {
    Bench b;
    b.load(true);
    for (int i = 0; i < 6; ++i) {
        b.reply(bytes({kNak}));
    }
    b.answerCorrectly(1);  // H1 accepted; H2 not yet answered, so this stays silent
    for (int i = 0; i < 4; ++i) {
        b.tick();
    }
    EXPECT_EQ(probe(b.run()).RetryCount(), 10);
    EXPECT_EQ(b.prompts, 0);
    b.tick();  // the 11th failure
    EXPECT_EQ(b.prompts, 1);
    EXPECT_EQ(b.accessCodes(), 11);
}

// A wrong answer from the radio's answer to H2 on prompts at once, uncounted.
struct WrongReplyCase {
    const char* name;
    bool read;
    int correctAnswers;
    QByteArray answer;  // after the echo
};

class WrongReplyTest : public TransferRunTest,
                       public ::testing::WithParamInterface<WrongReplyCase> {};

TEST_P(WrongReplyTest, PromptsAtOnceAndRetryRestartsFromTheAccessCode) {
    const WrongReplyCase& c = GetParam();
    Bench b;
    b.answers = {PromptAnswer::Retry};
    b.load(c.read);
    b.answerCorrectly(c.correctAnswers);
    const std::vector<QString> labelsBefore = b.labels;
    const std::size_t framesBefore = b.port.frames.size();

    b.reply(c.answer);
    ASSERT_EQ(b.prompts, 1);
    EXPECT_EQ(b.retryCountAtPrompt[0], 10);  // not counted
    EXPECT_EQ(b.run().lastFailure().kind, LinkFailure::Kind::WrongAnswer);

    // Retry: the access code on the open port; counting starts afresh.
    ASSERT_EQ(b.port.frames.size(), framesBefore + 1);
    EXPECT_EQ(b.port.lastFrame(), kAccessCode);
    EXPECT_TRUE(b.port.PortOpen());
    EXPECT_FALSE(probe(b.run()).PromptActive());
    EXPECT_EQ(probe(b.run()).RetryCount(), 0);
    EXPECT_TRUE(probe(b.run()).timerActive());
    EXPECT_EQ(probe(b.run()).timerInterval(), 1000);

    // The bar and the label keep their values until the ACK of H3 sets them back to 0.
    b.answerCorrectly(2);
    EXPECT_EQ(b.labels, labelsBefore);
    b.answerCorrectly(1);
    ASSERT_EQ(b.labels.size(), labelsBefore.size() + 1);
    EXPECT_EQ(b.labels.back(), QStringLiteral("完成进度:0%"));
    EXPECT_EQ(b.values.back(), 0.0F);

    // And the run goes through to the end.
    b.answerCorrectly(c.read ? 32 : 16);
    EXPECT_TRUE(b.run().succeeded());
    EXPECT_EQ(b.prompts, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, WrongReplyTest,
    ::testing::Values(WrongReplyCase{"WrongAckToStep3", true, 2, bytes({kNak})},
                      WrongReplyCase{"BlockAnswerWithoutHeader", true, 3 + 2 * 5,
                                     QByteArray(20, '\x15')},
                      WrongReplyCase{"WrongAckToBlockAck", true, 3 + 2 * 5 + 1, bytes({kNak})},
                      WrongReplyCase{"ShortBlockAnswer", true, 3 + 2 * 7, bytes({0x57, 0x07})},
                      WrongReplyCase{"WrongAckToWriteFrame", false, 3 + 9, bytes({kNak})}),
    CaseName());

TEST_F(TransferRunTest, RetryAfterAWrongReplyGivesTheHandshakeTenSilentRestartsAgain) {
    Bench b;
    b.answers = {PromptAnswer::Retry};
    b.load(true);
    b.answerCorrectly(5);
    b.reply(bytes({kNak}));
    ASSERT_EQ(b.prompts, 1);
    for (int i = 0; i < 10; ++i) {
        b.reply(bytes({kNak}));
    }
    EXPECT_EQ(b.prompts, 1);
    b.reply(bytes({kNak}));
    EXPECT_EQ(b.prompts, 2);
}

TEST_F(TransferRunTest, CancelAfterAWrongReplyLeavesThePortToTheUnload) {
    Bench b;
    b.load(true);
    b.answerCorrectly(3 + 2 * 4);
    b.reply(bytes({kNak}));
    ASSERT_EQ(b.prompts, 1);
    EXPECT_TRUE(b.port.PortOpen());  // closes with the window
    EXPECT_TRUE(probe(b.run()).PromptActive());
    b.closeTick();
    EXPECT_FALSE(b.port.PortOpen());
    EXPECT_FALSE(b.sent(kEnd));
    EXPECT_FALSE(b.run().succeeded());
    // A read is all or nothing: the blocks already read never reach the image.
    EXPECT_EQ(b.image, TuneImage());
}

// An answer that arrives between Cancel and the close tick takes the abandoned run no further:
// a late final ACK does not complete it, and a late wrong answer does not stop the close timer.
struct LateAnswerCase {
    const char* name;
    QByteArray answer;
};

class LateAnswerAfterCancelTest : public TransferRunTest,
                                  public ::testing::WithParamInterface<LateAnswerCase> {};

TEST_P(LateAnswerAfterCancelTest, DoesNotTouchTheAbandonedRun) {
    Bench b;
    b.load(false);
    b.answerCorrectly(3 + 15);  // the 16th write frame is out
    const QByteArray lastWrite = b.port.lastFrame();
    b.reply(bytes({0x00}));  // garbled: prompt, Cancel
    ASSERT_EQ(b.prompts, 1);
    ASSERT_TRUE(b.closeTimerRunning());

    b.port.receive(lastWrite + GetParam().answer);
    EXPECT_FALSE(b.sent(kEnd));
    EXPECT_FALSE(b.run().succeeded());
    EXPECT_EQ(b.prompts, 1);
    b.closeTick();
    EXPECT_FALSE(b.run().succeeded());
    EXPECT_FALSE(b.port.PortOpen());
}

INSTANTIATE_TEST_SUITE_P(Answers, LateAnswerAfterCancelTest,
                         ::testing::Values(LateAnswerCase{"FinalAck", bytes({0x06})},
                                           LateAnswerCase{"WrongAnswer", bytes({kNak})}),
                         CaseName());

// Nested events while a prompt waits -------------------------------------------------------

TEST_F(TransferRunTest, LateCorrectAnswerBehindAnOpenPromptAdvancesTheRunAndRetryStillRestarts) {
    Bench b;
    b.answers = {PromptAnswer::Retry};
    b.load(true);
    b.answerCorrectly(3 + 2 * 3);  // the read request of block 0x0730 is out
    const QByteArray request = b.port.lastFrame();
    ASSERT_EQ(request, bytes({0x52, 0x07, 0x30, 0x10}));

    b.whilePrompt = [&] {
        // The block answer arrives late: stored, acknowledged, watchdog armed again.
        b.answerCorrectly(1);
        EXPECT_EQ(b.port.lastFrame(), bytes({0x06}));
        EXPECT_EQ(b.image, TuneImage()) << "the image gets the blocks when the run ends";
        EXPECT_TRUE(probe(b.run()).timerActive());
        // The ACK is answered: progress, and the next request.
        b.answerCorrectly(1);
        EXPECT_EQ(b.labels.back(), QStringLiteral("完成进度:25%"));
        EXPECT_EQ(b.port.lastFrame(), bytes({0x52, 0x07, 0x40, 0x10}));
        // A tick that falls due now returns at once.
        const std::size_t frames = b.port.frames.size();
        b.tick();
        EXPECT_EQ(b.port.frames.size(), frames);
        EXPECT_TRUE(probe(b.run()).PromptActive());
    };
    b.tick();  // silence after the request: the prompt
    ASSERT_EQ(b.prompts, 1);

    // Retry restarts from the access code, not from where the late answer left the run.
    EXPECT_EQ(b.port.lastFrame(), kAccessCode);
    EXPECT_FALSE(probe(b.run()).PromptActive());
    b.answerCorrectly(3 + 32);
    EXPECT_TRUE(b.run().succeeded());
    EXPECT_EQ(b.prompts, 1);
    for (int address = 0x0700; address < 0x0800; ++address) {
        EXPECT_EQ(b.image.at(address), b.radio.at(address)) << std::hex << address;
    }
}

// Whatever is reported while a prompt waits is dropped: no second prompt, nothing sent.
struct WhilePromptCase {
    const char* name;
    int correctAnswers;  // before the failure that opens the prompt (read)
    std::function<void(Bench&)> event;
};

class WhilePromptTest : public TransferRunTest,
                        public ::testing::WithParamInterface<WhilePromptCase> {};

TEST_P(WhilePromptTest, OpensNoSecondPrompt) {
    const WhilePromptCase& c = GetParam();
    Bench b;
    b.answers = {PromptAnswer::Cancel};
    b.load(true);
    b.answerCorrectly(c.correctAnswers);
    std::size_t framesBefore = 0;
    std::int16_t retriesBefore = 0;
    b.whilePrompt = [&] {
        framesBefore = b.port.frames.size();
        retriesBefore = probe(b.run()).RetryCount();
        c.event(b);
        EXPECT_EQ(b.port.frames.size(), framesBefore);
        EXPECT_EQ(probe(b.run()).RetryCount(), retriesBefore);
        EXPECT_EQ(b.prompts, 1);
    };
    b.reply(bytes({kNak}));
    if (b.prompts == 0) {
        // Before the radio answered H2 a wrong answer restarts silently; silence prompts.
        for (int i = 0; i < 11 && b.prompts == 0; ++i) {
            b.tick();
        }
    }
    EXPECT_EQ(b.prompts, 1);
    b.closeTick();
    EXPECT_FALSE(b.run().succeeded());
}

INSTANTIATE_TEST_SUITE_P(
    Events, WhilePromptTest,
    ::testing::Values(
        WhilePromptCase{"WrongAnswerToAccessCode", 0, [](Bench& b) { b.reply(bytes({kNak})); }},
        WhilePromptCase{"WrongBlockAnswer", 3, [](Bench& b) { b.reply(QByteArray(20, '\x15')); }},
        WhilePromptCase{"WrongAck", 4, [](Bench& b) { b.reply(bytes({kNak})); }},
        WhilePromptCase{"WatchdogTick", 2,
                        [](Bench& b) {
                            b.run().AwaitReply(true);  // as a late correct answer would
                            b.tick();
                        }},
        WhilePromptCase{"PortLost", 4,
                        [](Bench& b) { b.port.losePort(QStringLiteral("unplugged")); }}),
    CaseName());

// The port failing under the run ------------------------------------------------------------

struct LossCase {
    const char* name;
    std::function<void(Bench&)> lose;  // while block requests are under way
};

const std::vector<LossCase> kLosses = {
    {"DeviceGone", [](Bench& b) { b.port.losePort(QStringLiteral("lost fake3: gone")); }},
    {"WriteFindsDeviceGone",
     [](Bench& b) {
         // The device vanishes under the next frame, which then cannot be sent.
         const int failing = b.port.outputCalls + 1;
         b.port.onOutput = [&b, failing](const QByteArray&) {
             if (b.port.outputCalls == failing) {
                 b.port.setPortOpen(false);
             }
         };
         b.answerCorrectly(1);
     }},
};

class PortLossTest : public TransferRunTest, public ::testing::WithParamInterface<LossCase> {};

TEST_P(PortLossTest, PromptsAtOnceAndCancelEndsTheRun) {
    Bench b;
    b.load(true);
    b.answerCorrectly(3 + 2 * 6);
    GetParam().lose(b);
    ASSERT_EQ(b.prompts, 1);
    EXPECT_EQ(b.retryCountAtPrompt[0], 10);  // not counted
    EXPECT_EQ(b.run().lastFailure().kind, LinkFailure::Kind::PortLost);
    EXPECT_FALSE(b.port.PortOpen());
    b.closeTick();
    EXPECT_FALSE(b.run().succeeded());
    EXPECT_FALSE(b.sent(kEnd));
}

TEST_P(PortLossTest, RetryReopensTheLostPortAndRunsAgain) {
    Bench b;
    b.answers = {PromptAnswer::Retry};
    b.load(true);
    b.answerCorrectly(3 + 2 * 6);
    GetParam().lose(b);
    ASSERT_EQ(b.prompts, 1);
    EXPECT_TRUE(b.port.PortOpen());
    EXPECT_EQ(b.port.lastFrame(), kAccessCode);
    b.answerCorrectly(3 + 32);
    EXPECT_TRUE(b.run().succeeded());
    EXPECT_TRUE(b.portErrors.empty());
}

TEST_P(PortLossTest, RetryThatCannotReopenShowsThePortErrorAndEnds) {
    Bench b;
    b.answers = {PromptAnswer::Retry};
    b.load(true);
    b.answerCorrectly(3 + 2 * 6);
    b.whilePrompt = [&] { b.port.openFails = CommError::Kind::NotFound; };
    GetParam().lose(b);
    ASSERT_EQ(b.prompts, 1);
    ASSERT_EQ(b.portErrors.size(), 1U);
    EXPECT_EQ(b.portErrors[0].kind(), CommError::Kind::NotFound);
    EXPECT_EQ(b.run().lastFailure().kind, LinkFailure::Kind::PortUnavailable);
    EXPECT_EQ(b.accessCodes(), 1);
    b.closeTick();
    EXPECT_FALSE(b.run().succeeded());
    EXPECT_EQ(b.prompts, 1);
}

INSTANTIATE_TEST_SUITE_P(Losses, PortLossTest, ::testing::ValuesIn(kLosses), CaseName());

TEST_F(TransferRunTest, PortLostWhileThePromptWaitsIsReopenedOnRetry) {
    Bench b;
    b.answers = {PromptAnswer::Retry};
    b.load(true);
    b.answerCorrectly(3 + 2 * 2);
    b.whilePrompt = [&] { b.port.losePort(QStringLiteral("gone")); };
    b.reply(bytes({kNak}));
    ASSERT_EQ(b.prompts, 1);
    EXPECT_EQ(b.port.openCalls, 2);
    EXPECT_TRUE(b.port.PortOpen());
    EXPECT_EQ(b.port.lastFrame(), kAccessCode);
}

TEST_F(TransferRunTest, WatchdogDueBehindThePortErrorBoxOpensNoSecondBox) {
    Bench b;
    b.answers = {PromptAnswer::Retry};
    b.load(true);
    for (int failure = 1; failure <= 10; ++failure) {
        b.reply(bytes({kNak}));
    }
    b.whilePrompt = [&] {
        b.answerCorrectly(1);  // a late answer arms the watchdog again
        ASSERT_TRUE(probe(b.run()).timerActive());
        b.port.losePort(QStringLiteral("gone"));
        b.port.openFails = CommError::Kind::NotFound;
    };
    bool ticked = false;
    b.run().events().portError = [&](const CommError& error) {
        b.portErrors.push_back(error);
        // The box waits for the technician long enough for any armed watchdog to fall due.
        if (!ticked && probe(b.run()).timerActive() && !probe(b.run()).FinishRequested()) {
            ticked = true;
            b.run().Timer1_Timer();
        }
    };
    b.reply(bytes({kNak}));  // the 11th: the prompt, then Retry on a port that will not open
    ASSERT_EQ(b.prompts, 1);
    EXPECT_EQ(b.portErrors.size(), 1U);
    b.closeTick();
    EXPECT_FALSE(b.run().succeeded());
}

TEST_F(TransferRunTest, PortThatKeepsFailingIsPacedByTheWatchdogAndEndsInThePrompt) {
    Bench b;
    b.answers = {PromptAnswer::Retry, PromptAnswer::Cancel};
    b.port.failOutputFrom(1);  // every write fails; the port stays open
    b.load(true);
    ASSERT_EQ(b.prompts, 1);  // the access code could not be sent
    // Retry could not send it either: that failure waits for the watchdog.
    EXPECT_EQ(b.port.outputCalls, 2);
    EXPECT_TRUE(probe(b.run()).timerActive());
    for (int tick = 1; tick <= 10; ++tick) {
        b.tick();
        EXPECT_EQ(b.port.outputCalls, 2 + tick);
        EXPECT_EQ(b.prompts, 1);
    }
    b.tick();
    EXPECT_EQ(b.prompts, 2);
    EXPECT_EQ(b.port.outputCalls, 12);
    b.closeTick();
    EXPECT_FALSE(b.run().succeeded());
}

// Unloading ---------------------------------------------------------------------------------

TEST_F(TransferRunTest, UnloadMidRunSendsNothingMoreAndLetsGoOfThePort) {
    Bench b;
    b.load(true);
    b.answerCorrectly(3 + 2 * 4);
    const std::size_t frames = b.port.frames.size();
    b.run().Form_Unload();
    EXPECT_FALSE(b.port.PortOpen());
    EXPECT_FALSE(probe(b.run()).timerActive());
    EXPECT_FALSE(b.run().succeeded());

    b.port.queue(QByteArray(24, '\x57'));
    b.port.deliver();
    b.run().Timer1_Timer();
    EXPECT_EQ(b.port.frames.size(), frames);
    EXPECT_FALSE(b.sent(kEnd));
    EXPECT_EQ(b.windowClosed, 0);
    EXPECT_EQ(b.prompts, 0);
}

TEST_F(TransferRunTest, UnloadAfterCompletionKeepsTheSuccess) {
    Bench b;
    b.load(false);
    b.answerCorrectly(3 + 16);
    ASSERT_TRUE(b.run().succeeded());
    b.run().Form_Unload();  // the close box, before the close tick
    EXPECT_TRUE(b.run().succeeded());
}

TEST_F(TransferRunTest, AnswerOfAPromptThatOutlivedTheWindowIsIgnored) {
    Bench b;
    b.answers = {PromptAnswer::Retry};
    b.load(true);
    b.answerCorrectly(3);
    b.whilePrompt = [&] { b.run().Form_Unload(); };
    b.reply(QByteArray(20, '\0'));
    ASSERT_EQ(b.prompts, 1);
    EXPECT_EQ(b.accessCodes(), 1);
    EXPECT_FALSE(b.port.PortOpen());
    EXPECT_EQ(b.port.openCalls, 1);
}

TEST_F(TransferRunTest, DestroyingTheRunClosesThePort) {
    FakeCommControl port;
    TuneImage image;
    {
        TransferRun run(port, true, 3, image);
        run.Form_Load();
        ASSERT_TRUE(port.PortOpen());
    }
    EXPECT_FALSE(port.PortOpen());
}

// Without a window --------------------------------------------------------------------------

// A front end that follows no events: the prompt answers Cancel, and the last failure tells
// what went wrong, as the protocol saw it.
struct ReportCase {
    const char* name;
    int correctAnswers;
    std::function<void(Bench&)> fail;
    LinkFailure::Kind kind;
    LinkStep step;
    int address;
    QByteArray sent;
    QByteArray echo;
    QByteArray answer;
    LinkFailure::Cause cause;
};

class FailureReportTest : public TransferRunTest,
                          public ::testing::WithParamInterface<ReportCase> {};

TEST_P(FailureReportTest, TellsTheStepAndTheBytes) {
    const ReportCase& c = GetParam();
    Bench b;
    b.events = {};
    b.load(true);
    b.answerCorrectly(c.correctAnswers);
    c.fail(b);
    EXPECT_TRUE(probe(b.run()).FinishRequested());
    const LinkFailure& failure = b.run().lastFailure();
    EXPECT_EQ(failure.kind, c.kind);
    EXPECT_EQ(failure.step, c.step);
    EXPECT_EQ(failure.address, c.address);
    EXPECT_EQ(failure.sent, c.sent);
    EXPECT_EQ(failure.echo, c.echo);
    EXPECT_EQ(failure.answer, c.answer);
    EXPECT_EQ(failure.cause(), c.cause);
    b.run().Timer1_Timer();
    EXPECT_TRUE(b.run().unloaded());
    EXPECT_FALSE(b.run().succeeded());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailureReportTest,
    ::testing::Values(
        // Silence: the watchdog asks the protocol, which looks at what lies in the buffer.
        ReportCase{"NoEchoAtAll",
                   0,
                   [](Bench& b) {
                       for (int i = 0; i < 11; ++i) {
                           b.tick();
                       }
                   },
                   LinkFailure::Kind::NoAnswer,
                   LinkStep::AccessCode,
                   -1,
                   kAccessCode,
                   {},
                   {},
                   LinkFailure::Cause::NoEcho},
        ReportCase{"EchoButNoAnswer",
                   0,
                   [](Bench& b) {
                       for (int i = 0; i < 11; ++i) {
                           b.port.queue(kAccessCode);
                           b.tick();
                       }
                   },
                   LinkFailure::Kind::NoAnswer,
                   LinkStep::AccessCode,
                   -1,
                   kAccessCode,
                   kAccessCode,
                   {},
                   LinkFailure::Cause::EchoOnly},
        ReportCase{"HandshakeRefused", 0,
                   [](Bench& b) {
                       for (int i = 0; i < 11; ++i) {
                           b.reply(bytes({kNak}));
                       }
                   },
                   LinkFailure::Kind::WrongAnswer, LinkStep::AccessCode, -1, kAccessCode,
                   kAccessCode, bytes({kNak}), LinkFailure::Cause::WrongAnswer},
        ReportCase{"WrongBlockAnswer", 3,
                   [](Bench& b) {
                       b.reply(bytes({0x15, 0x07}));
                   },
                   LinkFailure::Kind::WrongAnswer, LinkStep::ReadRequest, 0x0700,
                   bytes({0x52, 0x07, 0x00, 0x10}), bytes({0x52, 0x07, 0x00, 0x10}),
                   bytes({0x15, 0x07}), LinkFailure::Cause::WrongAnswer},
        ReportCase{"SilenceAfterBlockAck",
                   4,
                   [](Bench& b) { b.tick(); },
                   LinkFailure::Kind::NoAnswer,
                   LinkStep::BlockAcknowledge,
                   0x0700,
                   bytes({0x06}),
                   {},
                   {},
                   LinkFailure::Cause::NoEcho},
        ReportCase{"PortLost",
                   5,
                   [](Bench& b) { b.port.losePort(QStringLiteral("gone")); },
                   LinkFailure::Kind::PortLost,
                   LinkStep::ReadRequest,
                   0x0710,
                   bytes({0x52, 0x07, 0x10, 0x10}),
                   {},
                   {},
                   LinkFailure::Cause::PortLost}),
    CaseName());

// The run is given its direction and port and tells its own success: it reads and writes no
// process-wide state.
TEST_F(TransferRunTest, RunLeavesTheProcessGlobalsAlone) {
    const bool readMode = ReadMode;
    const bool transferOk = TransferOk;
    const std::int16_t portNumber = ComPortNumber;
    for (const bool read : {true, false}) {
        Bench b;
        b.load(read);
        b.answerCorrectly(read ? 3 + 2 * 16 : 3 + 16);
        b.closeTick();
        EXPECT_TRUE(b.run().succeeded());
        EXPECT_EQ(b.port.commPort, Bench::kPortNumber);
        EXPECT_EQ(ReadMode, readMode);
        EXPECT_EQ(TransferOk, transferOk);
        EXPECT_EQ(ComPortNumber, portNumber);
    }
}

}  // namespace
}  // namespace tavrel
