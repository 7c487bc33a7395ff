// The main window and its dialogs under a real window manager (openbox on an X server of the
// test's own), at the screen size and scale this program was built for: the dialogs come up
// centred over the main window, outer frame over outer frame with the frame the window
// manager really gives, and no text of any window is cut, however far the layout shrinks.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <ostream>
#include <string>

#include "Eventually.h"
#include "FormComPort.h"
#include "FormMain.h"
#include "FormProcess.h"
#include "MessageBox.h"
#include "MainWindowFixture.h"
#include "PortMapping.h"
#include "Twips.h"

inline void PrintTo(const QRect& rect, std::ostream* os) {
    *os << rect.width() << "x" << rect.height() << "+" << rect.x() << "+" << rect.y();
}

namespace tavrel {
namespace {

using test::eventually;
using test::MainWindow;

// Asked of the window itself: a widget learns its frame only when its client area moves.
QRect outer(const QWidget& window) {
    return window.windowHandle() != nullptr ? window.windowHandle()->frameGeometry()
                                            : outer(window);
}

bool framed(const QWidget& window) {
    return window.windowHandle() != nullptr && window.windowHandle()->frameMargins().top() > 0;
}

// ---- What a control needs to show its whole text ----

/** Pixels the text is short of its room, 0 when it fits. */
int shortfall(int needed, int room) { return needed > room ? needed - room : 0; }

int labelShortfall(const QLabel& label) {
    const QFontMetrics metrics(label.font());
    const QRect room = label.contentsRect();
    return std::max(shortfall(metrics.horizontalAdvance(label.text()), room.width()),
                    shortfall(metrics.height(), room.height()));
}

int buttonShortfall(const QAbstractButton& button, QStyle::SubElement contents) {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    const QRect room = button.style()->subElementRect(contents, &option, &button);
    QString shown = button.text();
    shown.remove(QLatin1Char('&'));
    const QFontMetrics metrics(button.font());
    return std::max(shortfall(metrics.horizontalAdvance(shown), room.width()),
                    shortfall(metrics.height(), room.height()));
}

/** The widest entry the port list can hold is "COM99". */
int comboShortfall(const QComboBox& combo) {
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.editable = combo.isEditable();
    const QRect room = combo.style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                     QStyle::SC_ComboBoxEditField, &combo);
    const QFontMetrics metrics(combo.font());
    return std::max(shortfall(metrics.horizontalAdvance(portName(kLastPort)), room.width()),
                    shortfall(metrics.height(), room.height()));
}

/**
 * Every visible text of window's own controls that does not fit, with what it lacks (the
 * message boxes it owns are windows of their own).
 */
std::string clippedTexts(const QWidget& window) {
    std::string clipped;
    const auto note = [&](const QWidget& control, const QString& text, int missing) {
        if (missing > 0 && control.isVisibleTo(&window)) {
            // Built by QString: GCC 12 at -O3 warns falsely (-Wrestrict) on "\"" + string.
            clipped += QStringLiteral("\"%1\" lacks %2 px; ").arg(text).arg(missing).toStdString();
        }
    };
    for (const QLabel* label : window.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        note(*label, label->text(), labelShortfall(*label));
    }
    for (const QCheckBox* box : window.findChildren<QCheckBox*>(Qt::FindDirectChildrenOnly)) {
        note(*box, box->text(), buttonShortfall(*box, QStyle::SE_CheckBoxContents));
    }
    for (const QPushButton* button :
         window.findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
        note(*button, button->text(), buttonShortfall(*button, QStyle::SE_PushButtonContents));
    }
    for (const QComboBox* combo : window.findChildren<QComboBox*>(Qt::FindDirectChildrenOnly)) {
        note(*combo, portName(kLastPort), comboShortfall(*combo));
    }
    return clipped;
}

/**
 * The labels of window whose drawn text lies partly under one of its other controls (a field
 * sits over a caption's blank run, raised above it), with how many pixel columns are hidden.
 * Read from what each label draws, so whatever draws it is judged alike.
 */
std::string coveredCaptions(const QWidget& window) {
    std::string covered;
    for (QLabel* label : window.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (!label->isVisibleTo(&window)) {
            continue;
        }
        const QImage drawn = label->grab().toImage();
        const double ratio = drawn.devicePixelRatio();
        const QRgb paper = label->palette().color(QPalette::Window).rgb();
        const auto ink = [&](int x, int y) {
            const QRgb pixel = drawn.pixel(x, y);
            return std::abs(qRed(pixel) - qRed(paper)) + std::abs(qGreen(pixel) - qGreen(paper)) +
                       std::abs(qBlue(pixel) - qBlue(paper)) >
                   96;
        };
        for (const QWidget* other : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (qobject_cast<const QLabel*>(other) != nullptr || !other->isVisibleTo(&window) ||
                !other->geometry().intersects(label->geometry())) {
                continue;
            }
            const QRect under = other->geometry().intersected(label->geometry())
                                    .translated(-label->pos());
            int columns = 0;
            for (int x = static_cast<int>(under.left() * ratio);
                 x < static_cast<int>((under.right() + 1) * ratio) && x < drawn.width(); ++x) {
                for (int y = static_cast<int>(under.top() * ratio);
                     y < static_cast<int>((under.bottom() + 1) * ratio) && y < drawn.height();
                     ++y) {
                    if (ink(x, y)) {
                        ++columns;
                        break;
                    }
                }
            }
            if (columns > 0) {
                // Built by QString: GCC 12 at -O3 warns falsely (-Wrestrict) on "\"" + string.
                covered += QStringLiteral("\"%1\" under %2 at x %3: %4 columns; ")
                               .arg(label->text().simplified(),
                                    QString::fromLatin1(other->metaObject()->className()))
                               .arg(other->x())
                               .arg(columns)
                               .toStdString();
            }
        }
    }
    return covered;
}

// ---- The windows ----

class FramedDesktop : public MainWindow {
protected:
    void SetUp() override {
        MainWindow::SetUp();
        showActive();
        ASSERT_TRUE(eventually([&] { return framed(*form); }, 5000, "the main window's frame"));
        // Centred again by that frame, if it was not the one expected, before anything moves.
        QTest::qWait(100);
    }

