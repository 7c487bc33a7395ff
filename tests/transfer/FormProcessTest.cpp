// The transfer window end to end: real widgets offscreen, the real serial layer, and the
// virtual radio on a pseudo-terminal behind the port number. Every box the window opens is
// answered from the test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "FormProcess.h"
#include "MessageBox.h"
#include "PortMapping.h"
#include "TransferGlobals.h"
#include "TransferRunProbe.h"
#include "TuneBlockBytes.h"
#include "TuneImage.h"
#include "VirtualRadio.h"

namespace tavrel {
namespace {

using test::tuneBlockOf;
using test::VirtualRadio;
using Fault = VirtualRadio::Fault;
using FrameKind = VirtualRadio::Frame::Kind;

constexpr int kRadioPort = 5;
constexpr int kMissingPort = 7;
constexpr int kLongWatchdog = 60000;  // a test that must not depend on the watchdog
// For a radio that never answers: the interval only paces the restarts.
constexpr int kShortWatchdog = 20;
// For a radio that must answer in time for a while first: a margin for a loaded machine.
constexpr int kAnsweringWatchdog = 250;

const QString kRetryPrompt = QStringLiteral("检测连接！重试或取消？");
// The prompt's secondary lines for the failures a technician can tell apart.
constexpr const char* kNoEcho =
    "没有收到任何回波：请检查端口和连接线（是否选错端口，连接线是否插好）。";
constexpr const char* kEchoOnly =
    "收到回波，但对讲机没有应答：对讲机可能未开机、未进入编程模式，或不是本型号的对讲机。";
const QString kPortLost = QStringLiteral("端口已断开：连接线可能被拔出。");
const QString kPortError = QStringLiteral("请重新选择端口！");
const QString kReadCaption = QStringLiteral("从对讲机读取数据");
const QString kWriteCaption = QStringLiteral("往对讲机写入数据");

QString missingDevice(int number) {
    return QStringLiteral("/dev/tavrel-test-no-such-port%1").arg(number);
}

TuneImage patternedImage(int seed) {
    TuneImage image;
    for (int address = 0; address < TuneImage::kSize; ++address) {
        image.set(address, static_cast<std::uint8_t>((address * 13 + seed) & 0xFF));
    }
    return image;
}

/** A box as the test found it, with what the window showed at that moment. */
struct SeenBox {
    QString title;
    QString text;
    QString details;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QString caption;
    QString label;
    float bar = -1.0F;
    QRect formGeometry;
};

/**
 * Answers every message box that opens while it lives: it looks for the active modal box a
 * few times per timer interval, writes down what it shows and clicks the button the script
 * chooses (by default Cancel in the prompt and OK in the port error). The script may take
 * its time: the box stays open, with events delivered, until it returns.
 */
class BoxAnswerer {
public:
    using Script = std::function<QMessageBox::StandardButton(const SeenBox& box, int index)>;

    explicit BoxAnswerer(FormProcess*& form) : form_(form) {
        QObject::connect(&poll_, &QTimer::timeout, [this] { look(); });
        poll_.start(5);
    }

    std::vector<SeenBox> seen;
    Script script;

private:
    void look() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (busy_ || box == nullptr || !box->isVisible() || box == handled_) {
            return;
        }
        busy_ = true;
        handled_ = box;
        SeenBox record;
        record.title = box->windowTitle();
        record.text = box->text();
        record.details = plainBoxText(box->informativeText());
        record.icon = box->icon();
        record.buttons = box->standardButtons();
        if (form_ != nullptr) {
            record.caption = form_->windowTitle();
            record.label = form_->LabelProcess->text();
            record.bar = form_->ProgressBar1->Value();
            record.formGeometry = form_->geometry();
        }
        seen.push_back(record);
        QMessageBox::StandardButton answer =
            record.buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel : QMessageBox::Ok;
        if (script) {
            answer = script(record, static_cast<int>(seen.size()) - 1);
        }
        if (handled_ != nullptr && box->isVisible()) {
            QAbstractButton* button = box->button(answer);
            EXPECT_NE(button, nullptr) << "the box has no such button";
            if (button != nullptr) {
                button->click();
            }
        }
        busy_ = false;
    }

