#include "ConsoleReport.h"

#include <QDir>
#include <QFileDevice>
#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>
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
    return QString::fromStdString(line);
}

bool stdinIsTerminal() {
#ifdef Q_OS_WIN
    return _isatty(_fileno(stdin)) != 0;
#else
    return ::isatty(STDIN_FILENO) == 1;
#endif
}

// A name may hold anything but '/' and NUL; on a terminal its control characters would act.
QString shown(const QString& path) { return records::escapedText(QDir::toNativeSeparators(path)); }

QString quoted(const QString& path) {
    const QString native = QDir::toNativeSeparators(path);
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:+,=@%-]+$"));
    if (plain.match(native).hasMatch()) {
        return native;
    }
#ifdef Q_OS_WIN
    return QLatin1Char('"') + native + QLatin1Char('"');  // '"' cannot be in a Windows name
#else
    const bool notText =
        std::any_of(native.begin(), native.end(), [](QChar c) { return escapedByte(c) >= 0; });
    if (notText) {
        // Bytes that are no UTF-8 cannot be printed as they are; the shell's $'\xNN' quoting
        // gives them back when the command is pasted.
        QString inner;
        for (const QChar c : native) {
            const int byte = escapedByte(c);
            if (byte >= 0) {
                inner += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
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

ExitCode fail(Console& console, ExitCode code, const QString& message) {
    if (console.firstFailure.isEmpty()) {
        console.firstFailure = message;
    }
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
    if (console.out.status() != QTextStream::Ok) {
        console.lostOutput += text + QLatin1Char('\n');
    }
}

void printJson(Console& console, const QJsonObject& json) {
    console.out << records::escapedInJson(
        QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Indented)));
    console.out.flush();
}

ExitCode outputStatus(Console& console) {
    console.out.flush();
    if (console.out.status() == QTextStream::Ok) {
        return ExitCode::Ok;
    }
    if (!console.outputFailureTold) {
        console.outputFailureTold = true;
        QString reason;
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
        console.lostOutput.clear();
        console.err.flush();
    }
    return code == ExitCode::Ok ? ExitCode::File : code;
}

}  // namespace tavrel::cli
