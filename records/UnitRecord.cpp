#include "UnitRecord.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <QTimeZone>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

namespace tavrel::records {

namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'");

/** The 32 bytes of a SHA-256 in lower-case hex. */
QByteArray hexOf(const unsigned char* digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    QByteArray hex(2 * SHA256_DIGEST_LENGTH, Qt::Uninitialized);
    char* out = hex.data();
    for (int i = 0; i < SHA256_DIGEST_LENGTH; ++i) {
        *out++ = kDigits[digest[i] >> 4];
        *out++ = kDigits[digest[i] & 0x0F];
    }
    return hex;
}

/**
 * SHA-256 through OpenSSL, which uses the processor's SHA instructions where it has them:
 * several times faster than Qt's, and every record a query gives is digested. The digest and
 * its context are fetched once for each thread and reused: fetching them costs a third of
 * digesting a record.
 */
class Sha256 {
public:
    Sha256() : digest_(EVP_MD_fetch(nullptr, "SHA256", nullptr)), context_(EVP_MD_CTX_new()) {}
    ~Sha256() {
        EVP_MD_CTX_free(context_);
        EVP_MD_free(digest_);
    }
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    /** The digest in lower-case hex; empty only if OpenSSL itself failed. */
    QByteArray hex(const char* data, std::size_t size) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (digest_ == nullptr || context_ == nullptr ||
            EVP_DigestInit_ex2(context_, digest_, nullptr) != 1 ||
            EVP_DigestUpdate(context_, data, size) != 1 ||
            EVP_DigestFinal_ex(context_, digest, &length) != 1 || length != SHA256_DIGEST_LENGTH) {
            // Never equal to a stored digest: the record is refused, not taken as proved.
            return {};
        }
        return hexOf(digest);
    }

private:
    EVP_MD* digest_;
    EVP_MD_CTX* context_;
};

QByteArray sha256Hex(const char* data, std::size_t size) {
    thread_local Sha256 sha256;
    return sha256.hex(data, size);
}

/**
 * The time as storedTime() writes it, digit by digit into out (24 characters); false for a
 * year beyond four digits, which only the general formatter writes.
 */
bool storedTimeDigits(const QDateTime& time, char* out) {
    const QDateTime utc = time.timeSpec() == Qt::UTC ? time : time.toUTC();
    const QDate date = utc.date();
    if (date.year() < 1 || date.year() > 9999) {
        return false;
    }
    const QTime clock = utc.time();
    std::memcpy(out, "0000-00-00T00:00:00.000Z", 24);
    const auto put = [out](int at, int digits, int value) {
        for (int i = at + digits - 1; i >= at; --i, value /= 10) {
            out[i] = static_cast<char>('0' + value % 10);
        }
    };
    put(0, 4, date.year());
    put(5, 2, date.month());
    put(8, 2, date.day());
    put(11, 2, clock.hour());
    put(14, 2, clock.minute());
    put(17, 2, clock.second());
    put(20, 3, clock.msec());
    return true;
}

/**
 * Feeds named fields into the hash so that no two different records meet in one input: each
 * as its length-prefixed name and length-prefixed bytes. The whole input is gathered in one
 * buffer and digested at once, and texts are written into it as UTF-8 in place: many small
 * additions and a conversion per field cost more than the digest.
 */
class DigestInput {
public:
    DigestInput() { input_.reserve(2048); }

