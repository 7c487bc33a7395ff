/*
 * Plays the radio's side of a session over a pseudo-terminal, from access code through block reads
 * and writes to the end byte. The constructor opens both ends and starts one thread running
 * loop(), which passes the client's bytes to receive(); a full frame goes on to frameComplete(),
 * which queues the answer. Echoes and answers share the out_ queue, and nextSlot() books their due
 * times on one line clock. That thread alone works on the protocol state; sessions reach callers
 * through finished_, guarded by mutex_, once finishSession() has filed them.
 */
#include "PacedRadio.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tavrel::bench {

namespace {
constexpr unsigned char kAccessCode[] = {'W', 'E', 'N', 'D', 'L', 'U', 'X'};
constexpr unsigned char kAck = 0x06;
constexpr unsigned char kStep2 = 0x02;
constexpr unsigned char kRead = 0x52;
constexpr unsigned char kWrite = 0x57;
constexpr unsigned char kEnd = 0x45;
constexpr std::int64_t kSilenceNs = 500'000'000;  // a run that stalls this long is abandoned

// Use it directly after the failing call: errno is read here, and another call in between may
// change it.
std::runtime_error systemError(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}
}  // namespace

// The clock is system-wide, so times taken in different processes on one machine can be compared.
std::int64_t monotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

PacedRadio::PacedRadio(std::string link, const std::vector<unsigned char>& image)
    : link_(std::move(link)) {
    // Non-blocking, so the read() in loop() returns at once when nothing has come and does not
    // hold up bytes that fall due.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        throw systemError("pseudo-terminal");
    }
    slaveName_ = ::ptsname(master_);
    slave_ = ::open(slaveName_.c_str(), O_RDWR | O_NOCTTY);
    if (slave_ < 0) {
        throw systemError(slaveName_);
    }
    termios settings{};
    ::tcgetattr(slave_, &settings);
    ::cfmakeraw(&settings);
    ::cfsetispeed(&settings, B19200);
    ::cfsetospeed(&settings, B19200);
    ::tcsetattr(slave_, TCSANOW, &settings);
    if (!link_.empty()) {
        // Only a link of an earlier run is replaced, never a device or file of the system's.
        struct stat existing {};
        if (::lstat(link_.c_str(), &existing) == 0) {
            if (!S_ISLNK(existing.st_mode)) {
                throw std::runtime_error(link_ + " exists and is not a symbolic link");
            }
            (void)::unlink(link_.c_str());
        }
        if (::symlink(slaveName_.c_str(), link_.c_str()) != 0) {
            throw systemError(link_);
        }
    }
    std::memset(image_, 0, sizeof image_);
    std::memcpy(image_, image.data(), std::min(image.size(), sizeof image_));
    // Started last, because loop() uses master_ and image_ as soon as it runs.
    thread_ = std::thread([this] { loop(); });
}

PacedRadio::~PacedRadio() {
    stop_ = true;
    // loop() tests stop_ on each pass and sleeps at most 20 ms at a time, so the join is short. It
    // has to come before the descriptors are closed, since the thread uses master_ until then.
    thread_.join();
    if (!link_.empty()) {
        (void)::unlink(link_.c_str());
    }
    ::close(slave_);
    ::close(master_);
}

void PacedRadio::clear() {
    std::lock_guard lock(mutex_);
    finished_.clear();
}

bool PacedRadio::waitSessions(std::size_t count, int timeoutMs) {
    std::unique_lock lock(mutex_);
    // The predicate is tested before the first wait and once more at the timeout, so sessions
    // filed earlier count too.
    return done_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                          [&] { return finished_.size() >= count; });
}

std::vector<RadioSession> PacedRadio::sessions() {
    std::lock_guard lock(mutex_);
    return finished_;
}

