#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "TuneImage.h"

namespace tavrel::test {

/**
 * A radio of our own behind a pseudo-terminal, for tests and for trying the tool without
 * hardware. Point a port number at devicePath() (WindowPortNaming, or a PortNaming of its own) and
 * talk to it through the real serial layer.
 *
 * Like the single-wire cable it echoes every byte the PC sends, then answers from its own
 * 2048-byte memory (all zero at start):
 *   "WENDLUX"                    -> 0x06  (restarts the handshake from any state)
 *   0x02                         -> 8 bytes
 *   0x06 (H3 or a block ACK)     -> 0x06
 *   0x52 hi lo len               -> 0x57 hi lo 0x10 + 16 bytes from memory at hi*256+lo
 *   0x57 hi lo len + 16 bytes    -> stores them at hi*256+lo, then 0x06
 *   0x45                         -> end of session, no answer
 * Until "WENDLUX" opens a session, and after 0x45, every other byte is echoed and ignored.
 * A frame is echoed and answered once it is complete. Write frames and "WENDLUX" both start
 * with 'W'; the second byte tells them apart (the address high byte is at most 0x07).
 *
 * It runs in a thread of its own, so it answers whatever event loop the GUI is in. Every
 * member function is thread-safe. Destroy the radio after the port that talks to it: its
 * destructor closes the line, which the port sees as a vanished device.
 */
class VirtualRadio {
public:
    /** What the radio can be told to get wrong. A run starts with each "WENDLUX". */
    enum class Fault {
        // Whole run, block ignored. The next run gets no echo and no answer at all, from its
        // "WENDLUX" until the next "WENDLUX" (as if the cable were unplugged).
        NoAnswer,
        // Whole run, block ignored. The next run is echoed but not answered (radio off).
        EchoOnly,
        // Whole run, block ignored. The next "WENDLUX" is answered 0x15 instead of 0x06.
        WrongCodeAck,
        // Block k. Read: the PC's ACK of block k is answered 0x15. Write: write frame k is
        // answered 0x15 and not stored.
        WrongAck,
        // Block k. Read request or write frame k is echoed and not answered (not stored).
        Silence,
        // Block k of a read. The answer names another address (see setFault), with the data
        // of that address.
        WrongAddress,
        // Block k. On read request or write frame k the radio closes its side of the line at
        // once, without echo: the PC's port sees the device vanish. The radio stays gone, and
        // its device no longer opens (NotFound).
        HangUp,
        // Block k of a write. Write frame k is acknowledged 0x06 but not stored.
        DropWrite,
        // The line faults count bytes, not blocks: k is the index of a byte the PC sent, in
        // received(). Always: every byte from k on. They act on the echo alone; the radio
        // still takes each byte as it came.
        // Byte k. Its echo is lost (a failing adapter).
        DropEcho,
        // Byte k. Its echo comes back with bit 4 flipped (a bad contact, a wrong speed).
        AlterEcho,
        // Byte k. Its echo comes back twice (a bouncing contact).
        DoubleEcho,
        // Byte k. On receiving it the radio closes its side of the line at once, without
        // echo, as HangUp does (the adapter unplugged in the middle of anything).
        HangUpOnByte,
    };
    enum class Repeat {
        Once,    // the first run that reaches the fault triggers it, then it is gone
        Always,  // every run triggers it
    };

    /** One frame the PC sent, as the radio parsed it. Garbage bytes make no frame. */
    struct Frame {
        enum class Kind { AccessCode, Step2, Ack, ReadRequest, WriteFrame, End };
        Kind kind = Kind::AccessCode;
        int address = -1;  // ReadRequest and WriteFrame: hi * 256 + lo; otherwise -1
        QByteArray bytes;  // the whole frame as sent
        bool operator==(const Frame&) const = default;
    };

    static constexpr std::uint8_t kNak = 0x15;    // the wrong answer of the faults
    static constexpr int kBytesPerSecond = 1920;  // 19200 baud, 8N1

    /** Opens the pseudo-terminal and starts answering. Throws std::runtime_error on failure. */
    explicit VirtualRadio(bool paced = false);
    ~VirtualRadio();
    VirtualRadio(const VirtualRadio&) = delete;
    VirtualRadio& operator=(const VirtualRadio&) = delete;

    /**
     * The device the PC opens: a link of this radio's own to its pseudo-terminal, gone once
     * the radio hangs up.
     */
    QString devicePath() const;
    /** The pseudo-terminal itself, such as /dev/pts/3. */
    QString terminalPath() const;

    /**
     * Paced: every byte that goes to the PC, echo included, reaches it when the real line
     * would have carried it whole: 1/1920 s after the byte before, or after it was queued when
     * the line was idle. The PC's frame itself is not paced; its echo stands for its time on
     * the line. Unpaced: as fast as the PC reads.
     */
    void setPaced(bool paced);
    /**
     * Runs the radio's thread at a real-time priority, so that a machine kept busy slows the
     * PC's side only, as with a radio of its own hardware. Needs the right to (root or
     * CAP_SYS_NICE); false without it, and the thread stays as it was.
     */
    bool setRealTimePriority();

