// tavrel_bench: how close whole reads and writes of the tuning block come to the line's own
// limit, and what the program costs at start-up, in the port probe and in memory. It prints
// figures and asserts nothing about time; scripts/bench.sh builds and runs it.
//
// The transfers go through the real serial layer, the link protocol and the run logic (alone,
// and inside the transfer window) to the virtual radio, which delivers every byte it sends,
// echo included, at 19200 baud 8N1. The radio logs when each byte passed its end of the line;
// a run's time is taken there, from the first byte of the access code to the end byte having
// crossed the line (its echo handed on), which is the same span a real line would show.
//
// Usage: tavrel_bench [--runs N] [--no-load] [--only link|program]

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "FormProcess.h"
#include "ForwardingPort.h"
#include "PortMapping.h"
#include "SerialCommControl.h"
#include "TransferGlobals.h"
#include "TransferRun.h"
#include "TuneBlockBytes.h"
#include "TuneImage.h"
#include "TuneLayout.h"
#include "VirtualRadio.h"

namespace {

using namespace tavrel;
using test::VirtualRadio;
using Clock = std::chrono::steady_clock;

constexpr int kRadioPort = 1;
constexpr double kByteUs = 1e6 / VirtualRadio::kBytesPerSecond;
// Every byte sent and every byte answered; the echo of a byte is the byte itself on the wire.
// Handshake: 7 + 1, 1 + 8, 1 + 1. Per block, read: request 4 + 20, ACK 1 + 1; write: frame
// 20 + 1. Then the end byte.
constexpr int kHandshakeBytes = (7 + 1) + (1 + 8) + (1 + 1);
constexpr int kReadLineBytes = kHandshakeBytes + 16 * ((4 + 20) + (1 + 1)) + 1;
constexpr int kWriteLineBytes = kHandshakeBytes + 16 * (20 + 1) + 1;

enum class Driver { Run, Window };

/**
 * The program's serial port with the moment of every frame it sends noted; in every other
 * respect the real serial layer, which it passes each call on to.
 */
// Owns the serial port, so that it exists before the forwarding base refers to it.
struct OwnSerialPort {
    SerialCommControl serial;
};

class TimedPort : private OwnSerialPort, public ForwardingPort {
public:
    TimedPort() : ForwardingPort(serial) {}

    void Output(const QByteArray& bytes) override {
        sent.push_back(Clock::now());
        ForwardingPort::Output(bytes);
    }