    FormProcess*& form_;
    QTimer poll_;
    QPointer<QMessageBox> handled_;
    bool busy_ = false;
};

/** Runs action once, from the event loop, as soon as condition holds. */
class WhenReady {
public:
    WhenReady(std::function<bool()> condition, std::function<void()> action)
        : condition_(std::move(condition)), action_(std::move(action)) {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            if (!done_ && condition_()) {
                done_ = true;
                poll_.stop();
                action_();
            }
        });
        poll_.start(2);
    }
    bool done() const { return done_; }

private:
    std::function<bool()> condition_;
    std::function<void()> action_;
    QTimer poll_;
    bool done_ = false;
};

class FormProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ComPortNumber = kRadioPort;
        ReadMode = false;
        TransferOk = false;
        RadioData = TuneImage();
        // The port reaches the radio through a link of this test's own: the serial layer's
        // lock file is named after the path, and pseudo-terminal numbers are reused at once
        // by other test processes. Once the radio has hung up, its device is gone for good.
        ASSERT_TRUE(linkDir.isValid());
        const QString link = linkDir.filePath(QStringLiteral("radio"));
        ASSERT_TRUE(QFile::link(radio.devicePath(), link));
        WindowPortNaming.deviceOf = [this, link](int number) {
            if (number != kRadioPort || radio.isHungUp()) {
                return missingDevice(number);
            }
            return link;
        };
        radio.setMemoryImage(patternedImage(5));
    }
    void TearDown() override {
        WindowPortNaming = PortNaming{};
        ComPortNumber = 1;
        ReadMode = false;
        TransferOk = false;
    }

    /** A window for one transfer, with its caption changes and label texts recorded. */
    std::unique_ptr<FormProcess> makeForm(bool read, int watchdog = 1000) {
        ReadMode = read;
        auto made = std::make_unique<FormProcess>(nullptr, TransferTiming{watchdog, {}});
        QObject::connect(made.get(), &QWidget::windowTitleChanged,
                         [this](const QString& title) { captions.push_back(title); });
        TransferEvents& events = made->events();
        events.progress = [this, window = made.get(), shown = events.progress](double fraction) {
            shown(fraction);
            labels.push_back(window->LabelProcess->text());
        };
        form = made.get();
        return made;
    }

    /**
     * Shows the window modally, as the main window does, and waits until it has closed by
     * itself. A window still open after a generous while is closed and fails the test.
     */
    void execForm(FormProcess& window) {
        bool forced = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            forced = true;
            window.close();
        });
        guard.start(60000);
        window.exec();
        EXPECT_FALSE(forced) << "the window did not close by itself";
        EXPECT_FALSE(window.isVisible());
        EXPECT_FALSE(window.MSComm1().PortOpen()) << "the port outlived the window";
        EXPECT_FALSE(ReadMode);
    }

    int countFrames(FrameKind kind, int address = -1) const {
        const auto frames = radio.frames();
        return static_cast<int>(std::count_if(frames.begin(), frames.end(), [&](const auto& f) {
            return f.kind == kind && (address < 0 || f.address == address);
        }));
    }
    /** Waits until the radio has taken the frames the PC sent so far, and n access codes. */
    bool waitForHandshakes(int n) {
        return QTest::qWaitFor([&] { return radio.handshakeCount() >= n; }, 10000) &&
               radio.handshakeCount() == n;
    }

    std::vector<QString> labelsFor(int from, int to) const {
        static const int kPercents[] = {0,  6,  13, 19, 25, 31, 38, 44, 50,
                                        56, 63, 69, 75, 81, 88, 94, 100};
        std::vector<QString> texts;
        for (int k = from; k <= to; ++k) {
            texts.push_back(QStringLiteral("完成进度:%1%").arg(kPercents[k]));
        }
        return texts;
    }

    VirtualRadio radio{true};  // paced like the real line
    QTemporaryDir linkDir;
    FormProcess* form = nullptr;
    BoxAnswerer boxes{form};
    std::vector<QString> captions;
    std::vector<QString> labels;
};

// Layout ------------------------------------------------------------------------------------

TEST_F(FormProcessTest, WindowHasItsDesignTimeLayout) {
    auto window = makeForm(true);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Form1"));
    EXPECT_EQ(window->size(), QSize(312, 112));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());  // not resizable
    EXPECT_EQ(window->ProgressBar1->geometry(), QRect(16, 24, 281, 41));
    EXPECT_EQ(window->LabelProcess->geometry(), QRect(96, 80, 89, 17));
    EXPECT_EQ(window->LabelProcess->text(), QStringLiteral("完成进度:0%"));
    EXPECT_EQ(window->ProgressBar1->Min(), 0.0F);
    EXPECT_EQ(window->ProgressBar1->Max(), 1.0F);
    EXPECT_EQ(window->ProgressBar1->Value(), 0.0F);
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_EQ(window->windowType(), Qt::Dialog);
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(window->MSComm1().PortOpen());  // nothing happens before the modal show
}

