#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace tavrel {

/**
 * The radio's 2048-byte memory as this program holds it. The index of a byte is the radio
 * address it lives at. Every access is bounds-checked: an index outside 0..2047 throws
 * std::out_of_range instead of touching memory that is not the image.
 */
class TuneImage {
public:
    static constexpr int kSize = 2048;

    /** Told of every byte set() writes, after it is written: the address and the value. */
    using WriteObserver = std::function<void(int address, std::uint8_t value)>;

    TuneImage() { bytes_.fill(0); }
    // A copy holds the bytes only; whoever watches this image has not asked to watch the copy.
    TuneImage(const TuneImage& other) : bytes_(other.bytes_) {}
    TuneImage& operator=(const TuneImage& other) {
        bytes_ = other.bytes_;
        return *this;
    }

    /** True when [address, address + count) lies wholly inside the image. */
    static constexpr bool contains(int address, int count = 1) {
        return address >= 0 && count >= 0 && address <= kSize - count;
    }

    std::uint8_t at(int address) const;
    void set(int address, std::uint8_t value);

    const std::array<std::uint8_t, kSize>& bytes() const { return bytes_; }

    bool operator==(const TuneImage& other) const { return bytes_ == other.bytes_; }

    /**
     * Sets the one observer of this image's writes (an empty function removes it) and returns
     * the one it replaces. Tests use it to see every byte a commit stores, a rewrite of a
     * byte with its own value included.
     */
    WriteObserver setWriteObserver(WriteObserver observer);

private:
    std::array<std::uint8_t, kSize> bytes_{};
    WriteObserver observer_;
};

/** The one process-wide image the window edits and the link transfers; zero at start. */
extern TuneImage RadioData;

}  // namespace tavrel
