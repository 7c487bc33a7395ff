#include "UnitRecord.h"

#include <QCryptographicHash>
#include <QTimeZone>

namespace tavrel::records {

namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'");

void appendLength(QByteArray& out, qsizetype length) {
    const auto value = static_cast<quint32>(length);
    out.append(static_cast<char>((value >> 24) & 0xFF));
    out.append(static_cast<char>((value >> 16) & 0xFF));
    out.append(static_cast<char>((value >> 8) & 0xFF));
    out.append(static_cast<char>(value & 0xFF));
}

void appendPart(QByteArray& out, QByteArrayView bytes) {
    appendLength(out, bytes.size());
    out.append(bytes);
}

/** Feeds named fields into the hash so that no two different records meet in one input. */
class DigestInput {
public:
    /** An entry that is always there, even empty. */
    void entry(QByteArrayView name, QByteArrayView bytes) {
        // Gathered and digested at once: many small additions cost more than the digest.
        appendPart(input_, name);
        appendPart(input_, bytes);
    }
    /** A text that is left out when empty. */
    void text(QByteArrayView name, const QString& value) {
        if (!value.isEmpty()) {
            entry(name, value.toUtf8());
        }
    }
    void number(QByteArrayView name, qint64 value) { entry(name, QByteArray::number(value)); }
    void block(QByteArrayView name, const std::optional<RecordedBlock>& block) {
        if (block) {
            entry(name, QByteArrayView(reinterpret_cast<const char*>(block->data()),
                                       static_cast<qsizetype>(block->size())));
        }
    }
    QByteArray hex() const {
        return QCryptographicHash::hash(input_, QCryptographicHash::Sha256).toHex();
    }

private:
    QByteArray input_ = [] {
        QByteArray reserved;
        reserved.reserve(2048);
        return reserved;
    }();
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
    return QCryptographicHash::hash(
               QByteArrayView(reinterpret_cast<const char*>(block->data()),
                              static_cast<qsizetype>(block->size())),
               QCryptographicHash::Sha256)
        .toHex();
}

QByteArray recordDigest(const UnitRecord& record) {
    return recordDigest(record, blockSha256(record.blockBefore), blockSha256(record.blockAfter));
}

QByteArray recordDigest(const UnitRecord& record, const QByteArray& beforeSha256,
                        const QByteArray& afterSha256) {
    DigestInput in;
    in.number("number", record.number);
    in.text("previous", QString::fromLatin1(record.previousSha256));
    in.text("time", storedTime(record.time));
    in.text("unit", record.unit);
    in.text("operator", record.operatorName);
    in.text("host", record.host);
    in.text("version", record.programVersion);
    in.text("command", record.command);
    in.text("port", record.port);
    in.text("device", record.device);
    in.text("usb-manufacturer", record.usbManufacturer);
    in.text("usb-product", record.usbProduct);
    in.text("usb-serial", record.usbSerialNumber);
    in.text("outcome", outcomeWord(record.outcome.kind));
    in.text("failure", record.outcome.failure);
    in.text("cause", record.outcome.cause);
    for (const QString& finding : record.outcome.findings) {
        in.entry("finding", finding.toUtf8());
    }
    in.number("frames", record.outcome.frames);
    in.block("before", record.blockBefore);
    in.text("before-sha256", QString::fromLatin1(beforeSha256));
    in.block("after", record.blockAfter);
    in.text("after-sha256", QString::fromLatin1(afterSha256));
    for (const ChangedField& field : record.changedFields) {
        QByteArray triple;
        appendPart(triple, field.name.toUtf8());
        appendPart(triple, field.oldText.toUtf8());
        appendPart(triple, field.newText.toUtf8());
        in.entry("field", triple);
    }
    // Last, and only when there, so every record made before sessions keeps its digest.
    if (record.session != 0) {
        in.number("session", record.session);
    }
    if (record.sessionEnd) {
        in.text("window-end", windowEndWord(record.sessionEnd->how));
        in.number("window-end-code", record.sessionEnd->code);
        in.number("window-writes", record.sessionEnd->windowWrites);
        in.number("window-duration-ms", record.sessionEnd->durationMs);
    }
    return in.hex();
}

QString storedTime(const QDateTime& time) {
    if (!time.isValid()) {
        return {};
    }
    const QDateTime utc = time.toUTC();
    const QDate date = utc.date();
    if (date.year() < 1 || date.year() > 9999) {
        return utc.toString(kTimeFormat);
    }
    // Written digit by digit: every record's digest and check write its time, and the general
    // formatter costs more than the rest of the record.
    const QTime clock = utc.time();
    char text[] = "0000-00-00T00:00:00.000Z";
    const auto put = [&text](int at, int digits, int value) {
        for (int i = at + digits - 1; i >= at; --i, value /= 10) {
            text[i] = static_cast<char>('0' + value % 10);
        }
    };
    put(0, 4, date.year());
    put(5, 2, date.month());
    put(8, 2, date.day());
    put(11, 2, clock.hour());
    put(14, 2, clock.minute());
    put(17, 2, clock.second());
    put(20, 3, clock.msec());
    return QString::fromLatin1(text, sizeof text - 1);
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
    static const QTimeZone kUtc = QTimeZone::utc();
    return QDateTime(date, time, kUtc);
}

}  // namespace tavrel::records
