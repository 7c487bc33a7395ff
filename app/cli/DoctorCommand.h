#pragma once

#include <QJsonObject>
#include <QString>

#include "CliRequest.h"
#include "Console.h"
#include "DoctorReport.h"
#include "ExitCode.h"

// "tavrel-cli doctor": the cable doctor's words. The examination below (doctor/) measures; this
// says what each step found, what is at fault and what to do, as text or as JSON.
namespace tavrel::cli {

using doctor::DoctorFinding;
using doctor::DoctorReport;
using doctor::DoctorStep;

/** What a step found, as printed once it is done: a heading line, then indented lines. */
QString doctorStepText(DoctorStep step, const DoctorReport& report);

/** The last line: what is at fault and what to do, in the words of read's and write's failures. */
QString doctorVerdict(const DoctorReport& report, const QString& portName);

/** 0 when the radio answered, 4 when the port or the cable is at fault, 5 when the radio is. */
ExitCode doctorExitCode(const DoctorReport& report);

/** Every measurement, for programs; a step not reached is null. */
QJsonObject doctorJson(const DoctorReport& report, const QString& portName);

/** Runs the doctor on request.port; settings.watchdogInterval bounds each handshake answer. */
ExitCode runDoctor(const CliRequest& request, Console& console, const RunSettings& settings);

}  // namespace tavrel::cli
