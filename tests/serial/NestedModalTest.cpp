// The receive event reaches a handler that is waiting in a message box it opened itself.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

#include "SerialCommControl.h"
#include "SerialTestSupport.h"
#include "VirtualRadio.h"

namespace tavrel {
namespace {

// Sends three bytes to raise a first receive event, whose handler opens a message box and has
// three more sent while it waits. The second event must come from inside the box's own event loop,
// so the handler is entered again before its first call has returned. A timer then answers the box
// and both calls unwind.
constexpr int kPort = 4;

TEST(SerialNestedEvent, IsRaisedWhileAHandlersMessageBoxIsOpen) {
    test::VirtualRadio radio;
    const PortNaming naming = test::namedPort(kPort, radio.devicePath());
    SerialCommControl port(SerialCommControl::OpenPurpose::Transfer, naming);
    port.setCommPort(kPort);
    port.setInputMode(1);
    ASSERT_NO_THROW(port.setPortOpen(true));

    int depth = 0;
    int events = 0;
    bool nested = false;
    bool boxWasOpen = false;
    QByteArray nestedBytes;
    QObject::connect(&port, &CommControl::OnComm, [&] {
        ++events;
        ++depth;
        // Emptying the buffer before the box opens leaves only "def" for the nested event to read.
        const QByteArray got = port.Input();
        if (depth == 1 && !nested) {
            // The box is answered once the nested event came, or after ten seconds at most.
            QElapsedTimer waited;
            waited.start();
            QTimer answer;
            // The timer fires inside exec(), which would otherwise not return if the nested event
            // failed to come.
            QObject::connect(&answer, &QTimer::timeout, [&] {
                if (nested || waited.elapsed() > 10000) {
                    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                        box->button(QMessageBox::Ok)->click();
                    }
                }
            });
            answer.start(10);
            port.setRThreshold(3);
            radio.sendToPc(QByteArray("def"));  // arrives while the box waits
            QMessageBox box(QMessageBox::Critical, QStringLiteral("Tavrel"),
                            QStringLiteral("waiting"), QMessageBox::Ok);
            box.exec();
        } else {
            // Reached at depth 2, while the first call is still held in exec(); the next timer
            // tick sees the flag and clicks the button.
            nested = true;
            boxWasOpen = QApplication::activeModalWidget() != nullptr;
            nestedBytes = got;
        }
        --depth;
    });

    port.setRThreshold(3);
    radio.sendToPc(QByteArray("abc"));
    // The count reaches 2 while the outer handler is still in its box, so depth 0 is needed too
    // before the results are read.
    ASSERT_TRUE(test::waitUntil([&] { return events >= 2 && depth == 0; }, 20000));
    EXPECT_TRUE(nested);
    EXPECT_TRUE(boxWasOpen) << "the nested event came only after the box had closed";
    EXPECT_EQ(nestedBytes, QByteArray("def"));
    EXPECT_EQ(events, 2);
}

}  // namespace
}  // namespace tavrel