TEST_F(FormProcessTest, ProgressBarMapsItsValueOntoTheWidgetRange) {
    ProgressBar bar;
    QProgressBar* drawn = bar.bar();
    for (const float value : {0.0F, 0.0625F, 0.5F, 0.9375F, 1.0F}) {
        bar.setValue(value);
        EXPECT_EQ(bar.Value(), value);
        const double span = drawn->maximum() - drawn->minimum();
        EXPECT_EQ(drawn->value(), drawn->minimum() + std::lround(value * span));
    }
    bar.setValue(1.0F);
    EXPECT_EQ(drawn->value(), drawn->maximum());
    EXPECT_FALSE(drawn->isTextVisible());
}

// Completion --------------------------------------------------------------------------------

class CompleteTransferTest : public FormProcessTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CompleteTransferTest, RunsToTheEndByteAndClosesByItself) {
    const bool read = GetParam();
    const TuneImage pcImage = patternedImage(77);
    const TuneImage radioBefore = radio.memoryImage();
    RadioData = pcImage;
    auto window = makeForm(read);
    execForm(*window);

    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_TRUE(TransferOk);
    EXPECT_EQ(captions, std::vector<QString>{read ? kReadCaption : kWriteCaption});
    EXPECT_EQ(window->LabelProcess->text(), QStringLiteral("完成进度:100%"));
    EXPECT_EQ(labels, labelsFor(0, 16));
    EXPECT_EQ(window->ProgressBar1->Value(), 1.0F);
    EXPECT_EQ(window->ProgressBar1->bar()->value(), window->ProgressBar1->bar()->maximum());

    ASSERT_TRUE(QTest::qWaitFor([&] { return radio.hasEnded(1); }, 5000));
    EXPECT_EQ(radio.frames().back().kind, FrameKind::End);
    EXPECT_EQ(radio.handshakeCount(), 1);
    EXPECT_EQ(countFrames(read ? FrameKind::ReadRequest : FrameKind::WriteFrame), 16);
    if (read) {
        EXPECT_EQ(tuneBlockOf(RadioData), tuneBlockOf(radioBefore));
    } else {
        EXPECT_EQ(tuneBlockOf(radio.memoryImage()), tuneBlockOf(pcImage));
    }
}

INSTANTIATE_TEST_SUITE_P(Directions, CompleteTransferTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& tested) {
                             return std::string(tested.param ? "Read" : "Write");
                         });

// The port --------------------------------------------------------------------------------

TEST_F(FormProcessTest, PortThatCannotBeOpenedSaysWhichDeviceAndClosesTheWindow) {
    ComPortNumber = kMissingPort;
    TransferOk = true;  // from an earlier run
    QWidget owner;
    owner.setGeometry(40, 30, 600, 400);  // within the offscreen screen
    owner.show();
    ReadMode = true;
    FormProcess window(&owner);
    form = &window;
    QObject::connect(&window, &QWidget::windowTitleChanged,
                     [this](const QString& title) { captions.push_back(title); });
    execForm(window);

    ASSERT_EQ(boxes.seen.size(), 1U);
    const SeenBox& box = boxes.seen[0];
    EXPECT_EQ(box.text, kPortError);
    EXPECT_EQ(box.title, QStringLiteral("Tavrel"));
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_TRUE(box.details.contains(QStringLiteral("COM7"))) << box.details.toStdString();
    EXPECT_TRUE(box.details.contains(missingDevice(kMissingPort))) << box.details.toStdString();
    EXPECT_EQ(box.caption, QStringLiteral("Form1"));
    EXPECT_TRUE(captions.empty());  // the caption never showed a direction
    // Centred over the main window.
    EXPECT_LE((box.formGeometry.center() - owner.geometry().center()).manhattanLength(), 4);

    EXPECT_FALSE(TransferOk);
    EXPECT_TRUE(radio.received().isEmpty());
}

// Failures that end in the prompt, answered Cancel: the port is closed by the time the modal
// show returns, nothing completes and no end byte goes out.
struct PromptCase {
    const char* name;
    bool read;
    std::function<void(VirtualRadio&)> arm;
    int watchdog;
    int handshakesAtPrompt;  // "WENDLUX" sent before the prompt
    int blocksDone;          // the progress shown at the prompt, in blocks; -1 for "untouched"
    const char* details;     // the prompt's secondary line
};

