/*
 * Reads a README's console blocks into commands with the lines shown after them, and rewrites
 * lines so that a run's output can be held against those. consoleBlocks() goes through the text
 * once; a mistake is noted in errors and reading goes on. The other functions take one line and
 * return text or a yes or no. A printed line goes through asReadmeWrites(), which replaces the
 * run's own paths and login and then calls comparable(), so a README line put through comparable()
 * alone ends up with the same placeholder words.
 */
#include "ConsoleBlocks.h"

#include <QRegularExpression>

namespace tavrel::test::readme {

namespace {

const QRegularExpression kFence(QStringLiteral("^\\s*```(\\S*)\\s*$"));
const QRegularExpression kHeading(QStringLiteral("^#{1,6}\\s+(.*)$"));
const QRegularExpression kNotRun(QStringLiteral("^<!--\\s*not run:\\s*(.*?)\\s*-->$"));

QString where(int line) { return QStringLiteral("README.md:%1: ").arg(line); }

/** A command ends in "&" (not "&&"), leaving aside a "# comment" after it. */
bool runsInBackground(const QString& command) {
    // A comment that holds a quote is not accepted here, since its "#" may stand inside a quoted
    // string: echo "a & # b" is no background command, while "radio &   # first" is one.
    static const QRegularExpression background(QStringLiteral("(^|[^&])&\\s*(#[^'\"]*)?$"));
    return background.match(command).hasMatch();
}

}  // namespace

ParsedReadme consoleBlocks(const QString& readme) {
    ParsedReadme parsed;
    const QStringList lines = readme.split(QLatin1Char('\n'));
    QString heading;
    QString lastText;  // the last line that is not blank, outside a block
    bool inOther = false;
    // Points into parsed.blocks; null means outside a console block. A block is added only while
    // this is null, so the vector never grows under a pointer in use.
    ConsoleBlock* block = nullptr;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        // Taken before a continuation moves i on, so a command is numbered by its "$ " line.
        const int number = i + 1;
        const QRegularExpressionMatch fence = kFence.match(line);
        if (block != nullptr) {
            if (fence.hasMatch()) {
                if (block->commands.empty()) {
                    parsed.errors << where(block->line) + QStringLiteral(
                                                              "a console block without "
                                                              "a command");
                }
                block = nullptr;
                // Left in place, a "not run" mark would also cover a second console block that
                // follows this one with only blank lines between.
                lastText.clear();
                continue;
            }
            if (line.startsWith(QStringLiteral("$ "))) {
                ConsoleCommand command;
                command.line = number;
                command.text = line.mid(2);
                // Takes the next line whatever it holds, even a fence, and moves the outer loop's
                // i past it, so that it is not read again as output.
                while (command.text.endsWith(QLatin1Char('\\')) && i + 1 < lines.size()) {
                    command.text += QLatin1Char('\n') + lines[++i];
                }
                // Needs the joined text, because the "&" of a continued command stands at the end
                // of its last line.
                command.background = runsInBackground(command.text);
                block->commands.push_back(command);
            } else if (block->commands.empty()) {
                parsed.errors << where(number) +
                                     QStringLiteral(
                                         "output before the block's first "
                                         "command: ") +
                                     line;
            } else {
                ConsoleCommand& command = block->commands.back();
                // Expected lines follow one another in the README without a gap, blank ones
                // included, so this first number plus an index gives the line of each.
                if (command.expected.isEmpty()) {
                    command.expectedLine = number;
                }
                command.expected << line;
            }
            continue;
        }
        if (fence.hasMatch()) {
            if (inOther) {
                inOther = false;
            } else if (fence.captured(1) == QStringLiteral("console")) {
                ConsoleBlock next;
                next.line = number;
                next.heading = heading;
                // lastText passes over blank lines, so the mark may stand some way above the
                // fence, but other text or a heading between the two cancels it.
                if (const QRegularExpressionMatch notRun = kNotRun.match(lastText.trimmed());
                    notRun.hasMatch()) {
                    next.notRun = notRun.captured(1);
                    // An empty reason reads the same as no mark, so the block still counts as one
                    // to run, beside the error.
                    if (next.notRun.isEmpty()) {
                        parsed.errors << where(number) + QStringLiteral("\"not run\" without why");
                    }
                }
                parsed.blocks.push_back(next);
                block = &parsed.blocks.back();
            } else {
                inOther = true;
            }
            continue;
        }
        // Has to come before the heading check: a "# comment" in a shell block would pass for a
        // heading.
        if (inOther) {
            continue;
        }
        if (const QRegularExpressionMatch title = kHeading.match(line); title.hasMatch()) {
            heading = title.captured(1);
        }
        if (!line.trimmed().isEmpty()) {
            lastText = line;
        }
    }
    if (block != nullptr) {
        parsed.errors << where(block->line) + QStringLiteral("a console block that never ends");
    }
    return parsed;
}