// Spins while a run is on, so every byte leaves at its due time and every arrival is seen
// within a microsecond or so; sleeps in poll() between runs.
void PacedRadio::loop() {
    unsigned char chunk[64];
    while (!stop_) {
        const std::int64_t now = monotonicNs();
        // One due byte goes out per pass, and the queue is looked at again before the next read,
        // so due output comes before new input.
        if (!out_.empty() && out_.front().dueNs <= now) {
            const Pending next = out_.front();
            out_.pop_front();
            const std::int64_t sentNs = monotonicNs();
            while (::write(master_, &next.byte, 1) < 0 && errno == EINTR) {
            }
            lastActivityNs_ = sentNs;
            if (next.lastOfAnswer) {
                lastAnswerNs_ = sentNs;
                awaitingNextFrame_ = true;
            }
            if (next.endEcho) {
                // A complete session's total ends with this echo; an incomplete one gets its total
                // in finishSession().
                current_.totalNs = sentNs - sessionStartNs_;
                finishSession(true, sentNs);
            }
            continue;
        }
        const ssize_t got = ::read(master_, chunk, sizeof chunk);
        if (got > 0) {
            const std::int64_t arrived = monotonicNs();
            for (ssize_t i = 0; i < got; ++i) {
                receive(chunk[i], arrived);
            }
            continue;
        }
        // While bytes are still queued the session is not silent, however long ago the client sent
        // something. Traffic in either direction restarts the 500 ms, as both set lastActivityNs_.
        if (inSession_ && out_.empty() && now - lastActivityNs_ > kSilenceNs) {
            finishSession(false, now);
        }
        if (!inSession_ && out_.empty()) {
            pollfd wait{master_, POLLIN, 0};
            (void)::poll(&wait, 1, 20);
        }
    }
}

// Books one byte time and returns the moment it ends. A byte lasts 520833 ns and 640/1920 ns, so
// on a busy line lineFreeRem_ runs 640, 1280, 1920 and every third byte adds 1 ns: three bytes
// take exactly 1562500 ns, and long runs do not drift.
std::int64_t PacedRadio::nextSlot(std::int64_t now) {
    if (lineFreeNs_ < now) {
        lineFreeNs_ = now;  // the line was idle: the byte starts now
        lineFreeRem_ = 0;
    }
    lineFreeNs_ += kByteNs;
    lineFreeRem_ += kByteRemainderNs;
    if (lineFreeRem_ >= 1920) {
        lineFreeNs_ += 1;
        lineFreeRem_ -= 1920;
    }
    return lineFreeNs_;
}

void PacedRadio::receive(unsigned char byte, std::int64_t nowNs) {
    lastActivityNs_ = nowNs;
    bool endByte = false;
    if (frame_.empty()) {
        bool known = true;
        switch (phase_) {
            case Phase::Idle:
                // Just the first letter is checked here; frameComplete() compares the whole code
                // when all seven bytes are in.
                known = byte == kAccessCode[0];
                frameLength_ = sizeof kAccessCode;
                break;
            case Phase::AfterCode:
                known = byte == kStep2;
                frameLength_ = 1;
                break;
            case Phase::AfterStep2:
                known = byte == kAck;
                frameLength_ = 1;
                break;
            case Phase::Ready:
                known = byte == kRead || byte == kWrite || byte == kAck || byte == kEnd;
                // The first byte fixes the frame's length: 4 for a read request, 20 for a write (4
                // of head and 16 of data), 1 for the others.
                frameLength_ = byte == kRead ? 4 : byte == kWrite ? 20 : 1;
                endByte = byte == kEnd;
                break;
        }
        if (!known) {
            if (inSession_) {
                finishSession(false, nowNs);
            }
            phase_ = Phase::Idle;
            const std::int64_t due = nextSlot(nowNs);
            out_.push_back({due, byte, false, false});  // the cable echoes it all the same
            return;
        }
        if (phase_ == Phase::Idle) {
            inSession_ = true;
            current_ = RadioSession{};
            sessionStartNs_ = nowNs;
            lineFreeNs_ = 0;  // the access code starts on an idle line
        } else if (awaitingNextFrame_) {
            // A frame begun before the answer's last byte was written adds no entry, because
            // loop() sets awaitingNextFrame_ only at that write.
            current_.turnaroundsNs.push_back(nowNs - lastAnswerNs_);
        }
        awaitingNextFrame_ = false;
    }
    frame_.push_back(byte);
    ++current_.lineBytes;
    // The echo is booked before frameComplete() can queue an answer, so the answer follows the
    // echo of the frame's last byte.
    out_.push_back({nextSlot(nowNs), byte, false, endByte});
    if (frame_.size() == frameLength_) {
        frameComplete(nowNs);
    }
}

