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
    // Each cat of a loop holds the device some microseconds: on a busy machine it may be gone
    // before any look, and the prompt says "another program" instead of its name.
    if (GetParam() != PortReader::Kind::CatLoop) {
        EXPECT_TRUE(detail.contains(QStringLiteral("（%1）").arg(reader.name())))
            << detail.toStdString();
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
