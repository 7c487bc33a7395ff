#pragma once

namespace tavrel {

/**
 * The terminal calls a close of the comm control depends on, on the port's open descriptor:
 * how much output is still queued, waiting for it to leave, dropping it. The system's own calls
 * by default; behind the same calls a line that never moves, or a record of the order of the
 * calls, shows what a close does.
 */
class SerialSystem {
public:
    SerialSystem() = default;
    virtual ~SerialSystem() = default;
    SerialSystem(const SerialSystem&) = delete;
    SerialSystem& operator=(const SerialSystem&) = delete;

    /** Bytes written but not yet sent by the driver; 0 when it cannot tell. */
    virtual int queuedOutput(int fd);
    /** Waits until the driver has sent every byte: 0, or -1 with errno. */
    virtual int drainOutput(int fd);
    /** Drops the bytes the driver has not sent: 0, or -1 with errno. */
    virtual int dropOutput(int fd);

    /** The system's own calls. */
    static SerialSystem& standard();
};

}  // namespace tavrel
