#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <cstdint>

#include "DialogDriver.h"
#include "FormComPort.h"
#include "FormProcess.h"
#include "MessageBox.h"
#include "PortMapping.h"
#include "TransferGlobals.h"
#include "TuneBlockBytes.h"
#include "TuneImage.h"
#include "TuneLayout.h"
#include "VirtualRadio.h"

namespace tavrel::test {
namespace {

/** A tuning block that tells the two radios apart. */
TuneImage tuningPattern(int seed) {
    TuneImage image;
    for (int address = layout::kTuneBlockStart; address < layout::kTuneBlockEnd; ++address) {
        image.set(address, static_cast<std::uint8_t>(address * seed + seed));
    }
    return image;
}

// Two virtual radios behind COM5 and COM7; every other number leads to no device at all.
class FormComPortRadioTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedPort_ = ComPortNumber;
        savedReadMode_ = ReadMode;
        savedTransferOk_ = TransferOk;
        savedImage_ = RadioData;
        radio5_.setMemoryImage(tuningPattern(3));
        radio7_.setMemoryImage(tuningPattern(7));
        const QString path5 = radio5_.devicePath();
        const QString path7 = radio7_.devicePath();
        WindowPortNaming.deviceOf = [path5, path7](int n) {
            if (n == 5) {
                return path5;
            }
            if (n == 7) {
                return path7;
            }
            return QStringLiteral("/nonexistent/tavrel-ports/tty%1").arg(n);
        };
    }
    void TearDown() override {
        WindowPortNaming = PortNaming{};
        ComPortNumber = savedPort_;
        ReadMode = savedReadMode_;
        TransferOk = savedTransferOk_;
        RadioData = savedImage_;
    }

    VirtualRadio radio5_;
    VirtualRadio radio7_;

private:
    std::int16_t savedPort_ = 1;
    bool savedReadMode_ = false;
    bool savedTransferOk_ = false;
    TuneImage savedImage_;
};

TEST_F(FormComPortRadioTest, TheChosenNumberReachesItsRadio) {
    ComPortNumber = 1;  // no device behind it

    FormComPort dialog;  // the program's own dialog, on the real serial layer
    execWhileShown(dialog, [&](QDialog&) {
        EXPECT_EQ(entries(*dialog.ComboComPort), QStringList({"COM5", "COM7"}));
        EXPECT_EQ(dialog.ComboComPort->itemData(1, Qt::ToolTipRole), radio7_.devicePath());
        EXPECT_EQ(ComPortNumber, 5) << "the port in use is gone: the first one takes its place";
        QTest::keyClick(dialog.ComboComPort, Qt::Key_Down);
        QTest::keyClick(&dialog, Qt::Key_O, Qt::AltModifier);
    });
    ASSERT_EQ(ComPortNumber, 7);
    // The probe only opened and closed the lines: neither radio heard a byte.
    EXPECT_TRUE(radio5_.received().isEmpty());
    EXPECT_TRUE(radio7_.received().isEmpty());

    // Read, as the main window runs it: the transfer window opens the port in use.
    RadioData = TuneImage();
    ReadMode = true;
    FormProcess form;
    bool boxAnswered = false;
    QTimer boxWatch;  // a failed run would wait in a message box; answer it and fail
    QObject::connect(&boxWatch, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxAnswered = true;
            ADD_FAILURE() << "message box: " << box->text().toStdString() << " / "
                          << plainBoxText(box->informativeText()).toStdString();
            box->reject();
        }
    });
    boxWatch.start(100);
    QTimer::singleShot(30000, &form, [&] { form.done(QDialog::Rejected); });
    form.exec();
    boxWatch.stop();
    EXPECT_FALSE(boxAnswered);
    ASSERT_TRUE(TransferOk);
    EXPECT_FALSE(ReadMode) << "unloading the transfer window clears the direction";

    EXPECT_EQ(tuneBlockOf(RadioData), tuneBlockOf(tuningPattern(7)));
    EXPECT_EQ(radio7_.handshakeCount(), 1);
    EXPECT_TRUE(radio5_.received().isEmpty()) << "the other radio was talked to";
}

// A terminal program that uses COM5 without a lock loses nothing to a showing of the dialog.
TEST_F(FormComPortRadioTest, BytesWaitingOnAPortSurviveAShowingOfTheDialog) {
    const int other = ::open(QFile::encodeName(radio5_.devicePath()).constData(),
                             O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(other, 0);
    radio5_.sendToPc(QByteArray("for the terminal"));
    ASSERT_TRUE(radio5_.waitUntilSent());

    FormComPort dialog;
    execWhileShown(dialog, [&](QDialog&) {
        EXPECT_EQ(entries(*dialog.ComboComPort), QStringList({"COM5", "COM7"}));
        QTest::keyClick(&dialog, Qt::Key_C, Qt::AltModifier);
    });

    QByteArray read;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            char buffer[64];
            const ssize_t count = ::read(other, buffer, sizeof buffer);
            if (count > 0) {
                read.append(buffer, count);
            }
            return read.size() >= 16;
        },
        5000));
    EXPECT_EQ(read, QByteArray("for the terminal"));
    ::close(other);
}

}  // namespace
}  // namespace tavrel::test
