#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <cstdio>
#include <optional>

#include "LinkFailure.h"

namespace tavrel::session {

/**
 * The tag every event line starts with, a space included; a line without it is no event (the
 * window's standard output may carry other lines).
 */
inline constexpr char kEventTag[] = "tavrel-window-event ";
/** The version of the line's fields; a line of another version is not read. */
inline constexpr int kEventVersion = 1;

/**
 * One transfer the window ran, as it ended: written by the window started with --report and
 * read by tavrel-cli session, which records it.
 */
struct WindowEvent {
    enum class Kind { Read, Write };
    enum class Ending {
        Done,         // the end byte went out
        Failed,       // the port would not open, or the technician gave up at the retry prompt
        Cancelled,    // the technician closed the transfer window
        Interrupted,  // a signal ended the window during the transfer
    };

    /** The bytes of a tuning block, the length of block where it has one. */
    static constexpr int kBlockBytes = 256;
    /** Read requests or write frames of a whole transfer. */
    static constexpr int kFrames = 16;

    Kind kind = Kind::Read;
    Ending ending = Ending::Done;
    /** The port number the transfer ran on, COM1..COM99. */
    int port = 1;
    /** When it ended, UTC, to the millisecond. */
    QDateTime time;
    /**
     * kBlockBytes bytes. A read: the block read, only when Done (empty otherwise). A write: the
     * bytes the window sent or meant to send, always.
     */
    QByteArray block;
    /** Read requests or write frames sent: the most any attempt of the transfer sent. */
    int frames = 0;
    /** Failed only: what the technician could act on (never None). */
    LinkFailure::Cause cause = LinkFailure::Cause::None;
    /** Failed only: the message the window showed, its text and then its detail lines. */
    QString message;

    bool operator==(const WindowEvent&) const = default;
};

/**
 * The event as one line, without its line end: kEventTag, then a JSON object with the
 * version. Its words are those parseEvent() takes; a message's line breaks are escaped.
 */
QByteArray encodeEvent(const WindowEvent& event);

/**
 * The event of a line encodeEvent() made (a line end after it is allowed). Nothing for a line
 * without the tag, and for anything malformed: not JSON, another version, a missing or
 * unknown field, an unknown word, a value out of range, a block that is not kBlockBytes bytes
 * of hex where one is due or present where none is, a cause or message on an event that did
 * not fail.
 */
std::optional<WindowEvent> parseEvent(QByteArrayView line);

/** Where the window puts its events; main() gives one when the window reports. */
class WindowEventSink {
public:
    virtual ~WindowEventSink() = default;
    /** A transfer has ended. */
    virtual void transferEnded(const WindowEvent& event) = 0;
};

/**
 * Writes each event as its line to a stream (the window's standard output) and flushes it at
 * once, so the session reads it as the transfer ends.
 */
class LineEventSink : public WindowEventSink {
public:
    explicit LineEventSink(std::FILE* stream) : stream_(stream) {}
    void transferEnded(const WindowEvent& event) override;

private:
    std::FILE* stream_;
    bool warned_ = false;
};

}  // namespace tavrel::session