    /** An entry that is always there, even empty. */
    void entry(std::string_view name, QByteArrayView bytes) {
        part(name);
        part(std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size())));
    }
    /** A text that is left out when empty, as its UTF-8. */
    void text(std::string_view name, QStringView value) {
        if (!value.isEmpty()) {
            part(name);
            utf8Part(value);
        }
    }
    /** A text as the UTF-8 bytes a store holds, left out when empty. */
    void text(std::string_view name, QByteArrayView utf8) {
        if (!utf8.isEmpty()) {
            entry(name, utf8);
        }
    }
    /**
     * Latin-1 text left out when empty (a digest's hex), as its UTF-8: the same bytes for
     * hex, and for anything else in the column what its conversion gives.
     */
    void latin1(std::string_view name, QByteArrayView value) {
        if (value.isEmpty()) {
            return;
        }
        for (const char c : value) {
            if (static_cast<unsigned char>(c) >= 0x80) {
                text(name, QString::fromLatin1(value.data(), value.size()));
                return;
            }
        }
        entry(name, value);
    }
    void number(std::string_view name, qint64 value) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        part(name);
        part(std::string_view(digits, static_cast<std::size_t>(end - digits)));
    }
    /** A time as stored, its text already proved to be in the stored shape. */
    void time(std::string_view name, QByteArrayView stored) { text(name, stored); }
    void time(std::string_view name, const QDateTime* given) { time(name, *given); }
    void time(std::string_view name, const QDateTime& time) {
        if (!time.isValid()) {
            return;
        }
        char digits[24];
        if (storedTimeDigits(time, digits)) {
            part(name);
            part(std::string_view(digits, sizeof digits));
        } else {
            text(name, storedTime(time));
        }
    }
    void block(std::string_view name, const std::optional<RecordedBlock>& block) {
        if (block) {
            entry(name, QByteArrayView(reinterpret_cast<const char*>(block->data()),
                                       static_cast<qsizetype>(block->size())));
        }
    }
    /** The name of an entry whose bytes follow as utf8Part() or between the two below. */
    void name(std::string_view name) { part(name); }
    /** The start of a part made of parts of its own: its length, filled in by closePart(). */
    std::size_t openPart() {
        const std::size_t at = input_.size();
        input_.append(4, '\0');
        return at;
    }
    void closePart(std::size_t at) { putLength(at, input_.size() - at - 4); }
    /** A text as its length-prefixed UTF-8, even empty. */
    void utf8Part(QStringView value) {
        // Most texts are ASCII, whose UTF-8 is their code units; any other goes through Qt's
        // encoder, the one every digest was made with.
        const std::size_t at = input_.size();
        input_.resize(at + 4 + static_cast<std::size_t>(value.size()));
        char* out = input_.data() + at + 4;
        for (const QChar c : value) {
            if (c.unicode() >= 0x80) {
                input_.resize(at);
                const QByteArray utf8 = value.toUtf8();
                part(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
                return;
            }
            *out++ = static_cast<char>(c.unicode());
        }
        putLength(at, static_cast<std::size_t>(value.size()));
    }

    QByteArray hex() const { return sha256Hex(input_.data(), input_.size()); }

private:
    void putLength(std::size_t at, std::size_t length) {
        const auto value = static_cast<quint32>(length);
        input_[at] = static_cast<char>((value >> 24) & 0xFF);
        input_[at + 1] = static_cast<char>((value >> 16) & 0xFF);
        input_[at + 2] = static_cast<char>((value >> 8) & 0xFF);
        input_[at + 3] = static_cast<char>(value & 0xFF);
    }
    void part(std::string_view bytes) {
        const std::size_t at = input_.size();
        input_.append(4, '\0');
        putLength(at, bytes.size());
        input_.append(bytes);
    }

    std::string input_;
};

}  // namespace

QString outcomeWord(RecordOutcome::Kind kind) {
    switch (kind) {
        case RecordOutcome::Kind::Done:
            return QStringLiteral("done");
        case RecordOutcome::Kind::Failed:
            return QStringLiteral("failed");
        case RecordOutcome::Kind::Refused:
            return QStringLiteral("refused");
        case RecordOutcome::Kind::Interrupted:
            return QStringLiteral("interrupted");
    }
    return {};
}

// Looks for the kind whose outcomeWord() matches exactly, so the words are spelled in one place. A
// new kind has to join this list too, or its word reads back as nullopt.
std::optional<RecordOutcome::Kind> outcomeFromWord(const QString& word) {
    for (auto kind : {RecordOutcome::Kind::Done, RecordOutcome::Kind::Failed,
                      RecordOutcome::Kind::Refused, RecordOutcome::Kind::Interrupted}) {
        if (outcomeWord(kind) == word) {
            return kind;
        }
    }
    return std::nullopt;
}

QString windowEndWord(WindowEnd how) {
    switch (how) {
        case WindowEnd::Closed:
            return QStringLiteral("closed");
        case WindowEnd::Killed:
            return QStringLiteral("killed");
        case WindowEnd::Crashed:
            return QStringLiteral("crashed");
        case WindowEnd::Stopped:
            return QStringLiteral("stopped");
    }
    return {};
}

