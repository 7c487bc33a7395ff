#pragma once

#include <QByteArray>
#include <QSerialPort>
#include <QString>
#include <functional>

#include "CommControl.h"
#include "CommError.h"
#include "PortMapping.h"
#include "PortWatch.h"
#include "SerialSystem.h"

namespace tavrel {

/** A parsed settings text such as "19200,N,8,1". */
struct LineSettings {
    qint32 baudRate = 9600;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;

    bool operator==(const LineSettings&) const = default;
};

/**
 * Reads "baud,parity,data bits,stop bits": a positive baud rate, parity N, E, O, M or S (either
 * case), 5 to 8 data bits, 1, 1.5 or 2 stop bits. Throws CommError(BadSetting) on anything else.
 */
LineSettings parseLineSettings(const QString& text);

/** Closing waits this long beyond the time the queued bytes need on the line. */
inline constexpr int kCloseMarginMs = 500;

/** How long a close may wait for queuedBytes to leave at the line rate of settings. */
int closeDeadlineMs(int queuedBytes, const LineSettings& settings);

/**
 * Waits, calling pause between looks, until queuedBytes() is 0 (true) or elapsedMs() reaches
 * deadlineMs (false).
 */
bool waitForOutput(const std::function<int()>& queuedBytes, int deadlineMs,
                   const std::function<qint64()>& elapsedMs, const std::function<void()>& pause);

/**
 * The comm control on a real serial port (QSerialPort): what the transfer window and the port
 * dialog hold as MSComm1. The receive event OnComm is raised from the event loop, never from
 * inside Qt's own read notification, so it also reaches a handler that is waiting in a message
 * box opened by an earlier receive event.
 */
class SerialCommControl : public CommControl {
    Q_OBJECT
public:
    /** Bytes the receive buffer holds; a threshold above it is never reached. */
    static constexpr int kReceiveBufferSize = 4096;

    /**
     * What an open is for. A transfer's open empties the line of old bytes, asks the driver
     * for low latency and sets the line; a probe's open (the port dialog) only tells whether
     * the port would open, and changes nothing of it.
     */
    enum class OpenPurpose { Transfer, Probe };

    explicit SerialCommControl(QObject* parent = nullptr);
    explicit SerialCommControl(OpenPurpose purpose, QObject* parent = nullptr);
    /**
     * Port numbers lead to devices through naming, whose stable names the lock check looks
     * under too; a close waits for the line through system.
     */
    SerialCommControl(OpenPurpose purpose, PortNaming naming,
                      SerialSystem& system = SerialSystem::standard(), QObject* parent = nullptr);
    ~SerialCommControl() override;

    /** Throws CommError(BadSetting) while the port is open; a number without a device fails
     * only at open. */
    void setCommPort(int number) override;
    int CommPort() const override { return commPort_; }
    /**
     * Opens this device instead of the port number's; empty goes back to the number. For a
     * front end given a device path. Throws CommError(BadSetting) while the port is open.
     */
    void setDevicePath(const QString& path);
    /** Applied at the next open, and at once when the port is open already. */
    void setSettings(const QString& settings) override;
    QString Settings() const { return settingsText_; }
    /** 0 (text) or 1 (binary); Input yields raw bytes in both. Others throw BadSetting. */
    void setInputMode(int mode) override;
    int InputMode() const { return inputMode_; }
    /** Negative counts throw BadSetting. */
    void setRThreshold(int count) override;
    int RThreshold() const override { return threshold_; }

    bool PortOpen() const override;
    /**
     * Opening an open port and closing a closed one do nothing. A failed open throws CommError
     * with kind NotFound, Busy, Permission, BadSetting or Io, the device and the system's
     * reason. Closing never throws.
     */
    void setPortOpen(bool open) override;

    void Output(const QByteArray& bytes) override;
    QByteArray Input() override;
    QByteArray Peek() override;
    int CommEvent() const override { return commEvent_; }
    /** Bytes in the receive buffer now. */
    int InBufferCount() const;

    /** The open port's file descriptor, for reading the line's state back; -1 when closed. */
    int descriptor() const {
        return port_.isOpen() && !lost_ ? static_cast<int>(port_.handle()) : -1;
    }

    /** The device of the open port, or the one the last open tried. */
    const QString& deviceName() const { return device_; }

    /**
     * Empty when the last close let every byte leave; otherwise what was left behind, when
     * the line did not move within its deadline. Cleared by the next open.
     */
    QString closeProblem() const override { return closeProblem_; }
    /**
     * Scans the system's processes, and adds those the port watch saw with the device open
     * lately: asked when a transfer failed, not on every answer.
     */
    QList<ProcessRef> otherOpeners() const override;
    bool othersOpened() const override;

private:
    void open();
    void openForProbe();
    void close();
    void requestLowLatency();
    void restoreSerialFlags();
    PortLoss lossNow() const;
    PortFault lostNow(PortLoss loss) const;
    void applySettings();
    void discardLeftovers();
    void onReadyRead();
    void onErrorOccurred(QSerialPort::SerialPortError error);
    void finishLoss(quint64 generation);
    void scheduleCheck();
    bool thresholdReached() const;
    void checkThreshold();

    QSerialPort port_;
    PortWatch watch_;  // who else opens the device while a transfer holds it
    OpenPurpose purpose_ = OpenPurpose::Transfer;
    PortNaming naming_;
    SerialSystem* system_;
    int probeFd_ = -1;  // the descriptor a probe holds open; -1 when none
    int commPort_ = 1;
    QString devicePath_;  // when set, opened instead of the number's device
    QString settingsText_ = QStringLiteral("9600,N,8,1");
    LineSettings settings_;
    int inputMode_ = 0;
    int threshold_ = 0;
    int commEvent_ = 0;
    QString device_;

    // A receive check is queued; never more than one.
    bool checkPending_ = false;
    // Bytes arrived, or the threshold changed, since the last raise: only then is a check due.
    bool changedSinceRaise_ = false;

    // Errors reported by the port are taken as a lost device only while it is steadily open.
    bool opening_ = false;
    bool closing_ = false;
    bool lost_ = false;
    PortFault lostFault_;
    QString closeProblem_;
    // The driver's serial flags as the open found them, put back at close.
    bool serialFlagsSaved_ = false;
    int savedSerialFlags_ = 0;
    // Counts opens, so a loss noticed before a close does not act on a later open.
    quint64 generation_ = 0;
};

}  // namespace tavrel
