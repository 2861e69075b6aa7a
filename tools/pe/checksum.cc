#include "tools/peResources.h"

#include <fstream>
#include <vector>

#include "driver/littleEndian.h"
#include "tools/bundle.h"
#include "tools/pe/layout.h"

namespace {

// Adds the 16-bit words of bytes (which start at an even position of the
// file) to sum, folding the carries back in.
std::uint64_t addWords(std::uint64_t sum, const unsigned char* bytes, std::size_t count) {
    for (std::size_t i = 0; i + 1 < count; i += 2) {
        sum += littleEndian16(bytes + i);
    }
    if (count % 2) {
        sum += bytes[count - 1];
    }
    while (sum >> 16) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return sum;
}

std::uint32_t checksumOf(std::istream& in, std::uint64_t fieldOffset) {
    std::uint64_t sum = 0, position = 0;
    std::vector<char> chunk(1 << 16);  // even, so every chunk starts on a word
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        std::size_t got = static_cast<std::size_t>(in.gcount());
        for (std::size_t i = 0; i < got; ++i) {
            if (position + i >= fieldOffset && position + i < fieldOffset + 4) {
                chunk[i] = 0;
            }
        }
        sum = addWords(sum, reinterpret_cast<const unsigned char*>(chunk.data()), got);
        position += got;
    }
    return static_cast<std::uint32_t>(sum + position);
}

std::uint64_t checksumField(const std::string& headers) {
    pe::byteReader in(headers, "its header");
    return in.u32(0x3C) + 24ull + 64;
}

}  // namespace

std::uint32_t peChecksum(const std::string& bytes) {
    std::uint64_t field = checksumField(bytes);
    std::uint64_t sum = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t before = static_cast<std::size_t>(std::min<std::uint64_t>(field, bytes.size()));
    sum = addWords(sum, data, before);
    if (field + 4 < bytes.size()) {
        sum = addWords(sum, data + field + 4, bytes.size() - field - 4);
    }
    return static_cast<std::uint32_t>(sum + bytes.size());
}

void setChecksum(const std::filesystem::path& path) {
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    std::string headers(0x40, '\0');
    file.read(headers.data(), static_cast<std::streamsize>(headers.size()));
    if (!file) {
        throw bundleError("cannot read '" + path.string() + "'");
    }
    std::uint64_t field = checksumField(headers);
    file.seekg(0);
    std::uint32_t sum = checksumOf(file, field);
    file.clear();
    std::string bytes(4, '\0');
    storeLittleEndian32(&bytes[0], sum);
    file.seekp(static_cast<std::streamoff>(field));
    file.write(bytes.data(), 4);
    file.close();
    if (!file) {
        throw bundleError("cannot write '" + path.string() + "'");
    }
}