void PacedRadio::frameComplete(std::int64_t nowNs) {
    const std::vector<unsigned char> frame = std::move(frame_);
    // A moved-from vector has no guaranteed content, and receive() takes an empty frame_ as the
    // start of a new frame.
    frame_.clear();
    switch (phase_) {
        case Phase::Idle:
            if (std::memcmp(frame.data(), kAccessCode, sizeof kAccessCode) != 0) {
                finishSession(false, nowNs);
                return;
            }
            phase_ = Phase::AfterCode;
            answer({kAck});
            return;
        case Phase::AfterCode:
            phase_ = Phase::AfterStep2;
            answer({'T', 'A', 'V', 'R', 'E', 'L', 0x01, 0x00});
            return;
        case Phase::AfterStep2:
            phase_ = Phase::Ready;
            answer({kAck});
            return;
        case Phase::Ready:
            break;
    }
    // High byte first; one-byte frames have no address and get 0. The masks below wrap within the
    // 2048 bytes: 0x07 0xF8 gives 2040, and at i = 8 the index is 2048 & 0x7FF = 0.
    const int address = frame.size() >= 3 ? frame[1] * 256 + frame[2] : 0;
    switch (frame[0]) {
        case kRead: {
            current_.read = true;
            // The answer is laid out like a write frame. Its 20 bytes and the 4 echoes of the
            // request make 24 bytes, or 12.5 ms of line time.
            std::vector<unsigned char> block{kWrite, frame[1], frame[2], 0x10};
            for (int i = 0; i < 16; ++i) {
                block.push_back(image_[(address + i) & 0x7FF]);
            }
            answer(block);
            return;
        }
        case kWrite:
            current_.read = false;
            for (int i = 0; i < 16; ++i) {
                image_[(address + i) & 0x7FF] = frame[4 + i];
            }
            answer({kAck});
            return;
        case kAck:
            answer({kAck});
            return;
        default:  // the end byte: nothing answers it; the run ends with its echo
            // inSession_ stays set until loop() has sent the echo marked endEcho and files the
            // session as complete.
            phase_ = Phase::Idle;
            return;
    }
}

void PacedRadio::answer(const std::vector<unsigned char>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // With 0 as the ready time the line clock is never moved up to now, so the answer follows
        // without a gap on whatever is already booked.
        out_.push_back({nextSlot(0), bytes[i], i + 1 == bytes.size(), false});
    }
    current_.lineBytes += static_cast<int>(bytes.size());
}

void PacedRadio::finishSession(bool complete, std::int64_t nowNs) {
    // Bytes outside a session can lead here too; nothing is filed for them.
    if (!inSession_) {
        return;
    }
    inSession_ = false;
    awaitingNextFrame_ = false;
    current_.complete = complete;
    // After a broken-off session the partial frame is dropped, and the next one has to begin with
    // the access code again.
    if (!complete) {
        current_.totalNs = nowNs - sessionStartNs_;
        phase_ = Phase::Idle;
        frame_.clear();
    }
    std::lock_guard lock(mutex_);
    finished_.push_back(current_);
    done_.notify_all();
}

}  // namespace tavrel::bench
