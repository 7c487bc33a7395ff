#include "MessageBox.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMessageBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QRegularExpression>
#include <QStyle>
#include <QScreen>
#include <QShowEvent>
#include <algorithm>

#include "Version.h"
#include "WindowPlacement.h"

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

// Each path of the text on a line of its own, for a box too narrow for the text's lines.
QString pathsOnOwnLines(const QString& text) {
    // Long paths only: a short one such as /dev/ttyUSB0 stays in its sentence.
    static const QRegularExpression path(QStringLiteral(" *(/[A-Za-z0-9_.+:@~/-]{24,}) *"));
    QString shown = text;
    shown.replace(path, QStringLiteral("\n\\1\n"));
    static const QRegularExpression spacedBreaks(QStringLiteral(" *\n+ *"));
    shown.replace(spacedBreaks, QStringLiteral("\n"));
    while (shown.startsWith(QLatin1Char('\n'))) {
        shown.remove(0, 1);
    }
    return shown;
}

/**
 * The box: sized by Qt as it is shown, then made wide enough for its title beside the window
 * manager's buttons and narrow enough for the screen, and centred over its owner's outer frame
 * as the program's dialogs are.
 */
class Box : public QMessageBox {
public:
    explicit Box(QWidget* owner) : QMessageBox(owner) { centreOverOwnerWhenShown(*this); }

    void setDetails(const QString& details) {
        details_ = details;
        setInformativeText(unbrokenPaths(details));
    }

protected:
    void showEvent(QShowEvent* event) override {
        if (event->spontaneous()) {
            QMessageBox::showEvent(event);
            return;
        }
        const QMargins frame = expectedFrameMargins(*this);
        const QScreen* shown = screen();
        const int room = shown != nullptr ? shown->availableGeometry().width() - frame.left() -
                                                frame.right()
                                          : QWIDGETSIZE_MAX;
        keepTitleShown(frame, room);
        QMessageBox::showEvent(event);  // where Qt sizes the box, to the screen without frame
        if (width() > room && !details_.isEmpty()) {
            wrapDetail(room);
        }
        if (width() > room) {
            layout()->activate();
            const int high = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(room)
                                                           : height();
            setFixedSize(room, std::max(high, height()));
        }
        centreOverOwnerNow(*this);
    }

private:
    // The title beside the window manager's icon and three buttons, each about as wide as the
    // title bar is high: a strut across the box's layout, which Qt's sizing respects.
    void keepTitleShown(const QMargins& frame, int room) {
        auto* grid = qobject_cast<QGridLayout*>(layout());
        if (grid == nullptr || titleStrut_ != nullptr) {
            return;
        }
        const int margins = grid->contentsMargins().left() + grid->contentsMargins().right();
        const int titled =
            fontMetrics().horizontalAdvance(windowTitle()) + 4 * frame.top() - margins;
        titleStrut_ = new QSpacerItem(std::min(titled, room - margins), 0, QSizePolicy::Fixed,
                                      QSizePolicy::Minimum);
        grid->addItem(titleStrut_, grid->rowCount(), 0, 1, grid->columnCount());
    }

    // Too wide for the screen: the detail wraps, each long path whole on a line of its own.
    // A path wider than the screen itself may break after a "/" or a "-": cut at the screen's
    // edge it would not be whole at all.
    void wrapDetail(int room) {
        auto* detail = findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        const QString lines = pathsOnOwnLines(details_);
        bool pathsFit = true;
        if (detail != nullptr) {
            const QFontMetrics metrics(detail->font());
            const int textRoom = room - (width() - detail->width());
            for (const QString& line : lines.split(QLatin1Char('\n'))) {
                pathsFit = pathsFit && (!line.startsWith(QLatin1Char('/')) ||
                                        metrics.horizontalAdvance(line) <= textRoom);
            }
        }
        setInformativeText(pathsFit ? unbrokenPaths(lines) : lines);  // Qt sizes it anew
        if (detail != nullptr) {
            detail->setWordWrap(true);
        }
    }

    QSpacerItem* titleStrut_ = nullptr;
    QString details_;
};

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
    Box box(owner);
    box.setWindowTitle(QString::fromUtf8(version::kTitle));
    box.setText(prompt);
    if (!details.isEmpty()) {
        box.setDetails(details);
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
