#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FakeCommControl.h"
#include "LinkProtocol.h"
#include "RecordingOwner.h"
#include "TuneImage.h"

namespace tavrel::test {

inline OwnerCall call(std::string step, std::string arg = {}) {
    return {std::move(step), std::move(arg)};
}
inline OwnerCall progress(double fraction) {
    return {"ShowProgress", RecordingOwner::fractionText(fraction)};
}

/** Names a parameterised case after the `name` of its parameter. */
struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};

/** "WENDLUX" exactly: seven letters, no terminator. */
inline QByteArray accessCode() { return QByteArray("WENDLUX", 7); }

/** A block answer as the radio sends it after the echo: 'W', address, length, data. */
inline QByteArray blockAnswer(int address, const QByteArray& data, int length = 0x10) {
    return bytes({0x57, address / 256 % 256, address % 256, length}) + data;
}

/** 16 bytes seed, seed + 1, ... */
inline QByteArray blockData(int seed) {
    QByteArray data;
    for (int i = 0; i < 16; ++i) {
        data.append(static_cast<char>(seed + i));
    }
    return data;
}

/** Points of a run that answer tests start from; see LinkFixture::reach(). */
enum class Stage {
    AccessCodeSent,   // WaitCodeAck, "WENDLUX" out
    HandshakeDone,    // WaitAck, H3 out (read)
    ReadRequestSent,  // WaitBlock, request for 0x0700 out
    BlockAckSent,     // WaitAck, ACK of block 0x0700 out
    WriteFrameSent,   // WaitAck, write frame for 0x0700 out (write)
};

/**
 * A protocol on a fake port with a recording owner. The port is open, as the transfer window
 * leaves it when a run starts. answer() plays the cable and the radio: the echo of the last
 * frame, then the radio's bytes.
 */
class LinkFixture : public ::testing::Test {
protected:
    LinkFixture() { port.setPortOpen(true); }

    /** A protocol of the other direction, or a fresh one of the same, in place of the old. */
    void setReadMode(bool read) {
        protocol = std::make_unique<LinkProtocol>(port, image, owner, read);
    }

    void answer(const QByteArray& reply) { port.receive(port.lastFrame() + reply); }
    void ack() { answer(bytes({0x06})); }
    /** H1 and H2 answered; H3 is out and its ACK awaited. */
    void handshake() {
        protocol->BeginHandshake();
        ack();
        answer(QByteArray(8, '\x00'));
    }

    /** Drives a fresh run to stage, then forgets what was recorded on the way. */
    void reach(Stage stage) {
        setReadMode(stage != Stage::WriteFrameSent);
        protocol->BeginHandshake();
        if (stage != Stage::AccessCodeSent) {
            ack();
            answer(QByteArray(8, '\x00'));
        }
        if (stage == Stage::ReadRequestSent || stage == Stage::BlockAckSent ||
            stage == Stage::WriteFrameSent) {
            ack();
        }
        if (stage == Stage::BlockAckSent) {
            answer(blockAnswer(0x0700, blockData(0x40)));
        }
        owner.clear();
        framesBefore = port.frames.size();
        thresholdsBefore = port.thresholds.size();
        imageBefore = image;
    }
    std::vector<QByteArray> newFrames() const {
        return {port.frames.begin() + static_cast<std::ptrdiff_t>(framesBefore), port.frames.end()};
    }
    std::vector<int> newThresholds() const {
        return {port.thresholds.begin() + static_cast<std::ptrdiff_t>(thresholdsBefore),
                port.thresholds.end()};
    }

    /**
     * What the radio answers to frame after the echo, from its own memory radio; empty when it
     * answers nothing (the end byte).
     */
    QByteArray radioAnswer(const QByteArray& frame) {
        const auto at = [&](int i) { return static_cast<std::uint8_t>(frame[i]); };
        if (frame == accessCode() || frame == bytes({0x06})) {
            return bytes({0x06});
        }
        if (frame == bytes({0x02})) {
            return QByteArray("8 bytes!", 8);
        }
        if (frame.size() == 4 && at(0) == 0x52) {
            const int address = at(1) * 256 + at(2);
            QByteArray data;
            for (int i = 0; i < 16; ++i) {
                data.append(static_cast<char>(radio[static_cast<std::size_t>(address + i)]));
            }
            return blockAnswer(address, data);
        }
        if (frame.size() == 20 && at(0) == 0x57) {
            const int address = at(1) * 256 + at(2);
            for (int i = 0; i < 16; ++i) {
                radio[static_cast<std::size_t>(address + i)] = at(4 + i);
            }
            return bytes({0x06});
        }
        return {};
    }
    /** Answers every frame like the radio until one gets no answer or nothing new goes out. */
    void runRadio() {
        for (int exchanges = 0; exchanges < 100; ++exchanges) {
            const std::size_t sent = port.frames.size();
            const QByteArray reply = radioAnswer(port.lastFrame());
            if (reply.isEmpty()) {
                return;
            }
            answer(reply);
            if (port.frames.size() == sent) {
                return;
            }
        }
        FAIL() << "the run did not end";
    }

    FakeCommControl port;
    RecordingOwner owner;
    TuneImage image;
    std::unique_ptr<LinkProtocol> protocol =
        std::make_unique<LinkProtocol>(port, image, owner, true);
    std::array<std::uint8_t, TuneImage::kSize> radio{};

    std::size_t framesBefore = 0;
    std::size_t thresholdsBefore = 0;
    TuneImage imageBefore;
};

}  // namespace tavrel::test
