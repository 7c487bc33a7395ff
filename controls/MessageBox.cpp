#include "MessageBox.h"

#include <QAbstractButton>
#include <QIcon>
#include <QMessageBox>

#include "Version.h"

namespace tavrel {

namespace {

// The buttons speak the program's language and carry no pictures; "&" marks the access key,
// which presses the button with Alt or, in the box, on its own.
void label(QMessageBox& box, QMessageBox::StandardButton which, const QString& text) {
    QAbstractButton* button = box.button(which);
    button->setText(text);
    button->setIcon(QIcon());
}

}  // namespace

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
        label(box, QMessageBox::Ok, QStringLiteral("确定"));
        box.setEscapeButton(QMessageBox::Ok);
    } else {
        box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
        label(box, QMessageBox::Retry, QStringLiteral("重试(&R)"));
        label(box, QMessageBox::Cancel, QStringLiteral("取消(&C)"));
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
