// Another program on the port while a transfer holds it: one that keeps it open, one that opens
// and closes it again and again, a shell loop of cat. Each is named, however briefly it holds
// the device; and with nobody else on the line, nobody is.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QList>
#include <algorithm>

#include "PortReader.h"
#include "SerialCommControl.h"
#include "SerialTestSupport.h"
#include "VirtualRadio.h"

namespace tavrel {
namespace {

using test::PortReader;
using test::VirtualRadio;
using test::waitUntil;

constexpr int kPort = 7;

bool named(const QList<ProcessRef>& processes, const QString& name) {
    return std::any_of(processes.begin(), processes.end(),
                       [&](const ProcessRef& process) { return process.name == name; });
}

class AnotherReader : public ::testing::TestWithParam<PortReader::Kind> {};

TEST_P(AnotherReader, IsNamedWhileATransferHoldsThePort) {
    VirtualRadio radio;
    SerialCommControl port(SerialCommControl::OpenPurpose::Transfer,
                           test::namedPort(kPort, radio.devicePath()));
    port.setCommPort(kPort);
    port.setPortOpen(true);
    const PortReader reader(GetParam(), radio.devicePath());
    ASSERT_TRUE(reader.started());
    // The radio's answers come and go meanwhile: bytes for the reader to take.
    // A holder opened the port before this program did; the others open it meanwhile.
    const bool opensMeanwhile = GetParam() != PortReader::Kind::Holder;
    // Taken as soon as it holds: a wait that asked again at its end would send another frame
    // and ask once more, and the answer of that second look is not what this test is about.
    // A frame every 20 ms at most: one at every turn of the wait would fill the line faster
    // than a busy machine's radio takes it, and the port's write would fail.
    bool seen = false;
    QElapsedTimer sinceFrame;
    waitUntil(
        [&] {
            if (!sinceFrame.isValid() || sinceFrame.elapsed() >= 20) {
                port.Output(QByteArray("WENDLUX"));
                sinceFrame.start();
            }
            seen = seen || (named(port.otherOpeners(), reader.name()) &&
                            port.othersOpened() == opensMeanwhile);
            return seen;
        },
        5000);
    EXPECT_TRUE(seen) << "named: " << port.otherOpeners().size()
                      << ", opened: " << port.othersOpened();
}

INSTANTIATE_TEST_SUITE_P(Readers, AnotherReader,
                         ::testing::Values(PortReader::Kind::Holder, PortReader::Kind::Reopener,
                                           PortReader::Kind::CatLoop),
                         [](const ::testing::TestParamInfo<PortReader::Kind>& tested) {
                             return std::string(test::kindName(tested.param));
                         });

TEST(PortWatch, WithNobodyElseOnTheLineNobodyIsNamed) {
    VirtualRadio radio;
    SerialCommControl port(SerialCommControl::OpenPurpose::Transfer,
                           test::namedPort(kPort, radio.devicePath()));
    port.setCommPort(kPort);
    port.setPortOpen(true);
    for (int i = 0; i < 20; ++i) {
        port.Output(QByteArray("WENDLUX"));
        test::pumpFor(20);
    }
    EXPECT_TRUE(port.otherOpeners().isEmpty());
    EXPECT_FALSE(port.othersOpened());
}

TEST(PortWatch, AReaderThatLeftBeforeThisOpenIsNotCounted) {
    VirtualRadio radio;
    {
        const PortReader reader(PortReader::Kind::Reopener, radio.devicePath());
        ASSERT_TRUE(reader.started());
    }
    SerialCommControl port(SerialCommControl::OpenPurpose::Transfer,
                           test::namedPort(kPort, radio.devicePath()));
    port.setCommPort(kPort);
    port.setPortOpen(true);
    test::pumpFor(200);
    EXPECT_TRUE(port.otherOpeners().isEmpty());
    EXPECT_FALSE(port.othersOpened());
}

}  // namespace
}  // namespace tavrel
