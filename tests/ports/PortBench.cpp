/*
 * Plays the serial control for the port dialog's tests: each BenchPort takes its orders from a
 * shared PortBench and writes what it was asked to do into that bench's call log. The sets in the
 * bench decide which opens and closes fail, and its counters show which ports and controls are
 * still held. Tests read the log directly or through selected() and opened().
 */
#include "PortBench.h"

#include "CommError.h"

namespace tavrel::test {

FormComPort::PortFactory PortBench::factory() {
    // The lambda keeps a pointer to the bench, so the bench must outlive the factory and every
    // control made by it.
    return [this]() -> std::unique_ptr<CommControl> { return std::make_unique<BenchPort>(*this); };
}

std::vector<int> PortBench::selected() const {
    std::vector<int> numbers;
    for (const Call& call : calls) {
        if (call.step == Step::Select) {
            numbers.push_back(call.number);
        }
    }
    return numbers;
}

std::vector<int> PortBench::opened() const {
    std::vector<int> numbers;
    for (const Call& call : calls) {
        if (call.step == Step::Open) {
            numbers.push_back(call.number);
        }
    }
    return numbers;
}

BenchPort::BenchPort(PortBench& bench) : bench_(bench) {
    ++bench_.controlsAlive;
    ++bench_.controlsMade;
}

// Destruction lets go of the port even where setPortOpen(false) keeps failing, and logs that as a
// Close.
BenchPort::~BenchPort() {
    if (open_) {
        bench_.calls.push_back({PortBench::Step::Close, port_});
        --bench_.heldOpen;
    }
    --bench_.controlsAlive;
}

void BenchPort::setCommPort(int number) {
    // Refused before anything is logged or changed, so selected() holds only numbers that were
    // really taken.
    if (open_) {
        throw CommError(CommError::Kind::BadSetting, {}, QStringLiteral("port is open"));
    }
    bench_.calls.push_back({PortBench::Step::Select, number});
    port_ = number;
}

void BenchPort::setSettings(const QString&) {
    bench_.calls.push_back({PortBench::Step::Other, port_});
}

void BenchPort::setInputMode(int) { bench_.calls.push_back({PortBench::Step::Other, port_}); }

void BenchPort::setRThreshold(int count) {
    bench_.calls.push_back({PortBench::Step::Other, port_});
    threshold_ = count;
}

void BenchPort::setPortOpen(bool open) {
    if (open) {
        if (open_) {
            throw CommError(CommError::Kind::BadSetting, {}, QStringLiteral("already open"));
        }
        if (bench_.openable.count(port_) == 0) {
            bench_.calls.push_back({PortBench::Step::OpenFailed, port_});
            throw CommError(CommError::Kind::Busy, QStringLiteral("fake%1").arg(port_),
                            QStringLiteral("busy"));
        }
        bench_.calls.push_back({PortBench::Step::Open, port_});
        open_ = true;
        ++bench_.heldOpen;
        return;
    }
    if (!open_) {
        return;
    }
    // erase() returns how many entries it removed, so a closeFailsOnce port fails a single time.
    // On failure the port stays open and heldOpen is unchanged.
    if (bench_.closeFailsOnce.erase(port_) != 0 || bench_.closeAlwaysFails.count(port_) != 0) {
        bench_.calls.push_back({PortBench::Step::CloseFailed, port_});
        throw CommError(CommError::Kind::Io, {}, QStringLiteral("close failed"));
    }
    bench_.calls.push_back({PortBench::Step::Close, port_});
    open_ = false;
    --bench_.heldOpen;
}

void BenchPort::Output(const QByteArray&) {
    bench_.calls.push_back({PortBench::Step::Other, port_});
}

QByteArray BenchPort::Input() {
    bench_.calls.push_back({PortBench::Step::Other, port_});
    return {};
}

}  // namespace tavrel::test
