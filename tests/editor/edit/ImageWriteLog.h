#pragma once

#include <cstdint>
#include <vector>

// Every byte written into RadioData, in order, while a log is open: the only way to tell a
// commit that rewrites a byte with its own value from one that leaves it alone. It watches the
// image through its write observer.
namespace tavrel::test {

struct ImageWrite {
    int address;
    std::uint8_t value;
    bool operator==(const ImageWrite&) const = default;
};

/** Records the writes into RadioData from construction to destruction; one at a time. */
class ImageWriteLog {
public:
    ImageWriteLog();
    ~ImageWriteLog();
    ImageWriteLog(const ImageWriteLog&) = delete;
    ImageWriteLog& operator=(const ImageWriteLog&) = delete;

    const std::vector<ImageWrite>& writes() const;
    void clear();

private:
    std::vector<ImageWrite> writes_;
};

}  // namespace tavrel::test
