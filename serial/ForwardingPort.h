#pragma once

#include <QByteArray>
#include <QString>

#include "CommControl.h"

namespace tavrel {

/**
 * A comm control that passes every operation and event through to another one. Ports that
 * watch a run (the transfer run's own, the benchmark's timed port) derive from it and step in
 * where they need to.
 */
class ForwardingPort : public CommControl {
public:
    /** inner must outlive this port. */
    explicit ForwardingPort(CommControl& inner, QObject* parent = nullptr)
        : CommControl(parent), inner_(inner) {
        connect(&inner, &CommControl::OnComm, this, [this] {
            if (passesEvents()) {
                emit OnComm();
            }
        });
        connect(&inner, &CommControl::PortLost, this, [this](const PortFault& fault) {
            if (passesEvents()) {
                emit PortLost(fault);
            }
        });
    }

    void setCommPort(int number) override { inner_.setCommPort(number); }
    int CommPort() const override { return inner_.CommPort(); }
    void setSettings(const QString& settings) override { inner_.setSettings(settings); }
    void setInputMode(int mode) override { inner_.setInputMode(mode); }
    void setRThreshold(int count) override { inner_.setRThreshold(count); }
    int RThreshold() const override { return inner_.RThreshold(); }
    bool PortOpen() const override { return inner_.PortOpen(); }
    void setPortOpen(bool open) override { inner_.setPortOpen(open); }
    void Output(const QByteArray& bytes) override { inner_.Output(bytes); }
    QByteArray Input() override { return inner_.Input(); }
    QByteArray Peek() override { return inner_.Peek(); }
    int CommEvent() const override { return inner_.CommEvent(); }
    QString closeProblem() const override { return inner_.closeProblem(); }
    QList<ProcessRef> otherOpeners() const override { return inner_.otherOpeners(); }
    bool othersOpened() const override { return inner_.othersOpened(); }

protected:
    CommControl& inner() { return inner_; }
    /** The inner port's events are passed on while this holds. */
    virtual bool passesEvents() const { return true; }

private:
    CommControl& inner_;
};

}  // namespace tavrel
