#pragma once

#include <QString>
#include <functional>

#include "DoctorReport.h"
#include "SerialCommControl.h"
#include "TransferRun.h"

namespace tavrel::doctor {

/**
 * The cable doctor's examination: it tells the PC, the adapter, the cable and the radio
 * apart, one step after the other, and stops at the first step that fails. It never sends a
 * block request or a write frame: the radio is taken through the protocol's handshake once
 * and sent the end byte, nothing more. tavrel-cli doctor words its report.
 */

/** How long the doctor listens and waits; tests shorten them. */
struct DoctorSettings {
    int quietMs = 500;     // listening on the quiet line
    int echoWaitMs = 300;  // for one byte's echo; above FTDI's longest latency timer
    int answerWaitMs = TransferRun::kWatchdogInterval;  // for each handshake answer
    /** Where sysfs describes the ttys. */
    QString ttyClass = QStringLiteral("/sys/class/tty");
};

/** Median round trip above which the adapter holds received bytes back (µs). */
inline constexpr qint64 kHeldBackUs = 5000;

/** Called after each step with the report so far. */
using DoctorStepDone = std::function<void(DoctorStep step, const DoctorReport& report)>;

/**
 * Runs the steps on port, which is set to its device or number but closed; device names it
 * for sysfs. The port is closed again when it returns.
 */
DoctorReport examineLine(SerialCommControl& port, const QString& device,
                         const DoctorSettings& settings, const DoctorStepDone& stepDone = {});

}  // namespace tavrel::doctor
