#include "LimitRules.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>

namespace tavrel::limits {

namespace {

// Far above anything the tuning block stores (8191 at most), and far from int's limits.
constexpr int kLargestNumber = 999999;

// A limits file is a page of text; a mebibyte is far beyond any, and bounds what is read.
constexpr qint64 kLargestFile = 1024 * 1024;

const QString kRuleForms = QStringLiteral("NAME = LOW..HIGH or NAME = NOMINAL +- TOLERANCE");

const LimitName* findName(const QList<LimitName>& names, const QString& name) {
    for (const LimitName& n : names) {
        if (n.name == name) {
            return &n;
        }
    }
    return nullptr;
}

// The second look ignores case only to word the message: a name in the wrong case is still
// refused, but the reader sees the spelling to use.
QString unknownName(const QList<LimitName>& names, const QString& name) {
    QString message = QStringLiteral("unknown name \"%1\"").arg(name);
    for (const LimitName& n : names) {
        if (n.name.compare(name, Qt::CaseInsensitive) == 0) {
            return message +
                   QStringLiteral(" (names are written as show prints them: %1)").arg(n.name);
        }
    }
    return message;
}

// The patterns hand over digits only, so no sign or space arrives here. toInt() fails on what an
// int cannot hold, and the length test counts leading zeros too: "000035" is 35, "0000035" is
// refused.
std::optional<int> number(const QString& digits) {
    bool ok = false;
    const int value = digits.toInt(&ok);
    if (!ok || digits.size() > 6 || value > kLargestNumber) {
        return std::nullopt;
    }
    return value;
}

/** text with each control character (C0, DEL, C1) written as \xHH, so a terminal shows it. */
QString escapeControls(const QString& text) {
    static const char kHex[] = "0123456789ABCDEF";
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Below 0xA0 the shifted value is at most 9, so both lookups stay inside kHex. The escape
        // character 0x1B is shown as \x1B: the shift gives 1, the mask gives 11, which is B.
        if (u < 0x20 || (u >= 0x7F && u < 0xA0)) {
            shown += QLatin1String("\\x");
            shown += QLatin1Char(kHex[u >> 4]);
            shown += QLatin1Char(kHex[u & 0xF]);
        } else {
            shown += c;
        }
    }
    return shown;
}

QString reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

RuleSet unreadableFile(const QString& message) {
    RuleSet set;
    set.unreadable = true;
    set.errors.append({0, {}, message});
    return set;
}

/** One line's rule, or what is wrong with it; line and text are the caller's. */
struct LineParse {
    std::optional<Rule> rule;
    QString error;
};

// Stops at the first fault, so a line yields one message at most. The body must come trimmed and
// without its comment, as the patterns are anchored at both ends.
LineParse parseLine(const QString& body, const QList<LimitName>& names) {
    static const QRegularExpression form(QStringLiteral(
        R"(^([A-Za-z][A-Za-z0-9]*)\s*(?:\[\s*(?:(\*)|([0-9]+)\s*(?:\.\.\s*([0-9]+)\s*)?)\])?\s*=\s*(.*)$)"));
    static const QRegularExpression range(QStringLiteral(R"(^([0-9]+)\s*\.\.\s*([0-9]+)$)"));
    static const QRegularExpression tolerance(
        QStringLiteral(R"(^([0-9]+)\s*(?:\+-|±)\s*([0-9]+)$)"));

    // Group 1 is the name, 2 the star, 3 and 4 the first and last point, 5 the limits:
    // "Sensitivity[1..8] = 30..40" gives "1", "8" and "30..40" for the last three. Group 5 takes
    // any text, so bad limits get a message of their own further down.
    const QRegularExpressionMatch m = form.match(body);
    if (!m.hasMatch()) {
        return {std::nullopt, QStringLiteral("expected %1").arg(kRuleForms)};
    }
    Rule rule;
    rule.name = m.captured(1);
    const LimitName* known = findName(names, rule.name);
    if (known == nullptr) {
        return {std::nullopt, unknownName(names, rule.name)};
    }
    const bool all = m.capturedLength(2) > 0;
    const bool indexed = all || m.capturedLength(3) > 0;
    if (known->points == 0 && indexed) {
        return {std::nullopt, QStringLiteral("%1 is a single value, not a row of frequency "
                                             "points: write %1 without [...]")
                                  .arg(rule.name)};
    }
    if (known->points > 0) {
        // A bare row name is refused and not read as all points, so a rule covers a whole row only
        // when the file says so.
        if (!indexed) {
            return {std::nullopt,
                    QStringLiteral("%1 is a row of %2 frequency points: give a point, a span or "
                                   "all of them, as %1[3], %1[1..8] or %1[*]")
                        .arg(rule.name)
                        .arg(known->points)};
        }
        if (all) {
            rule.firstPoint = 1;
            rule.lastPoint = known->points;
        } else {
            const std::optional<int> first = number(m.captured(3));
            const std::optional<int> last = m.capturedLength(4) > 0 ? number(m.captured(4)) : first;
            // number() gives nothing for more than six digits, so the two empty tests must come
            // before the dereferences. Such a point gets the same message as 0 or one beyond the
            // row.
            if (!first || !last || *first < 1 || *last < 1 || *first > known->points ||
                *last > known->points) {
                return {std::nullopt, QStringLiteral("the frequency points of %1 are 1 to %2")
                                          .arg(rule.name)
                                          .arg(known->points)};
            }
            if (*first > *last) {
                return {std::nullopt,
                        QStringLiteral("the span %1[%2..%3] runs backwards: write the lower "
                                       "point first")
                            .arg(rule.name)
                            .arg(*first)
                            .arg(*last)};
            }
            rule.firstPoint = *first;
            rule.lastPoint = *last;
        }
    }

    const QString limits = m.captured(5).trimmed();
    if (const QRegularExpressionMatch r = range.match(limits); r.hasMatch()) {
        const std::optional<int> low = number(r.captured(1));
        const std::optional<int> high = number(r.captured(2));
        if (!low || !high) {
            return {std::nullopt,
                    QStringLiteral("limits are whole numbers from 0 to %1").arg(kLargestNumber)};
        }
        if (*low > *high) {
            return {std::nullopt, QStringLiteral("LOW %1 is above HIGH %2").arg(*low).arg(*high)};
        }
        rule.low = *low;
        rule.high = *high;
    } else if (const QRegularExpressionMatch t = tolerance.match(limits); t.hasMatch()) {
        const std::optional<int> nominal = number(t.captured(1));
        const std::optional<int> spread = number(t.captured(2));
        if (!nominal || !spread) {
            return {std::nullopt,
                    QStringLiteral("limits are whole numbers from 0 to %1").arg(kLargestNumber)};
        }
        rule.nominal = nominal;
        rule.tolerance = spread;
        // 35 +- 5 is stored as 30..40, so judging needs only low and high. The low end is not
        // clipped: 3 +- 5 gives -2..8. With both numbers at most 999999, neither result can
        // overflow an int.
        rule.low = *nominal - *spread;
        rule.high = *nominal + *spread;
    } else {
        return {std::nullopt,
                limits.isEmpty()
                    ? QStringLiteral("no limits after \"=\": expected LOW..HIGH or "
                                     "NOMINAL +- TOLERANCE")
                    : QStringLiteral("\"%1\" is not LOW..HIGH nor NOMINAL +- TOLERANCE, with "
                                     "whole numbers")
                          .arg(limits)};
    }
    return {rule, {}};
}

}  // namespace

