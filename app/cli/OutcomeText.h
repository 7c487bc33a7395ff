#pragma once

#include <QString>

#include "ExitCode.h"
#include "TransferDriver.h"

// A transfer's typed result as tavrel-cli tells it and ends with it.
namespace tavrel::cli {

/** The exit status of a transfer: Ok, Port for the port or the cable, Radio for the radio. */
ExitCode transferStatus(const bench::TransferResult& transfer);

/** What went wrong, ready for the technician; portName names the port. Empty when done. */
QString transferText(const bench::TransferResult& transfer, const QString& portName);

}  // namespace tavrel::cli
