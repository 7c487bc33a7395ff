#pragma once

namespace tavrel {

class StopSignals;

/**
 * SIGINT and SIGTERM end the window program as closing it would, but first say on standard
 * error what the radio holds if a transfer was running, and let go of the serial port: every
 * open dialog is closed as its close box would (a transfer window unloads, which closes its
 * port and removes the lock file, and reports its transfer as interrupted), then the program
 * ends with 128 plus the signal's number, the status a shell expects of a program ended by that
 * signal.
 */
void endWindowOnStop(StopSignals& stop);

}  // namespace tavrel