QString Rule::target() const {
    if (!isRow()) {
        return name;
    }
    if (firstPoint == lastPoint) {
        return QStringLiteral("%1[%2]").arg(name).arg(firstPoint);
    }
    return QStringLiteral("%1[%2..%3]").arg(name).arg(firstPoint).arg(lastPoint);
}

QString Rule::limitsText() const {
    const QString span = QStringLiteral("%1..%2").arg(low).arg(high);
    if (nominal && tolerance) {
        return QStringLiteral("%1 +- %2 (%3)").arg(*nominal).arg(*tolerance).arg(span);
    }
    return span;
}

QList<const Rule*> RuleSet::rulesFor(const QString& name, int point) const {
    QList<const Rule*> found;
    for (const Rule& rule : rules) {
        // Point 0 asks for the single value and leaves row rules out; a point from 1 up never
        // matches a single value's rule, whose lastPoint is 0. The pointers hold until the rules
        // list changes or goes away.
        if (rule.name == name && (point == 0 ? !rule.isRow() : rule.covers(point))) {
            found.append(&rule);
        }
    }
    return found;
}

QString formatErrors(const RuleSet& set, const QString& fileName) {
    QString text;
    for (const LineError& e : set.errors) {
        // The message quotes parts of the line, so it is escaped as well.
        if (e.line == 0) {
            text += QStringLiteral("%1: %2\n").arg(fileName, escapeControls(e.message));
        } else {
            // Message and text go in with one arg() call, so a "%4" quoted from the line is
            // printed as it stands. Trimming comes before escaping: a tab at either end is
            // dropped, one in the middle shows as \x09.
            text += QStringLiteral("%1:%2: %3: %4\n")
                        .arg(fileName)
                        .arg(e.line)
                        .arg(escapeControls(e.message), escapeControls(e.text.trimmed()));
        }
    }
    return text;
}