QString asReadmeWrites(const QString& line, const RunPlaces& places) {
    QString text = line;
    // Longest first: the working folder and TMPDIR lie beside home, not in it.
    text.replace(places.folder + QStringLiteral("/work"), QStringLiteral("/home/mei/tavrel"));
    text.replace(places.folder + QStringLiteral("/home"), QStringLiteral("/home/mei"));
    text.replace(places.folder + QStringLiteral("/tmp"), QStringLiteral("/tmp"));
    if (!places.login.isEmpty() && places.login != QStringLiteral("mei")) {
        // A record's heading: "#N  TIME  unit ID  OPERATOR  COMMAND  OUTCOME" (or "port P").
        const QRegularExpression heading(
            QStringLiteral("^(#\\d+  \\S+ \\S+ UTC  (?:unit|port) \\S+  )") +
            QRegularExpression::escape(places.login) + QStringLiteral("(  )"));
        // Has to happen before comparable(): the pattern wants a date and a time before "UTC", and
        // "<time> UTC" would no longer match.
        text.replace(heading, QStringLiteral("\\1mei\\2"));
    }
    // The radio terminal's rule looks for "/tmp/tavrel-radio-"; were TMPDIR not rewritten by now,
    // the run's folder would be left standing before the placeholder.
    return comparable(text);
}

QString comparable(const QString& line) {
    struct Rule {
        QRegularExpression pattern;
        QString replacement;
    };
    static const Rule rules[] = {
        {QRegularExpression(QStringLiteral("/tmp/tavrel-radio-[A-Za-z0-9]+/ttyRADIO\\d+x\\d+")),
         QStringLiteral("<radio's terminal>")},
        {QRegularExpression(QStringLiteral("/dev/pts/\\d+\\b")), QStringLiteral("/dev/pts/<n>")},
        {QRegularExpression(QStringLiteral("\\b\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d UTC\\b")),
         QStringLiteral("<time> UTC")},
        {QRegularExpression(
             QStringLiteral("\\b\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(\\.\\d{1,3})?Z")),
         QStringLiteral("<time>")},
        {QRegularExpression(QStringLiteral("\\.(backup|came)-\\d{8}-\\d{6}(-\\d+)?\\.bin\\b")),
         QStringLiteral(".\\1-<stamp>.bin")},
        {QRegularExpression(QStringLiteral("\\b[0-9a-f]{64}\\b")), QStringLiteral("<sha256>")},
        {QRegularExpression(QStringLiteral("\\bin \\d+ s\\b")), QStringLiteral("in <n> s")},
        {QRegularExpression(QStringLiteral("\\bmedian \\d+\\.\\d+ ms, worst \\d+\\.\\d+ ms\\b")),
         QStringLiteral("median <n> ms, worst <n> ms")},
        {QRegularExpression(QStringLiteral("\\btavrel-cli \\d+\\.\\d+\\.\\d+\\b")),
         QStringLiteral("tavrel-cli <version>")},
    };
    QString text = line;
    // Each rule works on what the earlier ones left, and replaces every match in the line.
    for (const Rule& rule : rules) {
        text.replace(rule.pattern, rule.replacement);
    }
    return text;
}

QString barAsLogged(const QString& line) {
    // The bar must be exactly 32 characters wide; how far it is filled is not checked against the
    // percentage.
    static const QRegularExpression bar(QStringLiteral("^([a-z-]+) +\\[[# ]{32}\\] +(\\d{1,3})%$"));
    const QRegularExpressionMatch match = bar.match(line);
    return match.hasMatch()
               ? match.captured(1) + QStringLiteral(": ") + match.captured(2) + QLatin1Char('%')
               : QString();
}

bool isLoggedProgress(const QString& line) {
    static const QRegularExpression logged(QStringLiteral("^[a-z-]+: \\d{1,3}%$"));
    return logged.match(line).hasMatch();
}

}  // namespace tavrel::test::readme
