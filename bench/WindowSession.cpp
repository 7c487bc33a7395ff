/*
 * Translates what a window process leaves behind into the terms of the records. windowEnding()
 * classifies how the process ended, while windowEventOutcome() and windowEventBlock() turn one
 * event into an outcome and a block. The functions keep no state and work only on their arguments.
 */
#include "WindowSession.h"

#include <algorithm>
#include <csignal>

#include "Recorder.h"

namespace tavrel::bench {

WindowEnding windowEnding(const ProcessEnd& end, bool askedToClose, int sessionSignal) {
    using records::WindowEnd;
    if (end.exited) {
        if (end.status == 0) {
            return {WindowEnd::Closed, 0};
        }
        // The window ends with 128 plus the number of a signal it took as a close request.
        if (end.status == 128 + SIGINT || end.status == 128 + SIGTERM) {
            // With SIGINT as 2, status 130 gives Stopped with sessionSignal if the window was
            // asked to close, else Killed with 2.
            return askedToClose ? WindowEnding{WindowEnd::Stopped, sessionSignal}
                                : WindowEnding{WindowEnd::Killed, end.status - 128};
        }
        return {WindowEnd::Crashed, end.status};
    }
    const bool ending = end.status == SIGKILL || end.status == SIGTERM || end.status == SIGINT ||
                        end.status == SIGHUP;
    // A core dump counts as a crash even for a signal in the list above. SIGSEGV (11) gives
    // Crashed with 139; SIGKILL (9) without a dump gives Killed with 9.
    if (end.coreDumped || !ending) {
        return {WindowEnd::Crashed, 128 + end.status};
    }
    return {WindowEnd::Killed, end.status};
}

records::RecordOutcome windowEventOutcome(const session::WindowEvent& event) {
    using session::WindowEvent;
    const QString phase =
        event.kind == WindowEvent::Kind::Write ? QStringLiteral("write") : QStringLiteral("read");
    switch (event.ending) {
        case WindowEvent::Ending::Done:
            // Leads to the default-constructed outcome at the end of the function.
            break;
        case WindowEvent::Ending::Failed:
            return {
                records::RecordOutcome::Kind::Failed, causeWord(event.cause), event.message, {}, 0};
        case WindowEvent::Ending::Cancelled:
            return records::RecordOutcome::cancelled(event.frames,
                                                     QStringLiteral("cancelled in the window"));
        case WindowEvent::Ending::Interrupted:
            return records::RecordOutcome::interrupted(phase, event.frames,
                                                       QStringLiteral("the window was ended"));
    }
    return {};
}

TuneBlock windowEventBlock(const session::WindowEvent& event) {
    TuneBlock block{};
    // The smaller size bounds the copy: a short event leaves the rest of the block
    // value-initialised, a long one is cut off.
    std::copy_n(event.block.constData(), std::min<qsizetype>(event.block.size(), block.size()),
                reinterpret_cast<char*>(block.data()));
    return block;
}

}  // namespace tavrel::bench