RuleSet parseLimits(QStringView text, const QList<LimitName>& names) {
    RuleSet set;
    int lineNumber = 0;
    for (QStringView line : text.split(QLatin1Char('\n'))) {
        ++lineNumber;
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        if (lineNumber == 1 && line.startsWith(QChar(0xFEFF))) {
            line = line.mid(1);
        }
        const qsizetype comment = line.indexOf(QLatin1Char('#'));
        const QString body = (comment < 0 ? line : line.left(comment)).trimmed().toString();
        if (body.isEmpty()) {
            continue;
        }
        LineParse parsed = parseLine(body, names);
        if (!parsed.rule) {
            set.errors.append({lineNumber, line.toString(), parsed.error});
            continue;
        }
        parsed.rule->line = lineNumber;
        // Two rules on one value would leave the reader guessing which one holds.
        const Rule* overlap = nullptr;
        // Two spans meet when each starts no later than the other ends. After Sensitivity[1..8],
        // [8..12] is refused (1 <= 12 and 8 <= 8), while [9..16] is accepted (9 <= 8 is false). A
        // refused line is not in set.rules, so it cannot block a later one.
        for (const Rule& earlier : set.rules) {
            if (earlier.name == parsed.rule->name &&
                (!earlier.isRow() || (earlier.firstPoint <= parsed.rule->lastPoint &&
                                      parsed.rule->firstPoint <= earlier.lastPoint))) {
                overlap = &earlier;
                break;
            }
        }
        if (overlap != nullptr) {
            set.errors.append({lineNumber, line.toString(),
                               QStringLiteral("%1 is already limited on line %2 (%3)")
                                   .arg(parsed.rule->target())
                                   .arg(overlap->line)
                                   .arg(overlap->target())});
            continue;
        }
        set.rules.append(*parsed.rule);
    }
    if (set.rules.isEmpty() && set.errors.isEmpty()) {
        set.errors.append({0,
                           {},
                           QStringLiteral("no rule in it, only blank lines and comments: "
                                          "write one rule a line, %1")
                               .arg(kRuleForms)});
    }
    return set;
}

RuleSet readLimitsFile(const QString& path, const QList<LimitName>& names) {
    return readLimitsFile(QFile::encodeName(path), names);
}

RuleSet readLimitsFile(const QByteArray& systemPath, const QList<LimitName>& names) {
    // Without blocking: a FIFO with no writer would otherwise hold the open for ever.
    const int fd = ::open(systemPath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return unreadableFile(QStringLiteral("cannot read: %1").arg(reason(errno)));
    }
    // The guard runs after a return value is built, so close() cannot change the errno that the
    // messages below report.
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    struct stat st {};
    // Asks the open descriptor and not the path, so the checks concern the very file that is read,
    // even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        return unreadableFile(QStringLiteral("cannot read: %1").arg(reason(errno)));
    }
    if (S_ISDIR(st.st_mode)) {
        return unreadableFile(QStringLiteral("a directory, not a limits file"));
    }
    if (!S_ISREG(st.st_mode)) {
        return unreadableFile(
            QStringLiteral("not a regular file (a FIFO, a device or a socket), not a limits file"));
    }
    const QString tooLarge =
        QStringLiteral("larger than 1 MiB, which no limits file is: not a limits file");
    if (st.st_size > kLargestFile) {
        return unreadableFile(tooLarge);
    }
    // One byte beyond the bound tells a file that grew since without reading all of it.
    QByteArray bytes(kLargestFile + 1, Qt::Uninitialized);
    qsizetype got = 0;
    // read() may deliver less than asked, so it is repeated until the buffer is full or 0 marks
    // the end of the file. EINTR means a signal came first, and the read is tried again.
    while (got < bytes.size()) {
        const ssize_t n =
            ::read(fd, bytes.data() + got, static_cast<std::size_t>(bytes.size() - got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return unreadableFile(QStringLiteral("cannot read: %1").arg(reason(errno)));
        }
        if (n == 0) {
            break;
        }
        got += n;
    }
    if (got > kLargestFile) {
        return unreadableFile(tooLarge);
    }
    bytes.truncate(got);
    QStringDecoder utf8(QStringDecoder::Utf8);
    // decode() is lazy: the conversion to QString does the work, so hasError() is meaningful only
    // after it. With auto here, the check would run before anything was decoded.
    const QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        return unreadableFile(QStringLiteral("not UTF-8 text"));
    }
    return parseLimits(text, names);
}

}  // namespace tavrel::limits