    QRect area() const { return form->screen()->availableGeometry(); }

    /** Moves the main window's outer frame to corner and waits until it is there. */
    void moveMainWindow(QPoint corner) {
        form->move(corner);
        ASSERT_TRUE(eventually([&] { return outer(*form).topLeft() == corner; }, 5000,
                               "the main window's move"));
    }

    /**
     * Runs command and, once the modal window that find picks is framed and has settled,
     * calls look with it; then closes every modal window the command opens.
     */
    void whileOpen(const std::function<void()>& command,
                   const std::function<QWidget*(QWidget& modal)>& find,
                   const std::function<void(QWidget& window)>& look) {
        bool seen = false;
        QElapsedTimer framedFor;
        QRect lastFrame;
        QElapsedTimer open;
        open.start();
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || !modal->isVisible()) {
                return;
            }
            if (!seen && open.elapsed() < 10000) {
                QWidget* window = find(*modal);
                if (window == nullptr || !framed(*window)) {
                    return;
                }
                // Settled: framed, and where it is for a while.
                if (!framedFor.isValid() || outer(*window) != lastFrame) {
                    lastFrame = outer(*window);
                    framedFor.start();
                }
                if (framedFor.elapsed() < 300) {
                    return;
                }
                seen = true;
                look(*window);
            }
            modal->close();
        });
        poll.start();
        command();
        EXPECT_TRUE(seen) << "never framed and settled";
    }

    void withPortDialog(const std::function<void(QWidget& window)>& look) {
        whileOpen([this] { form->CommandComPort_Click(); },
                  [](QWidget& modal) { return qobject_cast<FormComPort*>(&modal); }, look);
    }

    /** A read on a port that is not there: the transfer window is up behind its port error. */
    void withTransferWindow(const std::function<void(QWidget& window)>& look) {
        whileOpen([this] { form->CommandRead_Click(); },
                  [](QWidget& modal) -> QWidget* {
                      return qobject_cast<QMessageBox*>(&modal) != nullptr
                                 ? qobject_cast<FormProcess*>(modal.parentWidget())
                                 : nullptr;
                  },
                  look);
    }

    /** A message box of the main window, as the commands open them, looked at while it is up. */
    void withBox(const QString& prompt, MsgButtons buttons, const QString& details,
                 const std::function<void(QWidget& window)>& look) {
        whileOpen([&] { MsgBox(form.get(), prompt, buttons, MsgIcon::None, details); },
                  [](QWidget& modal) { return qobject_cast<QMessageBox*>(&modal); }, look);
    }

    /** Checks that window's outer frame is centred over the main window's, kept on the screen. */
    void expectCentredOverMainWindow(const QWidget& window) {
        const QRect owner = outer(*form);
        const QRect placed = outer(window);
        SCOPED_TRACE(::testing::PrintToString(owner) + " holds " +
                     ::testing::PrintToString(placed));
        EXPECT_TRUE(area().contains(placed));
        // Halves are rounded down; a scaled desktop rounds once more.
        const int across = std::clamp(owner.x() + (owner.width() - placed.width()) / 2,
                                      area().left(), area().right() + 1 - placed.width());
        const int down = std::clamp(owner.y() + (owner.height() - placed.height()) / 2,
                                    area().top(), area().bottom() + 1 - placed.height());
        EXPECT_LE(std::abs(placed.x() - across), 1);
        EXPECT_LE(std::abs(placed.y() - down), 1);
    }

    /** Corners to move the main window to that keep it wholly on the screen. */
    std::vector<QPoint> mainWindowCorners() const {
        const QRect frame = outer(*form);
        const int right = std::max(area().left(), area().right() + 1 - frame.width());
        const int bottom = std::max(area().top(), area().bottom() + 1 - frame.height());
        return {area().topLeft(), {right, bottom}, {(area().left() + right) / 3, bottom}};
    }
};

