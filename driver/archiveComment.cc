#include "driver/archiveComment.h"

#include <cstdint>

#include "config/configFile.h"
#include "driver/catalogue.h"

namespace {
constexpr std::int32_t recordLength = 22;
constexpr std::int32_t largestWindow = 65536;
constexpr std::uint32_t recordSignature = 0x06054B50;

std::uint32_t little32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::int32_t little16(const unsigned char* p) {
    return static_cast<std::int32_t>(p[0] | p[1] << 8);
}
}  // namespace

char* findArchiveComment(const char* path) {
    const std::int32_t size = fileSize(path);
    if (size < recordLength) raiseFailure(msg::zipTooSmall);
    const std::int32_t window = size < largestWindow ? size : largestWindow;

    // Windows walk backward from the end and overlap by one record length,
    // so that every possible record position lies in some window; within a
    // window the position nearest the end is tried first.
    std::int32_t end = size;
    for (;;) {
        const std::int32_t start = end - window > 0 ? end - window : 0;
        ownedText block(readBlock(path, start, window));
        const auto* bytes = reinterpret_cast<const unsigned char*>(block.get());
        for (std::int32_t i = window - recordLength; i >= 0; --i) {
            if (little32(bytes + i) != recordSignature) continue;
            const std::int32_t commentLength = little16(bytes + i + 20);
            if (static_cast<std::int64_t>(start) + i + recordLength + commentLength == size) {
                return readBlock(path, size - commentLength, commentLength);
            }
        }
        if (start == 0) return nullptr;
        end -= window - recordLength;
    }
}
