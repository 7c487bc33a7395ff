#pragma once

#include "BlockFile.h"
#include "UnitRecord.h"
#include "WindowReport.h"

// What a tuning session makes of its window: how the window's process ended and each transfer
// it reported, as the unit records keep them.
namespace tavrel::bench {

/** How the window's process ended, as the system told it. */
struct ProcessEnd {
    /** It returned from main or called exit; else a signal ended it. */
    bool exited = true;
    /** The exit status, or the number of the signal that ended it. */
    int status = 0;
    bool coreDumped = false;
};

/** How the window ended, as the records keep it (records::SessionEnd's how and code). */
struct WindowEnding {
    records::WindowEnd how = records::WindowEnd::Closed;
    int code = 0;
};

/**
 * The window's end from its process's: closed (status 0); stopped by the session when it asked
 * the window to close on sessionSignal and the window took it as a close request; killed by a
 * signal from elsewhere; crashed on any other status or a signal that dumps core or is no
 * request to end.
 */
WindowEnding windowEnding(const ProcessEnd& end, bool askedToClose, int sessionSignal);

/** How a transfer the window reported ended, as the records keep it. */
records::RecordOutcome windowEventOutcome(const session::WindowEvent& event);

/** The block a reported transfer carries (read, or written or meant to be); zeros for none. */
TuneBlock windowEventBlock(const session::WindowEvent& event);

}  // namespace tavrel::bench
