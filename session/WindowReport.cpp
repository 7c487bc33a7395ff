/*
 * Turns a WindowEvent into one tagged JSON line and back, and writes such lines to a stream. Both
 * directions use the same word tables and key names, so each spelling stands in one place. Parsing
 * goes strictly: the helpers answer nothing for a missing, mistyped or out-of-range value, and
 * parseEvent() then gives up the whole line instead of filling in a default. The kind and the
 * ending are read first, because they decide which further fields have to be there. LineEventSink
 * sends the encoded line with a line feed and flushes it.
 */
#include "WindowReport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QStringList>
#include <cerrno>
#include <cstring>

#include "PortMapping.h"

namespace tavrel::session {

namespace {

using Cause = LinkFailure::Cause;
using Ending = WindowEvent::Ending;
using Kind = WindowEvent::Kind;

// Each value's word on the line, written once for both directions.
template <class Value>
struct Word {
    Value value;
    const char* word;
};
constexpr Word<Kind> kKinds[] = {{Kind::Read, "read"}, {Kind::Write, "write"}};
constexpr Word<Ending> kEndings[] = {{Ending::Done, "done"},
                                     {Ending::Failed, "failed"},
                                     {Ending::Cancelled, "cancelled"},
                                     {Ending::Interrupted, "interrupted"}};
// None is no cause of a failure, so it has no word.
constexpr Word<Cause> kCauses[] = {{Cause::NoEcho, "no-echo"},
                                   {Cause::EchoOnly, "echo-only"},
                                   {Cause::WrongAnswer, "wrong-answer"},
                                   {Cause::PortLost, "port-lost"},
                                   {Cause::PortUnavailable, "port-unavailable"},
                                   {Cause::PortShared, "port-shared"}};

// The table comes by reference to an array, so its length is deduced and a new row needs no other
// change. A value without a row, such as Cause::None, gives an empty string, which valueOf() in
// turn does not accept.
template <class Value, std::size_t N>
QString wordOf(const Word<Value> (&words)[N], Value value) {
    for (const Word<Value>& word : words) {
        if (word.value == value) {
            return QString::fromLatin1(word.word);
        }
    }
    return {};
}

// The match is exact, case included. A missing key arrives as an undefined value, which is not a
// string, so it fails here like a wrong type.
template <class Value, std::size_t N>
std::optional<Value> valueOf(const Word<Value> (&words)[N], const QJsonValue& json) {
    if (!json.isString()) {
        return std::nullopt;
    }
    const QString text = json.toString();
    for (const Word<Value>& word : words) {
        if (text == QLatin1String(word.word)) {
            return word.value;
        }
    }
    return std::nullopt;
}

// The field names, so that encoding and parsing cannot drift apart.
const QString kVersionKey = QStringLiteral("version");
const QString kKindKey = QStringLiteral("kind");
const QString kEndingKey = QStringLiteral("ending");
const QString kPortKey = QStringLiteral("port");
const QString kTimeKey = QStringLiteral("time");
const QString kBlockKey = QStringLiteral("block");
const QString kFramesKey = QStringLiteral("frames");
const QString kCauseKey = QStringLiteral("cause");
const QString kMessageKey = QStringLiteral("message");

// A write has its block however it ended, a read only when it is done. parseEvent() goes by this
// rule, while encodeEvent() goes by whether the block is empty, so the event's maker has to keep
// to it.
bool blockDue(const WindowEvent& event) {
    return event.kind == Kind::Write || event.ending == Ending::Done;
}

// Converting to UTC first makes one moment give one text: 12:00 at two hours ahead of UTC is
// written as 10:00:00.000Z.
QString timeText(const QDateTime& time) { return time.toUTC().toString(Qt::ISODateWithMs); }

/** A whole JSON number within [low, high]. */
std::optional<int> wholeNumber(const QJsonValue& json, int low, int high) {
    if (!json.isDouble()) {
        return std::nullopt;
    }
    const double number = json.toDouble();
    // The range is checked on the double, before the cast, because casting a number that does not
    // fit an int is undefined.
    if (!(number >= low && number <= high)) {
        return std::nullopt;
    }
    const int whole = static_cast<int>(number);
    // A fraction is lost in the cast and shows in the comparison: 3.5 becomes 3 and is refused,
    // 3.0 passes as 3.
    return whole == number ? std::optional<int>(whole) : std::nullopt;
}

std::optional<QByteArray> blockOf(const QJsonValue& json) {
    if (!json.isString()) {
        return std::nullopt;
    }
    const QByteArray hex = json.toString().toLatin1();
    // Two digits a byte, so exactly 512 characters for the 256 bytes; this refuses an empty text
    // too.
    if (hex.size() != 2 * WindowEvent::kBlockBytes) {
        return std::nullopt;
    }
    for (const char c : hex) {
        const bool digit =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit) {
            return std::nullopt;  // fromHex would pass over it
        }
    }
    return QByteArray::fromHex(hex);
}

// The parsed time is formatted again and must give the same text, so a time ending in 10:00:00Z is
// refused for its missing milliseconds.
std::optional<QDateTime> timeOf(const QJsonValue& json) {
    if (!json.isString()) {
        return std::nullopt;
    }
    const QString text = json.toString();
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    // Only the one form encodeEvent writes: UTC, with milliseconds.
    if (!time.isValid() || timeText(time) != text) {
        return std::nullopt;
    }
    return time.toUTC();
}

}  // namespace

