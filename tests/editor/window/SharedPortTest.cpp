// A read from the window while another program reads the radio's port, under a real window
// manager: the retry prompt names that program as the reason, whether it keeps the port open
// or opens and closes it again and again, and never blames the cable.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTest>
#include <memory>

#include "FormMain.h"
#include "MainWindowFixture.h"
#include "MessageBox.h"
#include "ModalAnswerer.h"
#include "PortReader.h"
#include "VirtualRadio.h"

namespace tavrel {
namespace {

using test::PortReader;
using test::VirtualRadio;

class SharedPort : public test::MainWindow, public ::testing::WithParamInterface<PortReader::Kind> {
protected:
    void SetUp() override {
        radio = std::make_unique<VirtualRadio>();
        mapPort(1, radio->devicePath());
        MainWindow::SetUp();
        showActive();
    }
    void TearDown() override {
        form.reset();
        radio.reset();
        mapNoPorts();
    }

    std::unique_ptr<VirtualRadio> radio;
};

TEST_P(SharedPort, TheRetryPromptNamesTheProgramThatReadsThePort) {
    const PortReader reader(GetParam(), radio->devicePath());
    ASSERT_TRUE(reader.started());
    test::ModalAnswerer answerer;
    QString detail;
    answerer.onBox = [&](QMessageBox& box) {
        if (box.button(QMessageBox::Retry) != nullptr && detail.isEmpty()) {
            detail = plainBoxText(box.informativeText());
        }
    };
    // The other program takes some of the radio's answers, not always enough to fail a read.
    for (int read = 0; read < 5 && detail.isEmpty(); ++read) {
        QTest::mouseClick(form->CommandRead, Qt::LeftButton);
    }
    ASSERT_FALSE(detail.isEmpty()) << "no read failed";
    EXPECT_TRUE(detail.contains(QStringLiteral("它可能读走了对讲机的应答")))
        << detail.toStdString();
    EXPECT_FALSE(detail.contains(QStringLiteral("连接线可能被拔出"))) << detail.toStdString();
    EXPECT_FALSE(detail.contains(QStringLiteral("应答不完整"))) << detail.toStdString();
    // A reader that holds the device only for moments (a cat of a loop some microseconds, the
    // reopener 3 ms) may be gone before any look on a busy machine: then the prompt says
    // "another program" instead of its name. One that holds it is always named. (That the
    // watch names such readers at all is shown at the serial layer, given time to look.)
    const bool named = detail.contains(QStringLiteral("（%1）").arg(reader.name()));
    if (GetParam() == PortReader::Kind::Holder) {
        EXPECT_TRUE(named) << detail.toStdString();
    } else {
        EXPECT_TRUE(named || detail.contains(QStringLiteral("另一个程序"))) << detail.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, SharedPort,
                         ::testing::Values(PortReader::Kind::Holder, PortReader::Kind::Reopener,
                                           PortReader::Kind::CatLoop),
                         [](const ::testing::TestParamInfo<PortReader::Kind>& tested) {
                             return std::string(test::kindName(tested.param));
                         });

}  // namespace
}  // namespace tavrel
