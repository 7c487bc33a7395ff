// Two hundred transfers in one process through the real serial layer and the run logic to the
// virtual radio, with faults armed at random (a wrong ACK, silence, the cable pulled) and every
// prompt answered Retry or Cancel at random. The seed is fixed, so a failure reproduces.
//
// After each transfer: the port is closed, nothing but the radio holds its terminal, a write
// left the image alone, a read left the radio alone, and every block either moved whole or
// not at all. After all of them: no descriptor leaked, and the image is what the last
// completed read returned, with only the edits and the blocks of cancelled reads since.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "PortMapping.h"
#include "SerialCommControl.h"
#include "TransferRun.h"
#include "TuneImage.h"
#include "TuneLayout.h"
#include "VirtualRadio.h"

namespace tavrel {
namespace {

using test::VirtualRadio;
using Fault = VirtualRadio::Fault;
using FrameKind = VirtualRadio::Frame::Kind;

constexpr int kRadioPort = 9;
constexpr int kTransfers = 200;
constexpr std::uint32_t kSeed = 20240611;
// Short, so that silence costs little; the radio is unpaced and answers within milliseconds,
// and an answer that is late all the same only brings one more prompt.
constexpr int kWatchdog = 150;
constexpr int kBlocks = layout::kTuneBlockLength / layout::kBlockLength;

/** Open descriptors of this process and what each one refers to. */
std::map<int, std::string> openDescriptors() {
    std::map<int, std::string> found;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) {
        return found;
    }
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const int fd = std::stoi(name);
        if (fd == own) {
            continue;
        }
        char target[512] = {};
        const std::string path = "/proc/self/fd/" + name;
        const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
        found[fd] = length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "?";
    }
    ::closedir(dir);
    return found;
}

/** Descriptors on the terminal at path; once its radio has hung up the node is gone. */
int descriptorsOn(const QString& path) {
    const std::string live = path.toStdString();
    const std::string gone = live + " (deleted)";
    int count = 0;
    for (const auto& [fd, target] : openDescriptors()) {
        count += target == live || target == gone ? 1 : 0;
    }
    return count;
}

std::string describe(const std::map<int, std::string>& descriptors) {
    std::ostringstream text;
    for (const auto& [fd, target] : descriptors) {
        text << fd << " -> " << target << "\n";
    }
    return text.str();
}

bool sameBlock(const TuneImage& a, const TuneImage& b, int block) {
    const int from = layout::kTuneBlockStart + block * layout::kBlockLength;
    for (int address = from; address < from + layout::kBlockLength; ++address) {
        if (a.at(address) != b.at(address)) {
            return false;
        }
    }
    return true;
}

bool sameOutsideTuneBlock(const TuneImage& a, const TuneImage& b) {
    for (int address = 0; address < TuneImage::kSize; ++address) {
        const bool inside = address >= layout::kTuneBlockStart && address < layout::kTuneBlockEnd;
        if (!inside && a.at(address) != b.at(address)) {
            return false;
        }
    }
    return true;
}

void copyBlock(TuneImage& to, const TuneImage& from, int block) {
    const int start = layout::kTuneBlockStart + block * layout::kBlockLength;
    for (int address = start; address < start + layout::kBlockLength; ++address) {
        to.set(address, from.at(address));
    }
}

void fillTuneBlock(TuneImage& image, std::mt19937& random) {
    for (int address = layout::kTuneBlockStart; address < layout::kTuneBlockEnd; ++address) {
        image.set(address, static_cast<std::uint8_t>(random() & 0xFF));
    }
}

/** The frames a completed run sends, from its access code to the end byte. */
std::vector<VirtualRadio::Frame> completeRun(bool read, const TuneImage& image) {
    const auto frame = [](FrameKind kind, QByteArray bytes, int address = -1) {
        return VirtualRadio::Frame{kind, address, std::move(bytes)};
    };
    std::vector<VirtualRadio::Frame> frames = {
        frame(FrameKind::AccessCode, QByteArray("WENDLUX")),
        frame(FrameKind::Step2, QByteArray(1, '\x02')),
        frame(FrameKind::Ack, QByteArray(1, '\x06')),
    };
    for (int block = 0; block < kBlocks; ++block) {
        const int address = layout::kTuneBlockStart + block * layout::kBlockLength;
        QByteArray head;
        head.append(static_cast<char>(read ? 0x52 : 0x57));
        head.append(static_cast<char>(address >> 8));
        head.append(static_cast<char>(address & 0xFF));
        head.append(static_cast<char>(layout::kBlockLength));
        if (read) {
            frames.push_back(frame(FrameKind::ReadRequest, head, address));
            frames.push_back(frame(FrameKind::Ack, QByteArray(1, '\x06')));
        } else {
            for (int i = 0; i < layout::kBlockLength; ++i) {
                head.append(static_cast<char>(image.at(address + i)));
            }
            frames.push_back(frame(FrameKind::WriteFrame, head, address));
        }
    }
    frames.push_back(frame(FrameKind::End, QByteArray(1, '\x45')));
    return frames;
}

