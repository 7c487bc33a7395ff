#pragma once

// The benchmark's radio: a pseudo-terminal whose far end behaves like the radio on the
// single-wire cable at 19200 baud 8N1, with every byte put on the line at its due time on the
// line clock (1920 bytes a second) and nothing else. Times are taken on the radio's side.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavrel::bench {

/** CLOCK_MONOTONIC in nanoseconds. */
std::int64_t monotonicNs();

/** One run as the radio saw it, from the first byte of the access code to the end byte. */
struct RadioSession {
    bool read = true;          // read requests came (false: write frames)
    bool complete = false;     // ended with the end byte, without a restart
    std::int64_t totalNs = 0;  // first access-code byte in to the end byte's echo out
    int lineBytes = 0;         // bytes on the line: every echo and every answer byte
    /** Per exchange: the last answer byte out to the first byte of the next frame in. */
    std::vector<std::int64_t> turnaroundsNs;
};

class PacedRadio {
public:
    static constexpr std::int64_t kByteNs = 1'000'000'000 / 1920;  // 10 bits at 19200 baud
    static constexpr std::int64_t kByteRemainderNs = 1'000'000'000 % 1920;

    /**
     * Opens the pseudo-terminal; link, when given, becomes a symbolic link to its device. The
     * radio's memory starts as image (2048 bytes; zeros where it is shorter).
     */
    explicit PacedRadio(std::string link = {}, const std::vector<unsigned char>& image = {});
    ~PacedRadio();
    PacedRadio(const PacedRadio&) = delete;
    PacedRadio& operator=(const PacedRadio&) = delete;

    /** The terminal a client opens: the link when there is one. */
    const std::string& device() const { return link_.empty() ? slaveName_ : link_; }

    /** Drops every session seen so far. */
    void clear();
    /** Waits up to timeoutMs for count sessions (complete or not) since the last clear(). */
    bool waitSessions(std::size_t count, int timeoutMs);
    std::vector<RadioSession> sessions();

private:
    struct Pending {
        std::int64_t dueNs;
        unsigned char byte;
        bool lastOfAnswer;  // the turnaround is counted from this byte
        bool endEcho;       // the session ends with this byte
    };

    void loop();
    void receive(unsigned char byte, std::int64_t nowNs);
    void frameComplete(std::int64_t nowNs);
    void answer(const std::vector<unsigned char>& bytes);
    /** The due time of the next byte on the line, for a byte that is ready at now. */
    std::int64_t nextSlot(std::int64_t now);
    void finishSession(bool complete, std::int64_t nowNs);

    int master_ = -1;
    int slave_ = -1;  // held open, so the line keeps its settings and never hangs up
    std::string slaveName_;
    std::string link_;
    std::atomic<bool> stop_{false};
    std::thread thread_;

    // Owned by the radio's thread.
    enum class Phase { Idle, AfterCode, AfterStep2, Ready } phase_ = Phase::Idle;
    std::vector<unsigned char> frame_;
    std::size_t frameLength_ = 0;
    std::deque<Pending> out_;
    std::int64_t lineFreeNs_ = 0;   // the line clock: when the last scheduled byte has passed
    std::int64_t lineFreeRem_ = 0;  // its remainder in 1/1920 ns
    std::int64_t lastAnswerNs_ = 0;
    std::int64_t lastActivityNs_ = 0;
    bool inSession_ = false;
    bool awaitingNextFrame_ = false;
    RadioSession current_;
    std::int64_t sessionStartNs_ = 0;
    unsigned char image_[0x800];

    std::mutex mutex_;
    std::condition_variable done_;
    std::vector<RadioSession> finished_;
};

}  // namespace tavrel::bench
