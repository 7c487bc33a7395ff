#include "MessageBox.h"

#include <QMessageBox>

#include "Version.h"

namespace tavrel {

MsgResult MsgBox(QWidget* owner, const QString& prompt, MsgButtons buttons, MsgIcon icon,
                 const QString& details) {
    QMessageBox box(owner);
    box.setWindowTitle(QString::fromUtf8(version::kTitle));
    box.setText(prompt);
    if (!details.isEmpty()) {
        box.setInformativeText(details);
    }
    box.setIcon(icon == MsgIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon);
    if (buttons == MsgButtons::Ok) {
        box.setStandardButtons(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
    } else {
        box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Retry);
        box.setEscapeButton(QMessageBox::Cancel);  // the close box counts as Cancel
    }
    switch (box.exec()) {
        case QMessageBox::Ok:
            return MsgResult::Ok;
        case QMessageBox::Retry:
            return MsgResult::Retry;
        default:
            return buttons == MsgButtons::Ok ? MsgResult::Ok : MsgResult::Cancel;
    }
}

}  // namespace tavrel