std::optional<WindowEnd> windowEndFromWord(const QString& word) {
    for (auto how :
         {WindowEnd::Closed, WindowEnd::Killed, WindowEnd::Crashed, WindowEnd::Stopped}) {
        if (windowEndWord(how) == word) {
            return how;
        }
    }
    return std::nullopt;
}

QByteArray blockSha256(const std::optional<RecordedBlock>& block) {
    if (!block) {
        return {};
    }
    return sha256Hex(reinterpret_cast<const char*>(block->data()), block->size());
}

QByteArray recordDigest(const UnitRecord& record) {
    return recordDigest(record, blockSha256(record.blockBefore), blockSha256(record.blockAfter));
}

namespace {

/**
 * What a record's digest is made of, its texts as Text: the record's own texts, or the UTF-8
 * bytes a store holds of them. One order of entries for both, so a row is proved by the digest
 * its record was written with.
 */
template <typename Text, typename Time>
struct DigestFields {
    qint64 number = 0;
    QByteArrayView previousSha256;
    Time time{};
    Text unit, operatorName, host, programVersion, command, port, device, usbManufacturer,
        usbProduct, usbSerialNumber, outcome, failure, cause;
    const QStringList* findings = nullptr;
    int frames = 0;
    const std::optional<RecordedBlock>* blockBefore = nullptr;
    QByteArrayView beforeSha256;
    const std::optional<RecordedBlock>* blockAfter = nullptr;
    QByteArrayView afterSha256;
    const QList<ChangedField>* changedFields = nullptr;
    qint64 session = 0;
    bool sessionEnd = false;
    Text windowEnd;
    int windowEndCode = 0;
    int windowWrites = 0;
    qint64 windowDurationMs = 0;
};

template <typename Text, typename Time>
QByteArray digestOf(const DigestFields<Text, Time>& f) {
    DigestInput in;
    in.number("number", f.number);
    in.latin1("previous", f.previousSha256);
    in.time("time", f.time);
    in.text("unit", f.unit);
    in.text("operator", f.operatorName);
    in.text("host", f.host);
    in.text("version", f.programVersion);
    in.text("command", f.command);
    in.text("port", f.port);
    in.text("device", f.device);
    in.text("usb-manufacturer", f.usbManufacturer);
    in.text("usb-product", f.usbProduct);
    in.text("usb-serial", f.usbSerialNumber);
    in.text("outcome", f.outcome);
    in.text("failure", f.failure);
    in.text("cause", f.cause);
    for (const QString& finding : *f.findings) {
        in.name("finding");
        in.utf8Part(finding);
    }
    in.number("frames", f.frames);
    in.block("before", *f.blockBefore);
    in.latin1("before-sha256", f.beforeSha256);
    in.block("after", *f.blockAfter);
    in.latin1("after-sha256", f.afterSha256);
    for (const ChangedField& field : *f.changedFields) {
        // Its three texts are parts of one entry.
        in.name("field");
        const std::size_t entry = in.openPart();
        in.utf8Part(field.name);
        in.utf8Part(field.oldText);
        in.utf8Part(field.newText);
        in.closePart(entry);
    }
    // Last, and only when there, so every record made before sessions keeps its digest.
    if (f.session != 0) {
        in.number("session", f.session);
    }
    if (f.sessionEnd) {
        in.text("window-end", f.windowEnd);
        in.number("window-end-code", f.windowEndCode);
        in.number("window-writes", f.windowWrites);
        in.number("window-duration-ms", f.windowDurationMs);
    }
    return in.hex();
}

}  // namespace