TEST_F(FramedDesktop, TheMainWindowComesUpCentredOnTheScreenAndWhollyOnIt) {
    // Centred again once its real frame is known: give the window manager that moment.
    const auto centred = [&] {
        const QPoint offset = outer(*form).center() - area().center();
        return std::abs(offset.x()) <= 1 && std::abs(offset.y()) <= 1;
    };
    EXPECT_TRUE(eventually(centred, 2000, "the centring"));
    const QRect frame = outer(*form);
    EXPECT_TRUE(area().contains(frame)) << ::testing::PrintToString(frame);
    EXPECT_LE(std::abs(frame.center().x() - area().center().x()), 1);
    EXPECT_LE(std::abs(frame.center().y() - area().center().y()), 1);
}

TEST_F(FramedDesktop, ThePortDialogIsCentredOverTheMainWindowWhereverItIs) {
    withPortDialog([&](QWidget& dialog) { expectCentredOverMainWindow(dialog); });
    for (const QPoint corner : mainWindowCorners()) {
        SCOPED_TRACE(::testing::PrintToString(corner));
        moveMainWindow(corner);
        withPortDialog([&](QWidget& dialog) { expectCentredOverMainWindow(dialog); });
    }
}

TEST_F(FramedDesktop, TheTransferWindowIsCentredOverTheMainWindowWhereverItIs) {
    withTransferWindow([&](QWidget& window) { expectCentredOverMainWindow(window); });
    for (const QPoint corner : mainWindowCorners()) {
        SCOPED_TRACE(::testing::PrintToString(corner));
        moveMainWindow(corner);
        withTransferWindow([&](QWidget& window) { expectCentredOverMainWindow(window); });
    }
}

TEST_F(FramedDesktop, NoTextOfTheMainWindowIsCut) { EXPECT_EQ(clippedTexts(*form), ""); }

TEST_F(FramedDesktop, NoCaptionOfTheMainWindowLiesUnderAField) {
    EXPECT_EQ(coveredCaptions(*form), "");
}

TEST_F(FramedDesktop, ThePortDialogShrinksWithTheMainWindowAndCutsNoText) {
    withPortDialog([&](QWidget& dialog) {
        EXPECT_EQ(dialog.size(), QSize(twips(3885), twips(1755)));
        EXPECT_EQ(clippedTexts(dialog), "");
    });
}