void PrintTo(const PromptCase& c, std::ostream* out) { *out << c.name; }

class PromptCaseTest : public FormProcessTest, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(PromptCaseTest, PromptsAfterThePolicyAndCancelEndsTheRun) {
    const PromptCase& c = GetParam();
    c.arm(radio);
    int handshakesAtPrompt = -1;
    boxes.script = [&](const SeenBox&, int) {
        // The radio has taken everything sent before the prompt, and no restart follows
        // while it waits, even across several watchdog intervals.
        handshakesAtPrompt =
            waitForHandshakes(c.handshakesAtPrompt) ? c.handshakesAtPrompt : radio.handshakeCount();
        QTest::qWait(3 * (c.watchdog == kLongWatchdog ? kShortWatchdog : c.watchdog));
        EXPECT_EQ(radio.handshakeCount(), handshakesAtPrompt);
        return QMessageBox::Cancel;
    };
    auto window = makeForm(c.read, c.watchdog);
    execForm(*window);

    ASSERT_EQ(boxes.seen.size(), 1U);
    const SeenBox& box = boxes.seen[0];
    EXPECT_EQ(box.text, kRetryPrompt);
    EXPECT_EQ(box.details, QString::fromUtf8(c.details));
    EXPECT_EQ(box.title, QStringLiteral("Tavrel"));
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.buttons, QMessageBox::Retry | QMessageBox::Cancel);
    EXPECT_EQ(box.caption, c.read ? kReadCaption : kWriteCaption);
    if (c.blocksDone < 0) {
        EXPECT_EQ(box.label, QStringLiteral("完成进度:0%"));
        EXPECT_EQ(box.bar, 0.0F);
    } else {
        EXPECT_EQ(box.label, labelsFor(c.blocksDone, c.blocksDone).front());
        EXPECT_EQ(box.bar, static_cast<float>(c.blocksDone / 16.0));
    }
    EXPECT_EQ(handshakesAtPrompt, c.handshakesAtPrompt);

    EXPECT_FALSE(TransferOk);
    QTest::qWait(50);
    EXPECT_EQ(radio.endCount(), 0);
    EXPECT_EQ(radio.handshakeCount(), c.handshakesAtPrompt);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, PromptCaseTest,
    ::testing::Values(
        // Switched off: "WENDLUX" at load and 10 more times, a watchdog interval apart.
        PromptCase{
            "NoAnswerAtAll", true,
            [](VirtualRadio& r) { r.setFault(Fault::NoAnswer, 0, VirtualRadio::Repeat::Always); },
            kShortWatchdog, 11, -1, kNoEcho},
        PromptCase{
            "EchoButNoAnswer", false,
            [](VirtualRadio& r) { r.setFault(Fault::EchoOnly, 0, VirtualRadio::Repeat::Always); },
            kShortWatchdog, 11, -1, kEchoOnly},
        // Restarts follow at once: the watchdog would take a minute per restart.
        PromptCase{"WrongAnswerToAccessCode", true,
                   [](VirtualRadio& r) {
                       r.setFault(Fault::WrongCodeAck, 0, VirtualRadio::Repeat::Always);
                   },
                   kLongWatchdog, 11, -1, "对讲机应答错误（握手第一步）：应为 06，收到 15。"},
        // After the radio answered H2, silence prompts after one interval, no restart.
        PromptCase{"SilenceAfterReadRequest", true,
                   [](VirtualRadio& r) { r.setFault(Fault::Silence, 3); }, kAnsweringWatchdog, 1, 3,
                   kEchoOnly},
        PromptCase{"SilenceAfterWriteFrame", false,
                   [](VirtualRadio& r) { r.setFault(Fault::Silence, 9); }, kAnsweringWatchdog, 1, 9,
                   kEchoOnly},
        // A wrong ACK during the blocks prompts at once.
        PromptCase{"WrongAckDuringRead", true,
                   [](VirtualRadio& r) { r.setFault(Fault::WrongAck, 5); }, kLongWatchdog, 1, 5,
                   "对讲机应答错误（确认 0x0750 块）：应为 06，收到 15。"},
        PromptCase{"WrongAckDuringWrite", false,
                   [](VirtualRadio& r) { r.setFault(Fault::WrongAck, 2); }, kLongWatchdog, 1, 2,
                   "对讲机应答错误（写入 0x0720 块）：应为 06，收到 15。"}),
    [](const ::testing::TestParamInfo<PromptCase>& tested) {
        return std::string(tested.param.name);
    });

