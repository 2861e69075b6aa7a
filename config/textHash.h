// The one hash of texts: FNV-1a over 64 bits. It names a set of texts
// stably from run to run (the class cache names its files by it) and
// spreads paths over a table's buckets; it is no defence against anyone
// who chooses the texts.
#pragma once

#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

class textHash {
public:
    // Folds count bytes into the value, each with the bits of setBits set
    // first (0x20 makes an ASCII upper-case letter hash as its lower case).
    void addBytes(const char* bytes, std::size_t count, unsigned char setBits = 0) {
        for (std::size_t i = 0; i < count; ++i)
            value_ = (value_ ^ (static_cast<unsigned char>(bytes[i]) | setBits)) * 0x100000001b3ULL;
    }
    // The NUL ends each text, so that "ab","c" and "a","bc" differ.
    void add(const char* text) { addBytes(text, std::strlen(text) + 1); }
    void add(std::int64_t number) {
        char text[32];
        std::snprintf(text, sizeof text, "%" PRId64, number);
        add(text);
    }
    std::uint64_t value() const { return value_; }
    // The value as 16 lower-case hexadecimal digits.
    std::string hex() const {
        char text[17];
        std::snprintf(text, sizeof text, "%016" PRIx64, value_);
        return text;
    }

private:
    std::uint64_t value_ = 0xcbf29ce484222325ULL;
};