TEST_F(FramedDesktop, TheTransferWindowShrinksWithTheMainWindowAndCutsNoNumber) {
    withTransferWindow([&](QWidget& window) {
        EXPECT_EQ(window.size(), QSize(twips(4680), twips(1680)));
        auto* transfer = qobject_cast<FormProcess*>(&window);
        ASSERT_NE(transfer, nullptr);
        const QString shown = transfer->LabelProcess->text();
        // The widest the label gets, at the end of a run.
        transfer->LabelProcess->setText(QStringLiteral("完成进度:100%"));
        EXPECT_EQ(clippedTexts(window), "");
        transfer->LabelProcess->setText(shown);
    });
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

// A lock file named after a stable name of a USB adapter: 63 characters of path.
const QString kLongLockPath =
    QStringLiteral("/run/lock/LCK..serial_by-id_usb-FTDI_FT232R_USB_UART_A10KZP3N-if00");

QString lockedPortDetail() {
    return QStringLiteral("无法打开端口 COM33 (/dev/ttyUSB0)\n进程 4242 已退出，但它留下的锁文件 ") +
           kLongLockPath +
           QStringLiteral(" 当前用户无权删除。\n请运行以下命令删除该锁文件，然后重试：\nsudo rm ") +
           kLongLockPath;
}

TEST_F(FramedDesktop, MessageBoxesAreCentredOverTheMainWindowWhereverItIs) {
    const auto boxes = [&] {
        withBox(QStringLiteral("读取成功"), MsgButtons::Ok, {},
                [&](QWidget& box) { expectCentredOverMainWindow(box); });
        withBox(QStringLiteral("检测连接！重试或取消？"), MsgButtons::RetryCancel,
                QStringLiteral("没有收到任何回波：请检查端口和连接线（是否选错端口，连接线是否插好）。"),
                [&](QWidget& box) { expectCentredOverMainWindow(box); });
    };
    boxes();
    for (const QPoint corner : mainWindowCorners()) {
        SCOPED_TRACE(::testing::PrintToString(corner));
        moveMainWindow(corner);
        boxes();
    }
}

TEST_F(FramedDesktop, ASuccessBoxIsWideEnoughForItsTitle) {
    for (const char* prompt : {"读取成功", "写入成功"}) {
        withBox(QString::fromUtf8(prompt), MsgButtons::Ok, {}, [&](QWidget& box) {
            // The title and, beside it, the window manager's icon and three buttons, each
            // about as wide as the title bar is high.
            const QFontMetrics metrics(box.font());
            const int titleBar = box.windowHandle()->frameMargins().top();
            EXPECT_GE(box.width(), metrics.horizontalAdvance(box.windowTitle()) + 4 * titleBar)
                << prompt;
        });
    }
}

TEST_F(FramedDesktop, ABoxNamingALongPathStaysOnTheScreenAndShowsThePathWhole) {
    withBox(QStringLiteral("请重新选择端口！"), MsgButtons::Ok, lockedPortDetail(),
            [&](QWidget& box) {
                EXPECT_TRUE(area().contains(outer(box))) << ::testing::PrintToString(outer(box));
                auto* detail = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
                ASSERT_NE(detail, nullptr);
                // Every line of the detail whole in its label, the path on one of them.
                const QFontMetrics metrics(detail->font());
                const QRect room = detail->contentsRect();
                const QRect needed = metrics.boundingRect(
                    room, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, detail->text());
                EXPECT_LE(needed.width(), room.width());
                EXPECT_LE(needed.height(), room.height());
                // On one line where the screen is wide enough for it, else broken but whole.
                const QString plain = plainBoxText(detail->text());
                bool pathOnOneLine = false;
                for (const QString& line : plain.split(QLatin1Char('\n'))) {
                    pathOnOneLine = pathOnOneLine || line.contains(kLongLockPath);
                }
                const int besideIt = box.width() - room.width();
                if (metrics.horizontalAdvance(kLongLockPath) <= area().width() - besideIt - 8) {
                    EXPECT_TRUE(pathOnOneLine) << plain.toStdString();
                } else {
                    EXPECT_TRUE(QString(plain).remove(QLatin1Char('\n')).contains(kLongLockPath))
                        << plain.toStdString();
                }
            });
}

}  // namespace
}  // namespace tavrel