    std::vector<Clock::time_point> sent;
};

/** One run as the radio saw it. */
struct RunFigures {
    double lineMs = 0;                 // first byte of "WENDLUX" in -> end byte across
    int lineBytes = 0;                 // bytes the radio handed to the PC: echoes and answers
    std::vector<double> turnaroundUs;  // last byte of an answer out -> next frame in
    std::vector<double> programUs;     // last byte of an answer out -> next frame written
    std::vector<double> radioLateUs;   // the radio's own lateness, per answer
};

/** The figures of several runs of one kind. */
struct Row {
    std::vector<double> lineMs;
    std::vector<double> turnaroundUs;
    std::vector<double> programUs;
    std::vector<double> radioLateUs;
    int lineBytes = 0;
};

TuneImage pattern(int seed) {
    TuneImage image;
    for (int address = 0; address < TuneImage::kSize; ++address) {
        image.set(address, static_cast<std::uint8_t>((address * 29 + seed * 7 + 3) & 0xFF));
    }
    return image;
}

double microseconds(Clock::duration span) {
    return std::chrono::duration<double, std::micro>(span).count();
}

// Splits the log into exchanges: a frame from the PC, then what the radio handed back.
std::optional<RunFigures> analyse(const std::vector<VirtualRadio::LineByte>& log,
                                  const std::vector<Clock::time_point>& sent, std::string& why) {
    struct Exchange {
        int sent = 0;
        int returned = 0;
        Clock::time_point frameIn;
        Clock::time_point answerOut;
    };
    std::vector<Exchange> exchanges;
    for (const VirtualRadio::LineByte& byte : log) {
        if (!byte.toPc) {
            if (exchanges.empty() || exchanges.back().returned > 0) {
                exchanges.push_back({});
                exchanges.back().frameIn = byte.time;
            }
            ++exchanges.back().sent;
        } else if (!exchanges.empty()) {
            ++exchanges.back().returned;
            exchanges.back().answerOut = byte.time;
        }
    }
    if (exchanges.size() < 2 || exchanges.back().sent != 1 || exchanges.back().returned != 1 ||
        log.back().value != LinkProtocol::kEnd) {
        why = "the line log does not end with the end byte and its echo";
        return std::nullopt;
    }
    if (sent.size() != exchanges.size()) {
        why = "the radio saw " + std::to_string(exchanges.size()) + " frames, the program sent " +
              std::to_string(sent.size());
        return std::nullopt;
    }
    RunFigures figures;
    figures.lineMs = microseconds(exchanges.back().answerOut - exchanges.front().frameIn) / 1000;
    for (std::size_t i = 0; i < exchanges.size(); ++i) {
        const Exchange& exchange = exchanges[i];
        figures.lineBytes += exchange.returned;
        figures.radioLateUs.push_back(microseconds(exchange.answerOut - exchange.frameIn) -
                                      exchange.returned * kByteUs);
        if (i + 1 < exchanges.size()) {
            figures.turnaroundUs.push_back(
                microseconds(exchanges[i + 1].frameIn - exchange.answerOut));
            figures.programUs.push_back(microseconds(sent[i + 1] - exchange.answerOut));
        }
    }
    return figures;
}

/** One whole transfer as the program runs it; nullopt (and why) when it did not complete. */
std::optional<RunFigures> transferOnce(VirtualRadio& radio, Driver driver, bool read, int seed,
                                       std::string& why) {
    if (read) {
        radio.setMemoryImage(pattern(seed));
        RadioData = TuneImage();
    } else {
        RadioData = pattern(seed);
    }
    radio.clearRecord();
    bool prompted = false;
    bool completed = false;
    const auto refuse = [&](const LinkFailure&) {
        prompted = true;
        return PromptAnswer::Cancel;
    };
    const auto portError = [&](const CommError& error) {
        why = "port error: " + error.reason().toStdString();
    };

    std::vector<Clock::time_point> sent;
    if (driver == Driver::Run) {
        TimedPort port;
        TransferRun run(port, read, kRadioPort);
        QEventLoop loop;
        run.views().closeWindow = [&] { loop.quit(); };
        run.views().retryPrompt = refuse;
        run.views().portError = portError;
        QTimer::singleShot(0, &run, [&] { run.Form_Load(); });
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        completed = run.succeeded();
        sent = port.sent;
    } else {
        auto port = std::make_unique<TimedPort>();
        const TimedPort& timed = *port;
        ReadMode = read;
        ComPortNumber = kRadioPort;
        FormProcess form(std::move(port));
        form.views().retryPrompt = refuse;
        form.views().portError = portError;
        QTimer::singleShot(30000, &form, &QDialog::close);
        form.exec();
        completed = TransferOk;
        sent = timed.sent;
    }
    if (prompted) {
        why = "an answer was missed: the retry prompt came up";
    }
    if (!completed) {
        if (why.empty()) {
            why = "the transfer did not complete";
        }
        return std::nullopt;
    }
    // The radio reads the end byte on its own thread; give it a moment.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
    while (radio.endCount() < 1 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    radio.waitUntilSent();
    if (radio.endCount() != 1) {
        why = "the radio did not see the end byte";
        return std::nullopt;
    }
    if (test::tuneBlockOf(RadioData) != test::tuneBlockOf(radio.memoryImage())) {
        why = "the tuning block differs between the program and the radio";
        return std::nullopt;
    }
    return analyse(radio.lineLog(), sent, why);
}

// The one-minute load average, for telling how idle "idle" was.
std::string loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) {
        return "unknown";
    }
    return file.readAll().split(' ').front().toStdString();
}

const char* driverName(Driver driver) {
    return driver == Driver::Run ? "TransferRun" : "FormProcess";
}

