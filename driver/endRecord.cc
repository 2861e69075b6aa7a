#include "driver/endRecord.h"

#include "driver/littleEndian.h"

std::ptrdiff_t findEndRecord(const unsigned char* tail, std::size_t length, std::size_t limit) {
    if (length < endRecordLength) return -1;
    std::size_t at = length - endRecordLength + 1;
    if (limit < at) at = limit;
    while (at-- > 0) {
        const unsigned char* p = tail + at;
        if (p[0] != 'P' || p[1] != 'K' || p[2] != 5 || p[3] != 6) continue;
        const std::size_t commentLength = littleEndian16(p + 20);
        if (at + endRecordLength + commentLength == length) return static_cast<std::ptrdiff_t>(at);
    }
    return -1;
}
