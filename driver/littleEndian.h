// Fixed-width little-endian numbers in bytes: the one place where the ZIP
// records, the PE and ELF headers and the Windows resources are decoded and
// encoded. Pure code over memory the caller owns; the caller makes sure that
// the bytes are there (each function touches exactly 2 or 4 of them).
#pragma once

#include <cstdint>
#include <string>

inline std::uint16_t littleEndian16(const void* bytes) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline std::uint32_t littleEndian32(const void* bytes) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline void storeLittleEndian16(void* bytes, std::uint16_t value) {
    auto* p = static_cast<unsigned char*>(bytes);
    p[0] = static_cast<unsigned char>(value & 0xFF);
    p[1] = static_cast<unsigned char>(value >> 8);
}

inline void storeLittleEndian32(void* bytes, std::uint32_t value) {
    auto* p = static_cast<unsigned char*>(bytes);
    storeLittleEndian16(p, static_cast<std::uint16_t>(value & 0xFFFF));
    storeLittleEndian16(p + 2, static_cast<std::uint16_t>(value >> 16));
}

inline void appendLittleEndian16(std::string& out, std::uint16_t value) {
    out.append(2, '\0');
    storeLittleEndian16(&out[out.size() - 2], value);
}

inline void appendLittleEndian32(std::string& out, std::uint32_t value) {
    out.append(4, '\0');
    storeLittleEndian32(&out[out.size() - 4], value);
}