void printRow(Driver driver, bool read, const char* load, const Row& row, double& worstRatio) {
    const double measured = bench::median(row.lineMs);
    const int idealBytes = read ? kReadLineBytes : kWriteLineBytes;
    const double ideal = idealBytes * kByteUs / 1000;
    const double ratio = measured / ideal;
    worstRatio = std::max(worstRatio, ratio);
    const auto spread = [](const std::vector<double>& values) {
        char text[40];
        std::snprintf(text, sizeof text, "%5.0f %5.0f %6.0f", bench::median(values),
                      bench::quantile(values, 0.99), bench::quantile(values, 1.0));
        return std::string(text);
    };
    std::printf("%-11s %-5s %-6s %7.2f ms %7.2f ms %6.3f  %s  %s  %s\n", driverName(driver),
                read ? "read" : "write", load, measured, ideal, ratio,
                spread(row.programUs).c_str(), spread(row.turnaroundUs).c_str(),
                spread(row.radioLateUs).c_str());
    if (row.lineBytes != idealBytes) {
        std::printf("  (the radio handed on %d bytes per run, the exchange has %d)\n",
                    row.lineBytes, idealBytes);
    }
}

int benchLink(int runs, bool withLoad) {
    VirtualRadio radio(true);
    radio.setLineLog(true);
    const bool realTime = radio.setRealTimePriority();
    setPortMappingForTests(
        [device = radio.devicePath()](int n) { return n == kRadioPort ? device : QString(); });

    std::printf(
        "Whole transfers at 19200 baud 8N1 (1920 bytes/s, echo included), median of %d "
        "runs each\n",
        runs);
    std::printf(
        "  measured    first byte of \"WENDLUX\" at the radio -> end byte across the "
        "line\n"
        "  ideal       every byte sent and answered / 1920 bytes/s: read %d bytes, write "
        "%d\n"
        "  program     last byte of an answer out of the radio -> next frame written by "
        "the program\n"
        "  turnaround  last byte of an answer out of the radio -> next frame read by the "
        "radio\n"
        "  radio late  the radio's own delay per answer beyond the line time\n"
        "  (delays in microseconds: median, 99th percentile, maximum over every "
        "exchange of the runs)\n",
        kReadLineBytes, kWriteLineBytes);
    std::printf("  the radio's thread runs at %s\n",
                realTime ? "a real-time priority (a radio is hardware of its own)"
                         : "normal priority (no right to a real-time one)");
    std::printf("%-11s %-5s %-6s %10s %10s %6s  %-18s  %-18s  %-18s\n", "driver", "dir", "load",
                "measured", "ideal", "ratio", "program us", "turnaround us", "radio late us");

    double worstRead = 0;
    double worstWrite = 0;
    int seed = 0;
    for (const bool loaded : {false, true}) {
        if (loaded && !withLoad) {
            continue;
        }
        std::optional<bench::MachineLoad> load;
        if (loaded) {
            const auto cores = static_cast<int>(std::thread::hardware_concurrency());
            load.emplace(std::max(1, cores), 600);
            std::printf("  loaded: %d busy-loop processes of the benchmark's own, one per core\n",
                        load->size());
        } else {
            std::printf("  idle: no load of the benchmark's own; load average now %s\n",
                        loadAverage().c_str());
        }
        for (const Driver driver : {Driver::Run, Driver::Window}) {
            for (const bool read : {true, false}) {
                Row row;
                for (int i = -1; i < runs; ++i) {  // run -1 warms up and is not counted
                    std::string why;
                    const std::optional<RunFigures> figures =
                        transferOnce(radio, driver, read, ++seed, why);
                    if (!figures) {
                        std::fprintf(stderr, "%s %s: a run failed: %s\n", driverName(driver),
                                     read ? "read" : "write", why.c_str());
                        resetPortMappingForTests();
                        return 1;
                    }
                    if (i < 0) {
                        continue;
                    }
                    row.lineMs.push_back(figures->lineMs);
                    row.turnaroundUs.insert(row.turnaroundUs.end(), figures->turnaroundUs.begin(),
                                            figures->turnaroundUs.end());
                    row.programUs.insert(row.programUs.end(), figures->programUs.begin(),
                                         figures->programUs.end());
                    row.radioLateUs.insert(row.radioLateUs.end(), figures->radioLateUs.begin(),
                                           figures->radioLateUs.end());
                    row.lineBytes = figures->lineBytes;
                }
                double& worst = read ? worstRead : worstWrite;
                printRow(driver, read, loaded ? "loaded" : "idle", row, worst);
            }
        }
    }
    std::printf("Worst ratio: read %.4f, write %.4f (target 1.05 or less)\n", worstRead,
                worstWrite);
    resetPortMappingForTests();
    return 0;
}

