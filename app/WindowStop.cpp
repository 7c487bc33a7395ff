#include "WindowStop.h"

#include <QApplication>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <cstdio>

#include "FormProcess.h"
#include "StopSignals.h"

namespace tavrel {

namespace {

constexpr int kSignalExitBase = 128;

void closeDialogs() {
    // The innermost first: a message box of the transfer window before the window itself.
    QList<QPointer<QDialog>> open;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(window);
            dialog != nullptr && dialog->isVisible()) {
            open.prepend(dialog);
        }
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            open.removeAll(QPointer<QDialog>(dialog));
            open.prepend(dialog);
        }
    }
    for (const QPointer<QDialog>& dialog : open) {
        if (!dialog.isNull() && dialog->isVisible()) {
            dialog->reject();
        }
    }
}

// A transfer window that is running tells what the radio now holds, as tavrel-cli does: the
// technician sees no window any more, and the radio may hold half of a write. Its transfer,
// however its window then goes, is reported as interrupted.
void tellWhatTheRadioHolds(const QString& signalName) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* transfer = qobject_cast<FormProcess*>(window)) {
            transfer->markInterrupted();
            if (const QString note = transfer->stopNote(signalName); !note.isEmpty()) {
                std::fprintf(stderr, "%s\n", note.toLocal8Bit().constData());
                std::fflush(stderr);
            }
        }
    }
}

}  // namespace

void endWindowOnStop(StopSignals& stop) {
    // The window may hold a port and its lock file: a first signal asks it to close.
    stop.setDeferred(true);
    QObject::connect(&stop, &StopSignals::stopRequested, qApp, [&stop] {
        tellWhatTheRadioHolds(stop.signalName());
        closeDialogs();
        // Every running event loop returns, the modal ones of a command first, so the command
        // handlers unwind (and their windows unload) before main's loop ends.
        QCoreApplication::exit(kSignalExitBase + stop.signalNumber());
    });
}

}  // namespace tavrel
