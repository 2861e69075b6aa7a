#include "vmhost/jarEntry.h"

#include <zlib.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "driver/endRecord.h"
#include "driver/littleEndian.h"
#include "platform/platform.h"

namespace {

constexpr std::uint32_t centralSignature = 0x02014B50;  // "PK\1\2"
constexpr std::uint32_t localSignature = 0x04034B50;    // "PK\3\4"
constexpr std::size_t centralHeaderLength = 46;
constexpr std::size_t localHeaderLength = 30;
constexpr std::uint64_t largestDirectory = 64u << 20;

// count bytes at offset, whole, or false.
bool readExactly(const platform::readFile& file, std::uint64_t offset, std::size_t count,
                 std::vector<unsigned char>& out) {
    out.resize(count);
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    std::size_t done = 0;
    while (done < count) {
        std::size_t got = file.readAt(static_cast<std::int64_t>(offset + done),
                                      reinterpret_cast<char*>(out.data()) + done, count - done);
        if (got == 0) return false;
        done += got;
    }
    return true;
}

bool sameName(const unsigned char* stored, std::size_t length, const char* name, bool ignoreCase) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    std::size_t i = 0;
    for (; i < length && name[i] != 0; ++i) {
        unsigned char a = stored[i], b = static_cast<unsigned char>(name[i]);
        if (ignoreCase ? lower(a) != lower(b) : a != b) return false;
    }
    return i == length && name[i] == 0;
}

// Raw deflate data inflated to exactly size bytes.
bool inflateTo(const std::vector<unsigned char>& data, std::string& out, std::size_t size) {
    out.assign(size, '\0');
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    int status = inflate(&stream, Z_FINISH);
    uLong produced = stream.total_out;
    inflateEnd(&stream);
    return status == Z_STREAM_END && produced == size;
}

}  // namespace

jarEntryResult readJarEntry(const char* path, const char* name, std::size_t limit,
                            std::string& bytes, bool ignoreCase) {
    platform::readFile file(path);
    std::int64_t fileSize = file.valid() ? file.size() : -1;
    if (fileSize < static_cast<std::int64_t>(endRecordLength)) return jarEntryResult::noArchive;
    const auto size = static_cast<std::uint64_t>(fileSize);
    std::size_t tailLength =
        static_cast<std::size_t>(size < endRecordReach ? size : endRecordReach);
    std::vector<unsigned char> tail;
    if (!readExactly(file, size - tailLength, tailLength, tail)) return jarEntryResult::noArchive;
    std::ptrdiff_t found = findEndRecord(tail.data(), tail.size(), tail.size());
    if (found < 0) return jarEntryResult::noArchive;
    const unsigned char* end = tail.data() + found;
    const std::uint64_t recordOffset = size - tailLength + static_cast<std::uint64_t>(found);
    const std::uint32_t entries = littleEndian16(end + 10);
    const std::uint64_t directorySize = littleEndian32(end + 12);
    const std::uint64_t directoryOffset = littleEndian32(end + 16);
    if (entries == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) {
        return jarEntryResult::tooLarge;
    }
    // The archive starts where its directory's own offsets say it does,
    // counted back from the record: the bytes in front of it are not its.
    if (directorySize > recordOffset || directoryOffset > recordOffset - directorySize) {
        return jarEntryResult::noArchive;
    }
    if (directorySize > largestDirectory) return jarEntryResult::tooLarge;
    const std::uint64_t base = recordOffset - directorySize - directoryOffset;
    std::vector<unsigned char> directory;
    if (!readExactly(file, base + directoryOffset, static_cast<std::size_t>(directorySize),
                     directory)) {
        return jarEntryResult::noArchive;
    }
    std::size_t at = 0;
    for (std::uint32_t i = 0; i < entries; ++i) {
        if (directory.size() - at < centralHeaderLength ||
            littleEndian32(&directory[at]) != centralSignature) {
            return jarEntryResult::damaged;
        }
        const unsigned char* header = &directory[at];
        std::size_t nameLength = littleEndian16(header + 28);
        std::size_t next = at + centralHeaderLength + nameLength + littleEndian16(header + 30) +
                           littleEndian16(header + 32);
        if (next > directory.size()) return jarEntryResult::damaged;
        if (!sameName(header + centralHeaderLength, nameLength, name, ignoreCase)) {
            at = next;
            continue;
        }
        const std::uint32_t method = littleEndian16(header + 10);
        const std::uint32_t checksum = littleEndian32(header + 16);
        const std::uint64_t stored = littleEndian32(header + 20);
        const std::uint64_t original = littleEndian32(header + 24);
        const std::uint64_t local = littleEndian32(header + 42);
        if (method != 0 && method != 8) return jarEntryResult::otherMethod;
        if (stored > limit || original > limit) return jarEntryResult::tooLarge;
        if (method == 0 && stored != original) return jarEntryResult::damaged;
        std::vector<unsigned char> localHeader;
        if (!readExactly(file, base + local, localHeaderLength, localHeader) ||
            littleEndian32(localHeader.data()) != localSignature) {
            return jarEntryResult::damaged;
        }
        std::uint64_t dataOffset = base + local + localHeaderLength +
                                   littleEndian16(&localHeader[26]) +
                                   littleEndian16(&localHeader[28]);
        std::vector<unsigned char> data;
        if (!readExactly(file, dataOffset, static_cast<std::size_t>(stored), data)) {
            return jarEntryResult::damaged;
        }
        if (method == 0) {
            bytes.assign(data.begin(), data.end());
        } else if (!inflateTo(data, bytes, static_cast<std::size_t>(original))) {
            return jarEntryResult::damaged;
        }
        uLong crc =
            crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
        return crc == checksum ? jarEntryResult::found : jarEntryResult::badChecksum;
    }
    return jarEntryResult::missing;
}

const char* describeJarEntryResult(jarEntryResult result) {
    switch (result) {
    case jarEntryResult::found:
        return "found";
    case jarEntryResult::noArchive:
        return "not a readable ZIP archive";
    case jarEntryResult::missing:
        return "no such entry";
    case jarEntryResult::damaged:
        return "the entry is damaged";
    case jarEntryResult::badChecksum:
        return "the entry does not match its checksum";
    case jarEntryResult::otherMethod:
        return "the entry is compressed otherwise than stored or deflated";
    case jarEntryResult::tooLarge:
        return "the entry is too large";
    }
    return "";
}
