#pragma once

// The hands of the tests that drive the real window under an X server of their own: xdotool
// sends real key and mouse events to whatever has the keyboard (Qt ignores XSendEvent).

#include <QProcess>
#include <QString>
#include <QStringList>

namespace tavrel::test {

/** What one run of xdotool gave: whether it exited 0, and its standard output, trimmed. */
struct Xdo {
    bool ok = false;
    QString out;
};

/** Runs xdotool with arguments, waiting at most timeoutMs for it. */
inline Xdo xdotool(const QStringList& arguments, int timeoutMs = 20000) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    Xdo result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    result.out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return result;
}

/** The visible top-level windows titled as the program is: its main window and its boxes. */
inline QStringList visibleTavrelWindows() {
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--name"), QStringLiteral("^Tavrel$")})
        .out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace tavrel::test