// The radio answers the request for 0x0710 with the data of 0x0750: block 0x0710 was never
// read, so the answer is a wrong one. The prompt comes at once and nothing of it is stored.
TEST_F(FormProcessTest, MisaddressedBlockAnswerPromptsAndStoresNothing) {
    const TuneImage before = patternedImage(91);
    RadioData = before;
    radio.setFault(Fault::WrongAddress, 1);
    auto window = makeForm(true, kLongWatchdog);
    execForm(*window);

    ASSERT_EQ(boxes.seen.size(), 1U);
    EXPECT_EQ(boxes.seen[0].text, kRetryPrompt);
    EXPECT_EQ(boxes.seen[0].label, labelsFor(1, 1).front());
    EXPECT_EQ(
        boxes.seen[0].details,
        QStringLiteral(
            "对讲机应答错误（读取 0x0710 块）：应为 0x0710 块的数据，收到 0x0750 块的数据。"));
    EXPECT_FALSE(TransferOk);
    const LinkFailure& failure = window->run()->lastFailure();
    EXPECT_EQ(failure.step, LinkStep::ReadRequest);
    EXPECT_EQ(failure.address, 0x0710);
    EXPECT_EQ(failure.namedAddress, 0x0750);
    for (int address = 0x0710; address < 0x0720; ++address) {
        EXPECT_EQ(RadioData.at(address), before.at(address)) << std::hex << address;
    }
    for (int address = 0x0750; address < 0x0760; ++address) {
        EXPECT_EQ(RadioData.at(address), before.at(address)) << std::hex << address;
    }
    QTest::qWait(50);
    EXPECT_EQ(countFrames(FrameKind::Ack), 2) << "H3 and block 0x0700 only: no ACK of 0x0750";
    EXPECT_EQ(radio.endCount(), 0);
}

// A read is all or nothing: the blocks that came before a failure never reach the image.
struct BrokenReadCase {
    const char* name;
    Fault fault;
    int block;
    const char* box;  // the first box the window shows
};

void PrintTo(const BrokenReadCase& c, std::ostream* out) { *out << c.name; }

class BrokenReadTest : public FormProcessTest,
                       public ::testing::WithParamInterface<BrokenReadCase> {};

TEST_P(BrokenReadTest, LeavesEveryByteOfTheImageAsItWas) {
    const BrokenReadCase& c = GetParam();
    const TuneImage before = patternedImage(123);
    RadioData = before;
    radio.setFault(c.fault, c.block);
    auto window = makeForm(true, kLongWatchdog);
    execForm(*window);

    ASSERT_FALSE(boxes.seen.empty());
    EXPECT_EQ(boxes.seen[0].text, QString::fromUtf8(c.box));
    EXPECT_EQ(boxes.seen[0].label, labelsFor(c.block, c.block).front()) << "blocks had come";
    EXPECT_FALSE(TransferOk);
    EXPECT_EQ(RadioData, before);
}

INSTANTIATE_TEST_SUITE_P(Reads, BrokenReadTest,
                         ::testing::Values(BrokenReadCase{"CancelledAtBlock5", Fault::WrongAck, 5,
                                                          "检测连接！重试或取消？"},
                                           BrokenReadCase{"HungUpAtBlock5", Fault::HangUp, 5,
                                                          "检测连接！重试或取消？"}),
                         [](const ::testing::TestParamInfo<BrokenReadCase>& tested) {
                             return std::string(tested.param.name);
                         });

TEST_F(FormProcessTest, RetryAfterSilenceGivesAnotherElevenAttempts) {
    radio.setFault(Fault::NoAnswer, 0, VirtualRadio::Repeat::Always);
    std::vector<int> handshakes;
    boxes.script = [&](const SeenBox&, int index) {
        waitForHandshakes(11 * (index + 1));
        handshakes.push_back(radio.handshakeCount());
        return index == 0 ? QMessageBox::Retry : QMessageBox::Cancel;
    };
    auto window = makeForm(true, kShortWatchdog);
    execForm(*window);
    EXPECT_EQ(handshakes, (std::vector<int>{11, 22}));
    EXPECT_FALSE(TransferOk);
}