int benchProgram(const std::string& program) {
    constexpr int kStarts = 10;
    std::vector<double> firstPaint;
    std::vector<double> painted;
    for (int i = 0; i < kStarts; ++i) {
        const bench::ChildRun run = bench::runChild(program, {"--startup"});
        const std::vector<double> paint = bench::valuesOf(run, "paint");
        if (run.status != 0 || paint.size() != 2) {
            std::fprintf(stderr, "the start-up program failed (status %d)\n", run.status);
            return 1;
        }
        firstPaint.push_back((paint[0] - static_cast<double>(run.startedNs)) / 1e6);
        painted.push_back((paint[1] - static_cast<double>(run.startedNs)) / 1e6);
    }
    std::printf(
        "Start-up, process start -> first paint of the main window (%s): median %.1f ms "
        "(min %.1f, max %.1f; painted %.1f ms), %d starts\n",
        qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("default platform"))
            .toLocal8Bit()
            .constData(),
        bench::median(firstPaint), bench::quantile(firstPaint, 0), bench::quantile(firstPaint, 1),
        bench::median(painted), kStarts);

    const bench::ChildRun probe = bench::runChild(program, {"--probe", "10"});
    const std::vector<double> probeMs = bench::valuesOf(probe, "probe");
    const std::vector<double> found = bench::valuesOf(probe, "found");
    if (probe.status != 0 || probeMs.empty() || found.empty()) {
        std::fprintf(stderr, "the probe program failed (status %d)\n", probe.status);
        return 1;
    }
    std::string devices;
    for (const std::string& line : probe.lines) {
        if (line.rfind("devices", 0) == 0) {
            devices = line.substr(std::min<std::size_t>(line.size(), 8));
        }
    }
    std::printf(
        "Port dialog load, probing COM1-COM99 (open and close each): median %.2f ms "
        "(first of the process %.2f, max %.2f) of %zu, %d ports open: %s\n",
        bench::median(probeMs), probeMs.front(), bench::quantile(probeMs, 1), probeMs.size(),
        static_cast<int>(found.front()), devices.empty() ? "none" : devices.c_str());

    const bench::ChildRun memory = bench::runChild(program, {"--read"});
    const std::vector<double> hwm = bench::valuesOf(memory, "vmhwm");
    const std::vector<double> maxrss = bench::valuesOf(memory, "maxrss");
    if (memory.status != 0 || hwm.empty() || maxrss.empty()) {
        std::fprintf(stderr, "the memory program failed (status %d)\n", memory.status);
        return 1;
    }
    std::printf(
        "Peak resident memory after a read (main window + transfer window + virtual "
        "radio, one process): VmHWM %.1f MiB (ru_maxrss %.1f MiB)\n",
        hwm.front() / 1024, maxrss.front() / 1024);
    return 0;
}

// Qt warns on every start when the runtime directory is not set (a shell without a session).
void provideRuntimeDirectory() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        return;
    }
    const QString dir =
        QDir::tempPath() + QStringLiteral("/runtime-") + QString::number(::getuid());
    QDir().mkpath(dir);
    QFile::setPermissions(dir,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir));
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 11;
    bool withLoad = true;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--no-load") {
            withLoad = false;
        } else if (arg == "--only" && i + 1 < argc) {
            only = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: tavrel_bench [--runs N] [--no-load] [--only link|program]\n");
            return 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    provideRuntimeDirectory();
    bench::quietOffscreenWarnings();
    QApplication app(argc, argv);

    if (only.empty() || only == "link") {
        if (const int failed = benchLink(runs, withLoad)) {
            return failed;
        }
    }
    if (only.empty() || only == "program") {
        if (const int failed = benchProgram(TAVREL_BENCH_PROGRAM)) {
            return failed;
        }
    }
    return 0;
}
