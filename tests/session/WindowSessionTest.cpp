// What a session makes of its window: how its process ended, and each transfer it reported.
#include <gtest/gtest.h>

#include <csignal>

#include "WindowSession.h"

namespace tavrel::bench {
namespace {

using records::RecordOutcome;
using records::WindowEnd;
using session::WindowEvent;

// Checks how a session reads its window: windowEnding turns the raw end of the process into a
// WindowEnd with a code, and windowEventOutcome and windowEventBlock turn a reported transfer into
// what the records keep. The first test is a table in which the code is a signal number for a
// stopped or killed window, but an exit status for a crashed one: SIGSEGV (11) becomes 128 + 11 =
// 139. The second changes one event step by step, so the order of its lines matters.
TEST(WindowSession, TellsHowTheWindowEndedFromItsProcess) {
    const struct {
        ProcessEnd end;
        bool askedToClose;
        WindowEnd how;
        int code;
    } cases[] = {
        {{true, 0, false}, false, WindowEnd::Closed, 0},
        // Took a signal as a close request: the session's own, or one from elsewhere.
        {{true, 128 + SIGINT, false}, true, WindowEnd::Stopped, SIGINT},
        {{true, 128 + SIGTERM, false}, false, WindowEnd::Killed, SIGTERM},
        {{true, 3, false}, false, WindowEnd::Crashed, 3},
        {{false, SIGKILL, false}, false, WindowEnd::Killed, SIGKILL},
        {{false, SIGHUP, false}, true, WindowEnd::Killed, SIGHUP},
        {{false, SIGSEGV, true}, false, WindowEnd::Crashed, 128 + SIGSEGV},
        {{false, SIGABRT, false}, false, WindowEnd::Crashed, 128 + SIGABRT},
        {{false, SIGTERM, true}, false, WindowEnd::Crashed, 128 + SIGTERM},
    };
    for (const auto& c : cases) {
        // Names the failing case by its first two values, as all share the same assertions.
        SCOPED_TRACE(testing::Message() << c.end.exited << " " << c.end.status);
        const WindowEnding ending = windowEnding(c.end, c.askedToClose, SIGINT);
        EXPECT_EQ(ending.how, c.how);
        EXPECT_EQ(ending.code, c.code);
    }
}

TEST(WindowSession, KeepsEachReportedTransferAsItEnded) {
    WindowEvent event;
    event.kind = WindowEvent::Kind::Write;
    event.frames = 9;
    event.block = QByteArray(WindowEvent::kBlockBytes, '\x5a');

    // The ending has not been set yet, so this is the outcome of an event with its default ending.
    EXPECT_EQ(windowEventOutcome(event), RecordOutcome{});
    event.ending = WindowEvent::Ending::Failed;
    event.cause = LinkFailure::Cause::EchoOnly;
    event.message = QStringLiteral("no answer from the radio");
    // The cause becomes the short text, while the message is kept whole beside it.
    EXPECT_EQ(windowEventOutcome(event),
              (RecordOutcome{RecordOutcome::Kind::Failed, QStringLiteral("no answer"),
                             QStringLiteral("no answer from the radio"), {}, 0}));
    // Cause and message are still set from the failure above, so the ending alone must decide.
    event.ending = WindowEvent::Ending::Cancelled;
    EXPECT_TRUE(windowEventOutcome(event).isCancelled());
    EXPECT_EQ(windowEventOutcome(event).frames, 9);
    // The phase comes from the kind of transfer, here still a write.
    event.ending = WindowEvent::Ending::Interrupted;
    EXPECT_EQ(windowEventOutcome(event).phase(), QStringLiteral("write"));

    const TuneBlock block = windowEventBlock(event);
    EXPECT_EQ(block.front(), 0x5a);
    EXPECT_EQ(block.back(), 0x5a);
    event.block.clear();  // a failed read carries none
    // An event without a block gives a zeroed TuneBlock.
    EXPECT_EQ(windowEventBlock(event), TuneBlock{});
}

}  // namespace
}  // namespace tavrel::bench