// Behind the watchdog's prompt a late answer carries the run past the second step, which
// counts the radio as established. Retry still gives the handshake ten silent restarts.
TEST_F(FormProcessTest, RetryAfterALateAnswerBehindThePromptGivesTenSilentRestartsAgain) {
    radio.setFault(Fault::NoAnswer, 0, VirtualRadio::Repeat::Always);
    std::vector<int> handshakes;
    boxes.script = [&](const SeenBox&, int index) {
        waitForHandshakes(11 * (index + 1));
        handshakes.push_back(radio.handshakeCount());
        if (index > 0) {
            return QMessageBox::Cancel;
        }
        radio.sendToPc(QByteArray("WENDLUX\x06", 8));  // the echo and the ACK, late
        EXPECT_TRUE(QTest::qWaitFor([&] { return countFrames(FrameKind::Step2) == 1; }, 10000));
        radio.sendToPc(QByteArray("\x02", 1) + QByteArray(8, '\x5A'));  // step 2's answer
        EXPECT_TRUE(QTest::qWaitFor([&] { return countFrames(FrameKind::Ack) == 1; }, 10000));
        QTest::qWait(3 * kShortWatchdog);  // the watchdog falls due behind the prompt
        return QMessageBox::Retry;
    };
    auto window = makeForm(true, kShortWatchdog);
    execForm(*window);
    EXPECT_EQ(handshakes, (std::vector<int>{11, 22}));
    EXPECT_EQ(boxes.seen.size(), 2U);
    EXPECT_FALSE(TransferOk);
}

TEST_F(FormProcessTest, RetryMidReadRestartsFromTheAccessCodeAndKeepsTheProgressUntilStep3) {
    radio.setFault(Fault::WrongAck, 5);
    std::size_t labelsAtPrompt = 0;
    boxes.script = [&](const SeenBox&, int) {
        labelsAtPrompt = labels.size();
        return QMessageBox::Retry;
    };
    auto window = makeForm(true, kLongWatchdog);
    execForm(*window);

    ASSERT_EQ(boxes.seen.size(), 1U);
    EXPECT_EQ(boxes.seen[0].label, QStringLiteral("完成进度:31%"));
    EXPECT_TRUE(TransferOk);
    EXPECT_EQ(radio.handshakeCount(), 2);
    // 0% to 31% in the first run; the next text is the 0% of the ACK of H3 in the second.
    std::vector<QString> expected = labelsFor(0, 5);
    const std::vector<QString> second = labelsFor(0, 16);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(labelsAtPrompt, 6U);
    EXPECT_EQ(labels, expected);
    EXPECT_EQ(tuneBlockOf(RadioData), tuneBlockOf(radio.memoryImage()));
}

// Nested events behind an open prompt ------------------------------------------------------

TEST_F(FormProcessTest, LateCorrectAnswerBehindThePromptAdvancesTheRunAndRetryRestarts) {
    radio.setFault(Fault::Silence, 3);  // the request of 0x0730 goes unanswered: the prompt
    radio.setFault(Fault::Silence, 4);  // and the run, advanced behind it, stops again
    boxes.script = [&](const SeenBox&, int) {
        // The radio's answer to 0x0730 comes late, while the prompt waits.
        QByteArray answer = QByteArray::fromHex("57073010");
        answer.append(radio.memory(0x0730, 16));
        radio.sendToPc(answer);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return countFrames(FrameKind::ReadRequest, 0x0740) == 1; }, 10000));
        EXPECT_EQ(form->LabelProcess->text(), QStringLiteral("完成进度:25%"));
        EXPECT_EQ(RadioData, TuneImage()) << "a read reaches the image only when it ends";

        // Silence again: the watchdog falls due while the prompt is open and does nothing.
        QTest::qWait(3 * kAnsweringWatchdog);
        // A wrong answer now is dropped as well.
        radio.sendToPc(QByteArray(20, '\x15'));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return form->run()->lastFailure().kind == LinkFailure::Kind::WrongAnswer; },
            10000));
        QTest::qWait(kAnsweringWatchdog);
        EXPECT_EQ(radio.handshakeCount(), 1);
        EXPECT_EQ(boxes.seen.size(), 1U);
        EXPECT_TRUE(probe(*form->run()).PromptActive());
        return QMessageBox::Retry;
    };
    auto window = makeForm(true, kAnsweringWatchdog);
    execForm(*window);

    EXPECT_EQ(boxes.seen.size(), 1U);  // never a second prompt
    EXPECT_TRUE(TransferOk);
    EXPECT_EQ(radio.handshakeCount(), 2);  // Retry started from "WENDLUX"
    // The second run read every block from 0x0700 again.
    const auto frames = radio.frames();
    const auto restart = std::find_if(frames.begin() + 1, frames.end(), [](const auto& f) {
        return f.kind == FrameKind::AccessCode;
    });
    ASSERT_NE(restart, frames.end());
    const auto firstRequest = std::find_if(
        restart, frames.end(), [](const auto& f) { return f.kind == FrameKind::ReadRequest; });
    ASSERT_NE(firstRequest, frames.end());
    EXPECT_EQ(firstRequest->address, 0x0700);
    EXPECT_EQ(tuneBlockOf(RadioData), tuneBlockOf(radio.memoryImage()));
}

