/*
 * Converts file names between the system's bytes and QString. Decoding walks the bytes one
 * character at a time: a valid UTF-8 sequence goes to Qt whole, and any other byte becomes one
 * code unit made from a fixed base plus the byte. Encoding looks for code units in that range,
 * writes each as a single byte and converts the stretches between them as UTF-8. Both directions
 * depend on the same base constant.
 */
#include "FileName.h"

namespace tavrel::cli {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

// The length of the valid UTF-8 character at bytes[i], or 0 when it is not one.
int validCharacterLength(const QByteArray& bytes, qsizetype i) {
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = at(i);
    int length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    // This must come before the loop, which reads the continuation bytes without a bounds check of
    // its own.
    if (i + length > bytes.size()) {
        return 0;
    }
    for (int k = 1; k < length; ++k) {
        if ((at(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (at(i + k) & 0x3F);
    }
    // E0 80 80 has the right shape but yields 0, which needs one byte, so it is refused. ED B2 80
    // would yield the surrogate U+DC80; fromUtf8 would put replacement characters there and the
    // bytes would be lost.
    const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    return overlong || surrogate || value > 0x10FFFF ? 0 : length;
}

}  // namespace

QString decodeFileName(const QByteArray& bytes) {
    QString name;
    name.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const int length = validCharacterLength(bytes, i);
        if (length == 0) {
            name +=
                QChar(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(bytes[i])));
            // Only one byte is skipped, so a good character right after a broken one is kept: E2
            // 41 becomes U+DCE2 and then "A".
            ++i;
            continue;
        }
        name += QString::fromUtf8(bytes.constData() + i, length);
        i += length;
    }
    return name;
}

int escapedByte(QChar c) {
    const char16_t unit = c.unicode();
    return unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF ? unit - kEscapeBase : -1;
}

QByteArray encodeFileName(const QString& name) {
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype start = 0;  // the first character not yet encoded
    for (qsizetype i = 0; i < name.size(); ++i) {
        const int byte = escapedByte(name[i]);
        if (byte < 0) {
            continue;
        }
        bytes += name.mid(start, i - start).toUtf8();
        bytes += static_cast<char>(byte);
        start = i + 1;
    }
    bytes += name.mid(start).toUtf8();
    return bytes;
}

}  // namespace tavrel::cli
