#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include "CommError.h"

namespace tavrel {

/**
 * The serial port as the link protocol, the transfer window and the port dialog use it: the
 * operations of the old comm control, under their old names. SerialCommControl is the real
 * port; tests substitute their own. Failing operations throw CommError.
 */
class CommControl : public QObject {
    Q_OBJECT
public:
    /** CommEvent value of a receive event: the buffer holds at least RThreshold bytes. */
    static constexpr int kEventReceive = 2;

    using QObject::QObject;
    ~CommControl() override = default;

    /** Port number of the next open, 1..99. Only while closed. */
    virtual void setCommPort(int number) = 0;
    virtual int CommPort() const = 0;
    /** Line settings such as "19200,N,8,1". Throws CommError(BadSetting) on a text it cannot use.
     */
    virtual void setSettings(const QString& settings) = 0;
    /** 1: Input yields raw bytes. The only mode this program uses. */
    virtual void setInputMode(int mode) = 0;
    /** OnComm is raised while the receive buffer holds at least this many bytes; 0 raises none. */
    virtual void setRThreshold(int count) = 0;
    virtual int RThreshold() const = 0;

    virtual bool PortOpen() const = 0;
    /** true opens the port (throws CommError when it cannot), false closes it. */
    virtual void setPortOpen(bool open) = 0;

    /** Sends one frame. Throws CommError when the port is closed or the write fails. */
    virtual void Output(const QByteArray& bytes) = 0;
    /** Every byte in the receive buffer; the buffer is empty afterwards. */
    virtual QByteArray Input() = 0;
    /**
     * The bytes in the receive buffer, left there for Input: what has come of an answer that
     * is not complete. A control that cannot tell yields nothing.
     */
    virtual QByteArray Peek() { return {}; }
    /** The kind of the event being delivered; kEventReceive for received bytes. */
    virtual int CommEvent() const = 0;
    /**
     * Empty when the last close let every queued byte leave; otherwise what was dropped when
     * the line did not move in time. A port that cannot tell says nothing.
     */
    virtual QString closeProblem() const { return {}; }
    /**
     * The programs other than this one that have the port's device open now; a port that
     * cannot tell names none.
     */
    virtual QList<ProcessRef> otherOpeners() const { return {}; }
    /**
     * Whether another program opened the port's device lately, named in otherOpeners or not;
     * a port that cannot tell says no.
     */
    virtual bool othersOpened() const { return false; }

signals:
    /** The receive event. */
    void OnComm();
    /**
     * The device went away while open (cable pulled); fault tells how. The port is closed
     * already; raised once.
     */
    void PortLost(const tavrel::PortFault& fault);
};

}  // namespace tavrel
