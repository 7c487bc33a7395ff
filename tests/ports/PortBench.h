#pragma once

#include <memory>
#include <set>
#include <vector>

#include "CommControl.h"
#include "FormComPort.h"

namespace tavrel::test {

/**
 * A set of serial ports for the port dialog's probe: the test says which numbers open, and
 * every control made for the dialog records what it was asked to do.
 */
class PortBench {
public:
    enum class Step { Select, Open, OpenFailed, Close, CloseFailed, Other };
    struct Call {
        Step step;
        int number;
        bool operator==(const Call&) const = default;
    };

    /** Ports that open; all others fail as busy or absent. */
    std::set<int> openable;
    /** Ports whose next close fails and leaves them open. */
    std::set<int> closeFailsOnce;
    /** Ports that never close; only destroying the control lets go of them. */
    std::set<int> closeAlwaysFails;

    std::vector<Call> calls;
    int heldOpen = 0;       // ports that some control holds open right now
    int controlsAlive = 0;  // controls made and not yet destroyed
    int controlsMade = 0;

    FormComPort::PortFactory factory();

    /** The numbers the probe selected, in order. */
    std::vector<int> selected() const;
    /** Successful opens, in order. */
    std::vector<int> opened() const;
};

/** A comm control on a PortBench. Like the real one it closes its port when it goes. */
class BenchPort : public CommControl {
public:
    explicit BenchPort(PortBench& bench);
    ~BenchPort() override;

    void setCommPort(int number) override;
    int CommPort() const override { return port_; }
    void setSettings(const QString& settings) override;
    void setInputMode(int mode) override;
    void setRThreshold(int count) override;
    int RThreshold() const override { return threshold_; }
    bool PortOpen() const override { return open_; }
    void setPortOpen(bool open) override;
    void Output(const QByteArray& bytes) override;
    QByteArray Input() override;
    int CommEvent() const override { return 0; }

private:
    PortBench& bench_;
    int port_ = 1;
    int threshold_ = 0;
    bool open_ = false;
};

}  // namespace tavrel::test
