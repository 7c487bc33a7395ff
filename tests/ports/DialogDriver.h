#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <functional>

namespace tavrel::test {

/**
 * Shows a dialog modally, as the main window does, and runs whileShown once it waits for the
 * technician, active and on screen. whileShown must close the dialog, at once or through events
 * still to come; if it does not, the dialog is closed afterwards and the test fails. Returns
 * exec()'s result.
 */
inline int execWhileShown(QDialog& dialog, const std::function<void(QDialog&)>& whileShown) {
    bool ran = false;
    bool leftOpen = false;
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_TRUE(dialog.isVisible());
        // A window manager gives a new dialog the focus; the headless platform leaves it with
        // the owner, so ask for it as the window manager would.
        dialog.activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &dialog; }, 5000));
        EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
        whileShown(dialog);
        ran = true;
        // A button's access key clicks it a moment later, as a click the eye can see.
        if (!QTest::qWaitFor([&] { return !dialog.isVisible(); }, 5000)) {
            leftOpen = true;
            dialog.done(-1);
        }
    });
    const int result = dialog.exec();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(leftOpen) << "the dialog did not close";
    return result;
}

/** The texts of a combo box's entries, in order. */
inline QStringList entries(const QComboBox& combo) {
    QStringList texts;
    for (int i = 0; i < combo.count(); ++i) {
        texts << combo.itemText(i);
    }
    return texts;
}

}  // namespace tavrel::test