/** What one transfer did, as the test saw it. */
struct Outcome {
    bool closed = false;  // the run unloaded itself in time
    int prompts = 0;
    int cancels = 0;
    int portErrors = 0;
    bool succeeded = false;  // the run ended with the end byte
};

class SoakTest : public ::testing::Test {
protected:
    void SetUp() override {
        naming_.deviceOf = [this](int number) {
            return number == kRadioPort && radio_ ? radio_->devicePath() : QString();
        };
    }
    void TearDown() override {
        radio_.reset();
    }

    /** A radio in place of one that hung up, holding what the old one held. */
    void replaceRadioIfHungUp() {
        if (radio_ && !radio_->isHungUp()) {
            return;
        }
        const TuneImage memory = radio_ ? radio_->memoryImage() : TuneImage();
        radio_ = std::make_unique<VirtualRadio>();
        radio_->setMemoryImage(memory);
    }

    /** One transfer as the transfer window runs it, prompts answered by answer(). */
    Outcome transfer(bool read, const std::function<PromptAnswer()>& answer) {
        Outcome outcome;
        SerialCommControl port(SerialCommControl::OpenPurpose::Transfer, naming_);
        {
            TransferRun run(port, read, kRadioPort, image_, {kWatchdog, {}});
            QEventLoop loop;
            TransferEvents& events = run.events();
            events.closeWindow = [&] {
                outcome.closed = true;
                loop.quit();
            };
            events.retryPrompt = [&](const LinkFailure&) {
                ++outcome.prompts;
                const PromptAnswer chosen = answer();
                outcome.cancels += chosen == PromptAnswer::Cancel ? 1 : 0;
                return chosen;
            };
            events.portError = [&](const CommError&) { ++outcome.portErrors; };
            QTimer::singleShot(0, &run, [&] { run.Form_Load(); });
            QTimer::singleShot(20000, &loop, &QEventLoop::quit);
            loop.exec();
            EXPECT_TRUE(outcome.closed) << "the run did not end by itself";
            if (!outcome.closed) {
                run.Form_Unload();
            }
            outcome.succeeded = run.succeeded();
        }
        EXPECT_FALSE(port.PortOpen()) << "the port outlived the run";
        return outcome;
    }

    std::unique_ptr<VirtualRadio> radio_;
    PortNaming naming_;
    TuneImage image_;
};

