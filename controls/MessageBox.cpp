#include "MessageBox.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMessageBox>
#include <QRegularExpression>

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

// Joins the characters of a word so that no line break falls between them.
constexpr QChar kWordJoiner(0x2060);

// A file or device path in the box's text stays on one line: a technician reads it whole and
// types it again (sudo rm ...), and the box would otherwise break it after any "/" or "-".
QString unbrokenPaths(const QString& text) {
    static const QRegularExpression path(QStringLiteral("/[A-Za-z0-9_.+:@~/-]+"));
    QString shown;
    qsizetype done = 0;
    for (auto it = path.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        shown += text.mid(done, match.capturedStart() - done);
        const QString whole = match.captured();
        for (qsizetype i = 0; i < whole.size(); ++i) {
            shown += whole.at(i);
            if (i + 1 < whole.size()) {
                shown += kWordJoiner;
            }
        }
        done = match.capturedEnd();
    }
    return shown + text.mid(done);
}

// Ctrl+C in the box copies its texts without the joiners, so that a path pasted into a
// terminal is the path.
class PlainCopy : public QObject {
public:
    explicit PlainCopy(QMessageBox& box) : box_(box) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
            QString text = box_.windowTitle() + QLatin1Char('\n') + box_.text();
            if (!box_.informativeText().isEmpty()) {
                text += QLatin1Char('\n') + box_.informativeText();
            }
            QGuiApplication::clipboard()->setText(plainBoxText(text));
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QMessageBox& box_;
};

}  // namespace

QString plainBoxText(const QString& shown) {
    QString plain = shown;
    return plain.remove(kWordJoiner);
}

MsgResult MsgBox(QWidget* owner, const QString& prompt, MsgButtons buttons, MsgIcon icon,
                 const QString& details) {
    QMessageBox box(owner);
    box.setWindowTitle(QString::fromUtf8(version::kTitle));
    box.setText(prompt);
    if (!details.isEmpty()) {
        box.setInformativeText(unbrokenPaths(details));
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
    PlainCopy plainCopy(box);
    box.installEventFilter(&plainCopy);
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