    // The radio's memory, addresses 0..2047. Out-of-range addresses throw std::out_of_range.
    std::uint8_t memoryAt(int address) const;
    void setMemoryAt(int address, std::uint8_t value);
    /** count bytes from address. */
    QByteArray memory(int address, int count) const;
    /** Stores bytes from address on. */
    void setMemory(int address, const QByteArray& bytes);
    TuneImage memoryImage() const;
    void setMemoryImage(const TuneImage& image);

    /** Every byte the PC sent, in order, faults or not. */
    QByteArray received() const;
    /** Every frame the PC sent, in order. */
    std::vector<Frame> frames() const;
    /** How many of those frames are of kind. */
    int frameCount(Frame::Kind kind) const;
    /** "WENDLUX" codes received (runs started). */
    int handshakeCount() const;
    /** End bytes 0x45 received in a session. */
    int endCount() const;
    /** Whether exactly count end bytes have been received and the echo of the last has gone
     * out on the line, so that a port opened now finds the line quiet. */
    bool hasEnded(int count) const;
    /** Forgets received bytes, frames, both counts and the line log. */
    void clearRecord();

    /** One byte at the radio's end of the line: when it was read from the PC or handed on to
     * the PC. */
    struct LineByte {
        std::chrono::steady_clock::time_point time;
        bool toPc = false;
        std::uint8_t value = 0;
    };
    /** Starts (or stops) logging every byte on the line with its time, for benchmarks. Off
     * at start. */
    void setLineLog(bool on);
    /** The bytes logged since the log was switched on or the record cleared. */
    std::vector<LineByte> lineLog() const;

    /**
     * Arms a fault; several may be armed at once. block is 0..15, counted within a run (the
     * k-th read request or write frame after "WENDLUX"); the whole-run faults ignore it. For
     * WrongAddress, address is the address the answer names; -1 names the requested address
     * + 0x40, wrapped within the tuning block 0x0700..0x07FF.
     */
    void setFault(Fault fault, int block = 0, Repeat repeat = Repeat::Once, int address = -1);
    /** Disarms every fault (a hang-up that happened stays). */
    void clearFaults();
    /**
     * Talks on its own: puts bytes on the line to the PC every intervalMs, in a session or
     * not, as a radio of another kind or another program on the line would. Empty bytes stop
     * it. The first bytes go out one interval from now.
     */
    void setChatter(const QByteArray& bytes, int intervalMs);

    /** Puts bytes on the line to the PC, as if the radio had sent them (paced if set). */
    void sendToPc(const QByteArray& bytes);
    /** Waits until everything queued for the PC has been handed to the line; false on timeout. */
    bool waitUntilSent(int timeoutMs = 5000);
    /** Closes the radio's side now: the PC's port sees the device vanish, and the device no
     * longer opens. Waits until it is done. */
    void hangUp();
    bool isHungUp() const;

private:
    struct ArmedFault {
        Fault fault;
        int block;
        Repeat repeat;
        int address;
    };
    enum class RunMode { Normal, Deaf, EchoOnly };

    void run();
    void wake();
    void closeLine();  // radio thread, lock held
    void process();    // radio thread, lock held
    int parseOne();    // bytes consumed by one frame or garbage byte; 0 when more are needed
    bool takeFault(Fault fault, int block, ArmedFault* taken = nullptr);
    bool takeLineFault(Fault fault, qsizetype index);
    qsizetype hangUpIndex(qsizetype from, qsizetype count);
    void consume(int count);
    void send(const QByteArray& bytes);
    void queueForPc(const char* data, qsizetype count);
    void logBytes(const char* data, qsizetype count, bool toPc,
                  std::chrono::steady_clock::time_point time);
    void onAccessCode();
    void onReadRequest(int address);
    void onWriteFrame(int address);
    void onAck();

    mutable std::mutex mutex_;
    std::condition_variable sent_;
    std::thread thread_;
    int master_ = -1;
    int slave_ = -1;  // kept open so the PC closing its side is no hang-up
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    QString devicePath_;    // a link of this radio's own, in linkDir_
    QString terminalPath_;  // the pseudo-terminal behind it, /dev/pts/N
    QString linkDir_;
    bool stop_ = false;
    bool hangUpRequested_ = false;
    bool hungUp_ = false;
    bool paced_ = false;

    std::array<std::uint8_t, TuneImage::kSize> memory_{};
    QByteArray received_;
    std::vector<Frame> frames_;
    int handshakes_ = 0;
    int ends_ = 0;
    std::vector<ArmedFault> faults_;
    QByteArray chatter_;
    std::chrono::milliseconds chatterInterval_{0};
    std::chrono::steady_clock::time_point chatterDue_{};

    QByteArray input_;              // received, not yet parsed
    std::deque<std::uint8_t> out_;  // for the PC, not yet on the line
    // Paced line: the moment the last byte handed on had fully crossed it, and the moment
    // the queue for the PC last filled from empty.
    std::chrono::steady_clock::time_point lineFree_{};
    std::chrono::steady_clock::time_point queuedAt_{};
    bool logging_ = false;
    std::vector<LineByte> lineLog_;
    bool inSession_ = false;
    RunMode runMode_ = RunMode::Normal;
    int readBlock_ = 0;   // read requests seen in this run
    int writeBlock_ = 0;  // write frames seen in this run
    int ackBlock_ = -1;   // block whose answer the next ACK acknowledges; -1 none
};

}  // namespace tavrel::test
