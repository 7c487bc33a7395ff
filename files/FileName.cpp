#include "FileName.h"

#include <QDir>
#include <QRegularExpression>
#include <algorithm>

#include "OutsideText.h"

namespace tavrel {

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
    if (i + length > bytes.size()) {
        return 0;
    }
    for (int k = 1; k < length; ++k) {
        if ((at(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (at(i + k) & 0x3F);
    }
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

QString quotedFileName(const QString& name) {
    QString native = QDir::toNativeSeparators(name);
    // Only a relative name can begin with '-'; "./" keeps it the same file in any place of a
    // command line, also before the options, where "--" could not stand.
    if (native.startsWith(QLatin1Char('-'))) {
        native.prepend(QDir::toNativeSeparators(QStringLiteral("./")));
    }
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:+,=@%-]+$"));
    if (plain.match(native).hasMatch()) {
        return native;
    }
#ifdef Q_OS_WIN
    return QLatin1Char('"') + native + QLatin1Char('"');  // '"' cannot be in a Windows name
#else
    const bool notText = std::any_of(native.begin(), native.end(), [](QChar c) {
        return escapedByte(c) >= 0 || records::isControlCharacter(c.unicode());
    });
    if (notText) {
        // Bytes that are no UTF-8 cannot be printed as they are, and a control character would
        // act on the terminal; the shell's $'\xNN' and $'\uNNNN' quoting gives them back when
        // the command is pasted.
        QString inner;
        for (const QChar c : native) {
            const int byte = escapedByte(c);
            if (byte >= 0) {
                inner += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
            } else if (records::isControlCharacter(c.unicode())) {
                // Byte by byte, so the shell gives the same bytes back in any locale.
                for (const char b : QString(c).toUtf8()) {
                    inner += QStringLiteral("\\x%1").arg(static_cast<unsigned char>(b), 2, 16,
                                                          QLatin1Char('0'));
                }
            } else {
                if (c == QLatin1Char('\\') || c == QLatin1Char('\'')) {
                    inner += QLatin1Char('\\');
                }
                inner += c;
            }
        }
        return QStringLiteral("$'") + inner + QLatin1Char('\'');
    }
    QString inner = native;
    inner.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
#endif
}

}  // namespace tavrel