QByteArray encodeEvent(const WindowEvent& event) {
    QJsonObject object;
    object.insert(kVersionKey, kEventVersion);
    object.insert(kKindKey, wordOf(kKinds, event.kind));
    object.insert(kEndingKey, wordOf(kEndings, event.ending));
    object.insert(kPortKey, event.port);
    object.insert(kTimeKey, timeText(event.time));
    if (!event.block.isEmpty()) {
        object.insert(kBlockKey, QString::fromLatin1(event.block.toHex()));
    }
    object.insert(kFramesKey, event.frames);
    // Both fields go in only for a failure, since parseEvent() refuses them on any other ending.
    if (event.ending == Ending::Failed) {
        object.insert(kCauseKey, wordOf(kCauses, event.cause));
        object.insert(kMessageKey, event.message);
    }
    // The compact form adds no line breaks of its own, which keeps the event on one line.
    return QByteArray(kEventTag) + QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<WindowEvent> parseEvent(QByteArrayView line) {
    // One line end at most is taken off, and a carriage return only when a line feed followed it.
    if (line.endsWith('\n')) {
        line.chop(1);
        if (line.endsWith('\r')) {
            line.chop(1);
        }
    }
    const QByteArrayView tag(kEventTag);
    if (!line.startsWith(tag)) {
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(line.sliced(tag.size()).toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    // With both limits the same, wholeNumber() lets just this version through; a missing or
    // different one gives nothing, which is unequal too.
    if (wholeNumber(object.value(kVersionKey), kEventVersion, kEventVersion) != kEventVersion) {
        return std::nullopt;
    }

    WindowEvent event;
    const auto kind = valueOf(kKinds, object.value(kKindKey));
    const auto ending = valueOf(kEndings, object.value(kEndingKey));
    const auto port = wholeNumber(object.value(kPortKey), kFirstPort, kLastPort);
    const auto time = timeOf(object.value(kTimeKey));
    const auto frames = wholeNumber(object.value(kFramesKey), 0, WindowEvent::kFrames);
    if (!kind || !ending || !port || !time || !frames) {
        return std::nullopt;
    }
    event.kind = *kind;
    event.ending = *ending;
    event.port = *port;
    event.time = *time;
    event.frames = *frames;

    // Starts with the fields each event must have and grows by those due for this kind and ending;
    // the loop at the end refuses any key outside it.
    QSet<QString> known{kVersionKey, kKindKey, kEndingKey, kPortKey, kTimeKey, kFramesKey};
    // blockDue() reads the kind and the ending, so both must be set in event before this.
    if (blockDue(event)) {
        const auto block = blockOf(object.value(kBlockKey));
        if (!block) {
            return std::nullopt;
        }
        event.block = *block;
        known << kBlockKey;
    }
    if (event.ending == Ending::Failed) {
        const auto cause = valueOf(kCauses, object.value(kCauseKey));
        const QJsonValue message = object.value(kMessageKey);
        // An empty message is accepted, a missing one is not.
        if (!cause || !message.isString()) {
            return std::nullopt;
        }
        event.cause = *cause;
        event.message = message.toString();
        known << kCauseKey << kMessageKey;
    }
    // Every field has its place: one that is not due here (a block of a read that failed, a
    // cause of a done transfer) is as wrong as one nobody knows.
    for (const QString& key : object.keys()) {
        if (!known.contains(key)) {
            return std::nullopt;
        }
    }
    return event;
}

void LineEventSink::transferEnded(const WindowEvent& event) {
    // The line feed is joined on first, so that the line and its end go out in a single write.
    const QByteArray line = encodeEvent(event) + '\n';
    const bool written = std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()),
                                     stream_) == static_cast<std::size_t>(line.size()) &&
                         std::fflush(stream_) == 0;
    // The session reading the window may have gone; the window carries on without it, and
    // says so once.
    if (!written && !warned_) {
        // Later failures stay silent, but each later event is still tried.
        warned_ = true;
        std::fprintf(stderr, "tavrel: the transfer reports could not be written: %s\n",
                     std::strerror(errno));
        std::fflush(stderr);
    }
}

}  // namespace tavrel::session
