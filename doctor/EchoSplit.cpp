#include "EchoSplit.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tavrel::doctor {

FrameEcho splitEcho(const HandshakeStep& step, const QByteArray& received) {
    const QByteArray& frame = step.frame;
    const qsizetype sent = frame.size();
    const qsizetype due = step.awaited();
    const qsizetype came = received.size();
    // Whether the i-th byte due (from 1) differs from the j-th that came; an answer byte the
    // step does not examine takes every value.
    const auto differs = [&](qsizetype i, qsizetype j) {
        if (i <= sent) {
            return frame[i - 1] == received[j - 1] ? 0 : 1;
        }
        if (i == sent + 1 && step.expected >= 0) {
            return static_cast<std::uint8_t>(received[j - 1]) == step.expected ? 0 : 1;
        }
        return 0;
    };
    // cost[i][j]: the fewest bytes lost, changed or added that make the first i bytes due come
    // as the first j that came.
    std::vector<std::vector<int>> cost(due + 1, std::vector<int>(came + 1, 0));
    for (qsizetype i = 0; i <= due; ++i) {
        cost[i][0] = static_cast<int>(i);
    }
    for (qsizetype j = 0; j <= came; ++j) {
        cost[0][j] = static_cast<int>(j);
    }
    for (qsizetype i = 1; i <= due; ++i) {
        for (qsizetype j = 1; j <= came; ++j) {
            cost[i][j] = std::min(
                {cost[i - 1][j - 1] + differs(i, j), cost[i - 1][j] + 1, cost[i][j - 1] + 1});
        }
    }

    // Back from the end, a byte added or lost goes before a byte lined up, so that of equal
    // line-ups the one with the spare bytes latest is taken. The echo ends where the way back
    // first reaches the frame's last byte.
    FrameEcho echo;
    echo.step = step.step;
    echo.sent = frame;
    qsizetype split = -1;
    qsizetype i = due;
    qsizetype j = came;
    while (i > 0 || j > 0) {
        if (i == sent && split < 0) {
            split = j;
        }
        if (j > 0 && (i == 0 || cost[i][j] == cost[i][j - 1] + 1)) {
            echo.extra += i <= sent ? 1 : 0;
            --j;
        } else if (i > 0 && (j == 0 || cost[i][j] == cost[i - 1][j] + 1)) {
            echo.missing += i <= sent ? 1 : 0;
            --i;
        } else {
            if (i <= sent) {
                ++(differs(i, j) == 0 ? echo.matched : echo.altered);
            }
            --i;
            --j;
        }
    }
    if (split < 0) {
        split = 0;  // nothing came, or an empty frame
    }
    echo.echo = received.left(split);
    echo.answer = received.mid(split);
    return echo;
}

}  // namespace tavrel::doctor
