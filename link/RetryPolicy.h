#pragma once

#include <cstdint>

namespace tavrel {

/**
 * When a run restarts its handshake by itself and when it asks the technician. Silence and a
 * wrong answer to the handshake are counted: the first ten restart silently, the eleventh
 * opens the prompt. Once the radio has answered the second handshake step nothing is silent
 * any more; a Retry in the prompt gives the handshake its silent restarts again. Any other
 * failure (a wrong answer later on, the port failing) opens the prompt at once.
 */
class RetryPolicy {
public:
    enum class Next { SilentRestart, Prompt };

    static constexpr std::int16_t kSilentRestarts = 10;

    /** A counted failure: silence, or a wrong answer to the handshake. */
    Next counted() {
        ++count_;
        if (count_ <= kSilentRestarts) {
            return Next::SilentRestart;
        }
        count_ = 0;
        return Next::Prompt;
    }
    /** The radio answered the second handshake step. */
    void established() { count_ = kSilentRestarts; }
    /** A new run, or a Retry in the prompt. */
    void reset() { count_ = 0; }

    /** The old RetryCount: counted failures since the last reset. */
    std::int16_t count() const { return count_; }

private:
    std::int16_t count_ = 0;
};

}  // namespace tavrel
