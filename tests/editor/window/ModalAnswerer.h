#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace tavrel::test {

/**
 * Answers every message box the program opens while it lives, so a test never hangs on one:
 * Cancel where the box has it, otherwise OK. Records each box; onBox runs first, while the
 * box is still open (to look at the window behind it). With setRejectDialogs, other modal
 * dialogs are recorded by class name and rejected too.
 */
class ModalAnswerer : public QObject {
public:
    struct Box {
        QString text;
        QString title;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
    };

    ModalAnswerer() {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, &ModalAnswerer::poll);
        timer_.start();
    }

    std::function<void(QMessageBox&)> onBox;
    void setRejectDialogs(bool reject) { rejectDialogs_ = reject; }

    const QList<Box>& boxes() const { return boxes_; }
    QStringList boxTexts() const {
        QStringList texts;
        for (const Box& box : boxes_) {
            texts << box.text;
        }
        return texts;
    }
    const QStringList& dialogClasses() const { return dialogs_; }

private:
    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) {
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes_.append({box->text(), box->windowTitle(), box->icon(), box->standardButtons()});
            if (onBox) {
                onBox(*box);
            }
            QAbstractButton* answer = box->button(QMessageBox::Cancel);
            if (answer == nullptr) {
                answer = box->button(QMessageBox::Ok);
            }
            if (answer != nullptr) {
                answer->click();
            } else {
                box->reject();
            }
            return;
        }
        if (auto* dialog = qobject_cast<QDialog*>(modal); dialog != nullptr && rejectDialogs_) {
            dialogs_ << QString::fromLatin1(dialog->metaObject()->className());
            dialog->reject();
        }
    }

    QTimer timer_;
    bool rejectDialogs_ = false;
    QList<Box> boxes_;
    QStringList dialogs_;
};

}  // namespace tavrel::test
