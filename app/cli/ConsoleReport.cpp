/*
 * Carries text between the commands and the standard streams and keeps track of output that fails.
 * say() and keepVerdict() collect lost lines in the Console, outputStatus() reports the failure
 * once, and finishOutput(), called last, repeats those lines on standard error and settles the
 * exit status.
 */
#include "ConsoleReport.h"

#include <QDir>
#include <QFileDevice>
#include <QJsonDocument>
#include <iostream>
#include <string>

#include "FileName.h"
#include "OutsideText.h"

#ifdef Q_OS_WIN
#include <io.h>
#include <cstdio>
#else
#include <unistd.h>
#endif

namespace tavrel::cli {

std::optional<QString> readStandardInputLine() {
    std::string line;
    if (!std::getline(std::cin, line)) {
        return std::nullopt;
    }
    // getline() has removed the line feed; the bytes are read as UTF-8.
    return QString::fromStdString(line);
}

bool stdinIsTerminal() {
#ifdef Q_OS_WIN
    return _isatty(_fileno(stdin)) != 0;
#else
    return ::isatty(STDIN_FILENO) == 1;
#endif
}

QString shown(const QString& path) { return quotedFileName(path); }

QString quoted(const QString& path) { return quotedFileName(path); }

QString nameValue(const QString& path) { return QDir::toNativeSeparators(path); }

ExitCode fail(Console& console, ExitCode code, const QString& message) {
    console.err << "tavrel-cli: " << message;
    if (!message.endsWith(QLatin1Char('\n'))) {
        console.err << '\n';
    }
    console.err.flush();
    return code;
}

void say(Console& console, const QString& text) {
    console.out << text << '\n';
    console.out.flush();
    // A QTextStream keeps its error status, so after one failed write each later line is kept too.
    if (console.out.status() != QTextStream::Ok) {
        console.lostOutput += text + QLatin1Char('\n');
    }
}

void printJson(Console& console, const QJsonObject& json) {
    console.out << records::escapedInJson(
        QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Indented)));
    console.out.flush();
}

void keepVerdict(Console& console, const QString& lines) {
    console.lostOutput += lines;
    if (!lines.endsWith(QLatin1Char('\n'))) {
        console.lostOutput += QLatin1Char('\n');
    }
}

ExitCode outputStatus(Console& console) {
    console.out.flush();
    if (console.out.status() == QTextStream::Ok) {
        return ExitCode::Ok;
    }
    // Told once however often this is called; the returned status stays File.
    if (!console.outputFailureTold) {
        console.outputFailureTold = true;
        QString reason;
        // The system's reason is known only when out writes to a file device.
        if (const auto* file = qobject_cast<const QFileDevice*>(console.out.device());
            file != nullptr && file->error() != QFileDevice::NoError) {
            reason = QStringLiteral(": ") + file->errorString();
        }
        fail(console, ExitCode::File, QStringLiteral("cannot write the output") + reason);
    }
    return ExitCode::File;
}

ExitCode finishOutput(Console& console, ExitCode code) {
    if (outputStatus(console) == ExitCode::Ok) {
        return code;
    }
    if (!console.lostOutput.isEmpty()) {
        console.err << QStringLiteral("tavrel-cli: what it would have said:\n")
                    << console.lostOutput;
        // Cleared so that a second call does not repeat the lines.
        console.lostOutput.clear();
        console.err.flush();
    }
    // Ok becomes File, while a Usage error stays Usage.
    return code == ExitCode::Ok ? ExitCode::File : code;
}

}  // namespace tavrel::cli