TEST_F(FormProcessTest, RunCompletedBehindThePromptClosesTheWindowAndThePrompt) {
    radio.setFault(Fault::Silence, 15);  // the last block's answer comes late
    bool closedBehindThePrompt = false;
    boxes.script = [&](const SeenBox&, int) {
        QByteArray answer = QByteArray::fromHex("5707F010");
        answer.append(radio.memory(0x07F0, 16));
        radio.sendToPc(answer);
        closedBehindThePrompt = QTest::qWaitFor([&] { return !form->isVisible(); }, 10000);
        return QMessageBox::Retry;  // too late: the window has gone
    };
    auto window = makeForm(true, kAnsweringWatchdog);
    execForm(*window);

    EXPECT_TRUE(closedBehindThePrompt);
    EXPECT_EQ(boxes.seen.size(), 1U);
    EXPECT_TRUE(TransferOk);  // the run did end with the end byte
    ASSERT_TRUE(QTest::qWaitFor([&] { return radio.hasEnded(1); }, 5000));
    EXPECT_EQ(radio.handshakeCount(), 1);
    EXPECT_EQ(tuneBlockOf(RadioData), tuneBlockOf(radio.memoryImage()));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The cable pulled, the window closed --------------------------------------------------------

TEST_F(FormProcessTest, CablePulledMidRunPromptsAndRetryEndsInThePortError) {
    radio.setFault(Fault::HangUp, 5);
    boxes.script = [&](const SeenBox& box, int) {
        return box.text == kRetryPrompt ? QMessageBox::Retry : QMessageBox::Ok;
    };
    auto window = makeForm(true, kLongWatchdog);
    execForm(*window);

    ASSERT_EQ(boxes.seen.size(), 2U);
    EXPECT_EQ(boxes.seen[0].text, kRetryPrompt);
    // The device's state, told in the window's words: the radio's line is gone.
    EXPECT_TRUE(boxes.seen[0].details.startsWith(kPortLost + QStringLiteral("\n设备 /")))
        << boxes.seen[0].details.toStdString();
    EXPECT_TRUE(boxes.seen[0].details.endsWith(QStringLiteral(" 已被移除。")))
        << boxes.seen[0].details.toStdString();
    EXPECT_EQ(boxes.seen[0].label, QStringLiteral("完成进度:31%"));
    EXPECT_EQ(boxes.seen[1].text, kPortError);
    EXPECT_EQ(boxes.seen[1].icon, QMessageBox::Critical);
    EXPECT_TRUE(boxes.seen[1].details.contains(missingDevice(kRadioPort)))
        << boxes.seen[1].details.toStdString();
    EXPECT_FALSE(TransferOk);
    EXPECT_EQ(window->run()->lastFailure().kind, LinkFailure::Kind::PortUnavailable);
}

TEST_F(FormProcessTest, CablePulledMidRunAndCancelEndsTheRun) {
    radio.setFault(Fault::HangUp, 2);
    auto window = makeForm(false, kLongWatchdog);
    execForm(*window);
    ASSERT_EQ(boxes.seen.size(), 1U);
    EXPECT_EQ(boxes.seen[0].text, kRetryPrompt);
    // The device's state, told in the window's words: the radio's line is gone.
    EXPECT_TRUE(boxes.seen[0].details.startsWith(kPortLost + QStringLiteral("\n设备 /")))
        << boxes.seen[0].details.toStdString();
    EXPECT_TRUE(boxes.seen[0].details.endsWith(QStringLiteral(" 已被移除。")))
        << boxes.seen[0].details.toStdString();
    EXPECT_FALSE(TransferOk);
}

TEST_F(FormProcessTest, CloseBoxMidRunEndsTheRunAtOnce) {
    radio.setFault(Fault::Silence, 3);
    auto window = makeForm(true, kLongWatchdog);
    bool stillOpenAfterEsc = false;
    WhenReady closeIt([&] { return countFrames(FrameKind::ReadRequest, 0x0730) == 1; },
                      [&] {
                          // Esc is no way out: the window has no Cancel button.
                          QTest::keyClick(window.get(), Qt::Key_Escape);
                          stillOpenAfterEsc = window->isVisible();
                          window->close();  // the close box
                      });
    execForm(*window);
    EXPECT_TRUE(closeIt.done());
    EXPECT_TRUE(stillOpenAfterEsc);
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_FALSE(TransferOk);

    const std::size_t framesAtClose = radio.frames().size();
    QTest::qWait(100);
    EXPECT_EQ(radio.frames().size(), framesAtClose);
    EXPECT_EQ(radio.endCount(), 0);
}

TEST_F(FormProcessTest, WindowClosedBeforeItsRunStartedReportsNoSuccess) {
    TransferOk = true;  // what the previous window left
    auto window = makeForm(true, kLongWatchdog);
    window->show();
    window->close();  // before the event loop has started the run
    QTest::qWait(50);
    EXPECT_FALSE(TransferOk);
    EXPECT_EQ(radio.handshakeCount(), 0);
    EXPECT_FALSE(window->MSComm1().PortOpen());
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

// Another program on the port: the prompt names it as the reason, also where the port stopped
// under the run (its reads fail, the device still there and up), never the cable then.
struct SharedPortPromptCase {
    const char* name;
    LinkFailure::Kind kind;
    PortLoss loss;
    QList<ProcessRef> openers;
    bool othersOpened;
    const char* mustHave;
    const char* mustNotHave;
};

class SharedPortPrompt : public ::testing::TestWithParam<SharedPortPromptCase> {};

TEST_P(SharedPortPrompt, NamesTheOtherProgramWhereItMayHaveTakenTheAnswer) {
    const SharedPortPromptCase& c = GetParam();
    LinkFailure failure;
    failure.kind = c.kind;
    failure.step = LinkStep::ReadRequest;
    failure.address = 0x0710;
    failure.awaited = 4 + 20;
    failure.sent = QByteArray("R\x07\x10\x10", 4);
    failure.echo = failure.sent;
    failure.answer = QByteArray(19, 'W');  // one byte short
    failure.port.loss = c.loss;
    failure.port.alsoOpenIn = c.openers;
    failure.port.othersOpened = c.othersOpened;
    const QString detail = FormProcess::promptDetail(failure);
    EXPECT_TRUE(detail.contains(QString::fromUtf8(c.mustHave))) << detail.toStdString();
    EXPECT_FALSE(detail.contains(QString::fromUtf8(c.mustNotHave))) << detail.toStdString();
}

const QList<ProcessRef> kMinicom = {{4242, QStringLiteral("minicom")}};

INSTANTIATE_TEST_SUITE_P(
    Cases, SharedPortPrompt,
    ::testing::Values(
        SharedPortPromptCase{"StoppedWhileAnotherHasItOpen", LinkFailure::Kind::PortLost,
                             PortLoss::Stopped, kMinicom, false,
                             "该端口同时在进程 4242（minicom）中打开", "连接线可能被拔出"},
        SharedPortPromptCase{"StoppedAfterAnotherOpenedIt", LinkFailure::Kind::PortLost,
                             PortLoss::Stopped, {}, true, "该端口同时在另一个程序中打开",
                             "连接线可能被拔出"},
        SharedPortPromptCase{"RemovedIsTheCableWhoeverHasItOpen", LinkFailure::Kind::PortLost,
                             PortLoss::Removed, kMinicom, true, "连接线可能被拔出",
                             "它可能读走了"},
        SharedPortPromptCase{"ShortWhileAnotherOpenedIt", LinkFailure::Kind::WrongAnswer,
                             PortLoss::None, {}, true, "该端口同时在另一个程序中打开",
                             "应答不完整"},
        SharedPortPromptCase{"ShortWithNobodyElseIsShort", LinkFailure::Kind::WrongAnswer,
                             PortLoss::None, {}, false, "应答不完整", "另一个程序"}),
    [](const ::testing::TestParamInfo<SharedPortPromptCase>& tested) {
        return std::string(tested.param.name);
    });

}  // namespace
}  // namespace tavrel