QByteArray recordDigest(const UnitRecord& record, const QByteArray& beforeSha256,
                        const QByteArray& afterSha256) {
    const QString outcome = outcomeWord(record.outcome.kind);
    const QString windowEnd = record.sessionEnd ? windowEndWord(record.sessionEnd->how) : QString();
    DigestFields<QStringView, const QDateTime*> f;
    f.time = &record.time;
    f.number = record.number;
    f.previousSha256 = record.previousSha256;
    f.unit = record.unit;
    f.operatorName = record.operatorName;
    f.host = record.host;
    f.programVersion = record.programVersion;
    f.command = record.command;
    f.port = record.port;
    f.device = record.device;
    f.usbManufacturer = record.usbManufacturer;
    f.usbProduct = record.usbProduct;
    f.usbSerialNumber = record.usbSerialNumber;
    f.outcome = outcome;
    f.failure = record.outcome.failure;
    f.cause = record.outcome.cause;
    f.findings = &record.outcome.findings;
    f.frames = record.outcome.frames;
    f.blockBefore = &record.blockBefore;
    f.beforeSha256 = beforeSha256;
    f.blockAfter = &record.blockAfter;
    f.afterSha256 = afterSha256;
    f.changedFields = &record.changedFields;
    f.session = record.session;
    if (record.sessionEnd) {
        f.sessionEnd = true;
        f.windowEnd = windowEnd;
        f.windowEndCode = record.sessionEnd->code;
        f.windowWrites = record.sessionEnd->windowWrites;
        f.windowDurationMs = record.sessionEnd->durationMs;
    }
    return digestOf(f);
}

QByteArray storedRecordDigest(const StoredRecord& row) {
    DigestFields<QByteArrayView, QByteArrayView> f;
    f.number = row.number;
    f.previousSha256 = row.previousSha256;
    f.time = row.time;
    f.unit = row.unit;
    f.operatorName = row.operatorName;
    f.host = row.host;
    f.programVersion = row.programVersion;
    f.command = row.command;
    f.port = row.port;
    f.device = row.device;
    f.usbManufacturer = row.usbManufacturer;
    f.usbProduct = row.usbProduct;
    f.usbSerialNumber = row.usbSerialNumber;
    f.outcome = row.outcome;
    f.failure = row.failure;
    f.cause = row.cause;
    f.findings = row.findings;
    f.frames = row.frames;
    f.blockBefore = row.blockBefore;
    f.beforeSha256 = row.beforeSha256;
    f.blockAfter = row.blockAfter;
    f.afterSha256 = row.afterSha256;
    f.changedFields = row.changedFields;
    f.session = row.session;
    f.sessionEnd = !row.windowEnd.isEmpty();
    f.windowEnd = row.windowEnd;
    f.windowEndCode = row.windowEndCode;
    f.windowWrites = row.windowWrites;
    f.windowDurationMs = row.windowDurationMs;
    return digestOf(f);
}

QString storedTime(const QDateTime& time) {
    if (!time.isValid()) {
        return {};
    }
    // Written digit by digit: every record's digest and check write its time, and the general
    // formatter costs more than the rest of the record.
    char text[24];
    if (!storedTimeDigits(time, text)) {
        return time.toUTC().toString(kTimeFormat);
    }
    return QString::fromLatin1(text, sizeof text);
}

namespace {

/** The decimal digits of text[from, from + count); -1 when any is not a digit. */
int digitsAt(const QString& text, qsizetype from, qsizetype count) {
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9') {
            return -1;
        }
        value = value * 10 + (c - u'0');
    }
    return value;
}

}  // namespace

QDateTime timeFromStored(const QString& text) {
    // Read as UTC field by field: QDateTime::fromString would first make a local time,
    // consulting the system's zone for every record of a history.
    static const QString kShape = QStringLiteral("dddd-dd-ddTdd:dd:dd.dddZ");
    if (text.size() != kShape.size()) {
        return {};
    }
    for (qsizetype i = 0; i < kShape.size(); ++i) {
        if (kShape.at(i) != QLatin1Char('d') && text.at(i) != kShape.at(i)) {
            return {};
        }
    }
    const QDate date(digitsAt(text, 0, 4), digitsAt(text, 5, 2), digitsAt(text, 8, 2));
    const QTime time(digitsAt(text, 11, 2), digitsAt(text, 14, 2), digitsAt(text, 17, 2),
                     digitsAt(text, 20, 3));
    if (!date.isValid() || !time.isValid()) {
        return {};
    }
    // Qt::UTC rather than a QTimeZone: a time without a zone object to allocate and consult.
    return QDateTime(date, time, Qt::UTC);
}

}  // namespace tavrel::records
