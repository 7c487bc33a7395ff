// Prints how long whole reads and writes take through the real serial layer and link protocol
// against the virtual radio. Unpaced, the time per exchange bounds what the program itself
// adds between an answer and its next frame; paced, a run should take about the line time.
// Not a test: it asserts nothing. Run it by hand: serial_link_benchmark [runs]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "LinkProtocol.h"
#include "SerialCommControl.h"
#include "SerialTestSupport.h"
#include "VirtualRadio.h"

namespace {

using namespace tavrel;

constexpr int kPort = 1;
// Frames that await an answer: H1, H2, H3, then per block two (read) or one (write).
constexpr int kReadExchanges = 3 + 16 * 2;
constexpr int kWriteExchanges = 3 + 16;
// Bytes on the wire, echo included: handshake 8 + 9 + 2, per read block 24 + 2, per write
// block 21, and the end byte's echo.
constexpr int kReadLineBytes = 19 + 16 * 26 + 1;
constexpr int kWriteLineBytes = 19 + 16 * 21 + 1;

// One run; returns its duration in microseconds, or a negative number when it failed.
double runOnce(test::VirtualRadio& radio, bool read) {
    SerialCommControl port;
    port.setCommPort(kPort);
    port.setSettings(QStringLiteral("19200,N,8,1"));
    port.setInputMode(1);
    port.setPortOpen(true);
    TuneImage image;
    test::RecordingOwner owner;
    const bool readMode = read;
    LinkProtocol link(port, image, owner, readMode);
    const int endsBefore = radio.endCount();

    QElapsedTimer clock;
    clock.start();
    link.BeginHandshake();
    test::waitUntil([&] { return owner.finished; }, 30000);
    const double micros = static_cast<double>(clock.nsecsElapsed()) / 1000.0;
    test::waitUntil([&] { return radio.endCount() > endsBefore; }, 5000);
    return owner.last() == "TransferDone" ? micros : -1.0;
}

void report(const char* what, std::vector<double> times, int exchanges, int lineBytes) {
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double t : times) {
        sum += t;
    }
    const double mean = sum / static_cast<double>(times.size());
    std::printf("%-14s runs %3zu  mean %9.1f us  median %9.1f us  max %9.1f us", what, times.size(),
                mean, times[times.size() / 2], times.back());
    if (lineBytes == 0) {
        std::printf("  per exchange %7.1f us", mean / exchanges);
    } else {
        std::printf("  line time %7.1f us", lineBytes * 1e6 / test::VirtualRadio::kBytesPerSecond);
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;

    test::VirtualRadio radio;
    const test::ScopedPortMapping mapping(kPort, radio.devicePath());
    for (const bool paced : {false, true}) {
        radio.setPaced(paced);
        const int count = paced ? std::max(1, runs / 10) : runs;
        for (const bool read : {true, false}) {
            std::vector<double> times;
            for (int i = 0; i < count; ++i) {
                const double t = runOnce(radio, read);
                if (t < 0) {
                    std::fprintf(stderr, "a run failed\n");
                    return 1;
                }
                times.push_back(t);
            }
            const char* name =
                read ? (paced ? "read, paced" : "read") : (paced ? "write, paced" : "write");
            report(name, times, read ? kReadExchanges : kWriteExchanges,
                   paced ? (read ? kReadLineBytes : kWriteLineBytes) : 0);
        }
    }
    return 0;
}
