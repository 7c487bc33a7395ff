/*
 * Checks at compile time that no echo test byte passes speaksToTheRadio, and condenses recorded
 * echoes into a verdict or byte strings.
 */
#include "DoctorReport.h"

#include <algorithm>

namespace tavrel::doctor {

namespace {

constexpr bool patternIsNoise() {
    for (const std::uint8_t byte : kEchoPattern) {
        if (speaksToTheRadio(byte)) {
            return false;
        }
    }
    return true;
}
static_assert(patternIsNoise(), "an echo test byte must mean nothing to the radio");

}  // namespace

bool RadioCheck::echoGood() const {
    // Also true while echoes is empty, before any frame is recorded.
    return std::all_of(echoes.begin(), echoes.end(),
                       [](const FrameEcho& echo) { return echo.good(); });
}

QByteArray EchoCheck::sent() const {
    QByteArray all;
    for (const EchoByte& byte : bytes) {
        all.append(static_cast<char>(byte.sent));
    }
    return all;
}

QByteArray EchoCheck::received() const {
    QByteArray all;
    for (const EchoByte& byte : bytes) {
        // Adds none, one or several bytes, so positions need not match those in sent().
        all.append(byte.received);
    }
    return all;
}

}  // namespace tavrel::doctor
