#pragma once

#include <array>
#include <cstdint>

namespace tavrel {

/**
 * The radio's 2048-byte memory as this program holds it. The index of a byte is the radio
 * address it lives at. Every access is bounds-checked: an index outside 0..2047 throws
 * std::out_of_range instead of touching memory that is not the image.
 */
class TuneImage {
public:
    static constexpr int kSize = 2048;

    TuneImage() { bytes_.fill(0); }

    /** True when [address, address + count) lies wholly inside the image. */
    static constexpr bool contains(int address, int count = 1) {
        return address >= 0 && count >= 0 && address <= kSize - count;
    }

    std::uint8_t at(int address) const;
    void set(int address, std::uint8_t value);

    const std::array<std::uint8_t, kSize>& bytes() const { return bytes_; }

    bool operator==(const TuneImage&) const = default;

private:
    std::array<std::uint8_t, kSize> bytes_{};
};

/** The one process-wide image the window edits and the link transfers; zero at start. */
extern TuneImage RadioData;

}  // namespace tavrel