TEST_F(SoakTest, TwoHundredTransfersWithRandomFaultsLeakNothingAndLoseNothing) {
    // Warm up once, so descriptors Qt opens on first use do not count as leaked.
    replaceRadioIfHungUp();
    transfer(true, [] { return PromptAnswer::Cancel; });
    transfer(false, [] { return PromptAnswer::Cancel; });
    radio_.reset();
    const std::map<int, std::string> before = openDescriptors();

    // Faults and answers draw from generators of their own, so the faults armed do not
    // depend on how many prompts a slow machine brought.
    std::mt19937 random(kSeed);
    std::mt19937 answers(kSeed + 1);
    replaceRadioIfHungUp();
    TuneImage radioMemory;
    fillTuneBlock(radioMemory, random);
    radio_->setMemoryImage(radioMemory);
    // What the image must hold, worked out from the radio's side: the last completed read,
    // then the edits and the blocks that cancelled reads brought since.
    TuneImage expected = image_;
    int completedReads = 0;
    int completedWrites = 0;
    int hangUps = 0;
    int prompts = 0;

    for (int n = 0; n < kTransfers; ++n) {
        SCOPED_TRACE("transfer " + std::to_string(n));
        const bool read = (random() & 1) != 0;
        // Someone reprograms the radio now and then, and the technician edits before writes,
        // so every transfer has something to move.
        if (read && random() % 3 == 0) {
            TuneImage memory = radio_->memoryImage();
            fillTuneBlock(memory, random);
            radio_->setMemoryImage(memory);
        }
        if (!read && random() % 3 == 0) {
            fillTuneBlock(image_, random);
            expected = image_;
        }

        const int block = static_cast<int>(random() % kBlocks);
        const unsigned kind = random() % 8;
        bool armedHangUp = false;
        switch (kind) {
            case 4:
                radio_->setFault(Fault::WrongAck, block);
                break;
            case 5:
                radio_->setFault(Fault::Silence, block);
                break;
            case 6:
                radio_->setFault(Fault::HangUp, block);
                armedHangUp = true;
                break;
            case 7:  // two faults in one transfer: the second run meets the other one
                radio_->setFault(Fault::Silence, block);
                radio_->setFault(Fault::WrongAck, (block + 5) % kBlocks);
                break;
            default:
                break;  // no fault
        }
        const TuneImage imageBefore = image_;
        const TuneImage radioBefore = radio_->memoryImage();
        const QString terminal = radio_->terminalPath();
        radio_->clearRecord();

        // The prompt waits a little with events delivered, as the real box does, then answers.
        const Outcome outcome = transfer(read, [&] {
            QEventLoop wait;
            QTimer::singleShot(static_cast<int>(answers() % 8), &wait, &QEventLoop::quit);
            wait.exec();
            return (answers() & 1) != 0 ? PromptAnswer::Retry : PromptAnswer::Cancel;
        });
        prompts += outcome.prompts;
        if (outcome.succeeded) {
            // The run ends when the end byte is written; the radio's thread reads and echoes
            // it a moment later, and the next run's port must not catch that echo.
            ASSERT_TRUE(QTest::qWaitFor([&] { return radio_->hasEnded(1); }, 5000));
        }
        const bool hungUp = radio_->isHungUp();
        hangUps += hungUp ? 1 : 0;
        const TuneImage radioAfter = radio_->memoryImage();

        // Nothing but the radio's own end holds its terminal.
        EXPECT_EQ(descriptorsOn(terminal), 1) << describe(openDescriptors());
        EXPECT_EQ(outcome.succeeded, outcome.cancels == 0 && !hungUp)
            << "prompts " << outcome.prompts << ", cancels " << outcome.cancels;
        EXPECT_EQ(outcome.portErrors > 0, hungUp && outcome.cancels == 0)
            << "only a pulled cable and Retry find the port gone";
        if (!armedHangUp) {
            EXPECT_FALSE(hungUp);
        }
        EXPECT_TRUE(sameOutsideTuneBlock(image_, imageBefore)) << "the image outside the block";
        EXPECT_TRUE(sameOutsideTuneBlock(radioAfter, radioBefore)) << "the radio outside the block";

        if (read) {
            EXPECT_EQ(radioAfter, radioBefore) << "a read changed the radio";
            // A completed read brings every block; one that fails or is cancelled brings
            // none (the image is compared below).
            for (int b = 0; outcome.succeeded && b < kBlocks; ++b) {
                EXPECT_TRUE(sameBlock(image_, radioBefore, b)) << "block " << b;
                copyBlock(expected, radioBefore, b);
            }
            completedReads += outcome.succeeded ? 1 : 0;
        } else {
            for (int b = 0; b < kBlocks; ++b) {
                if (outcome.succeeded) {
                    EXPECT_TRUE(sameBlock(radioAfter, image_, b)) << "block " << b;
                } else {
                    EXPECT_TRUE(sameBlock(radioAfter, radioBefore, b) ||
                                sameBlock(radioAfter, image_, b))
                        << "block " << b << " is neither the radio's old one nor the image's";
                }
            }
            completedWrites += outcome.succeeded ? 1 : 0;
        }
        EXPECT_EQ(image_, expected) << (read ? "the read" : "a write changed the image");
        if (outcome.succeeded) {
            // The run that completed went from the access code to the end byte in order.
            const std::vector<VirtualRadio::Frame> frames = radio_->frames();
            const std::vector<VirtualRadio::Frame> whole = completeRun(read, image_);
            ASSERT_GE(frames.size(), whole.size());
            EXPECT_TRUE(std::equal(whole.begin(), whole.end(), frames.end() - whole.size()))
                << "the last run was not a whole run";
            EXPECT_EQ(radio_->endCount(), 1);
        } else {
            EXPECT_EQ(radio_->endCount(), 0) << "an abandoned run sent the end byte";
        }
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        radio_->clearFaults();
        replaceRadioIfHungUp();
    }

    EXPECT_EQ(image_, expected)
        << "the image is what the last completed read returned, with the edits and the "
           "blocks of cancelled reads since";
    // The seed must have exercised every path.
    EXPECT_GT(completedReads, 10);
    EXPECT_GT(completedWrites, 10);
    EXPECT_GT(hangUps, 3);
    EXPECT_GT(prompts, 40);

    radio_.reset();
    const std::map<int, std::string> after = openDescriptors();
    EXPECT_EQ(after, before) << "before:\n" << describe(before) << "after:\n" << describe(after);
}

}  // namespace
}  // namespace tavrel
