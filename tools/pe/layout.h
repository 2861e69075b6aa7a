// The layout of a 32-bit or 64-bit PE program held in bytes: its headers,
// its section table and the data directories, read with every offset
// checked, and the rebuild of its resource section in place.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/pe/resourceTree.h"

namespace pe {

// The most bytes a resource section may take; larger input is refused
// before it is copied.
constexpr std::uint64_t largestResourceSection = 0x10000000;

// Reads of little-endian numbers that raise when they would pass the end;
// what names the bytes in the refusal.
class byteReader {
public:
    byteReader(const std::string& bytes, const char* what) : bytes_(bytes), what_(what) {}
    std::uint16_t u16(std::uint64_t at) const;
    std::uint32_t u32(std::uint64_t at) const;
    // Raises unless count bytes from at lie inside the bytes.
    void need(std::uint64_t at, std::uint64_t count) const;

private:
    const std::string& bytes_;
    const char* what_;
};

// Raises bundleError: "is not a program zembundle can brand: " and why.
[[noreturn]] void notOurs(const std::string& why);

std::uint64_t alignUp(std::uint64_t value, std::uint64_t alignment);

// Appends zero bytes to out until its size is a multiple of alignment.
void padTo(std::string& out, std::size_t alignment);

struct section {
    std::size_t header;  // offset of its header in the file
    std::uint32_t virtualSize, address, rawSize, rawOffset, characteristics;
};

struct peLayout {
    std::size_t optional = 0, directories = 0, symbolPointer = 0;
    std::uint32_t directoryCount = 0, sectionAlignment = 0, fileAlignment = 0;
    std::vector<section> sections;
};

// The headers of program. Raises (notOurs) unless it is an x86 or x64 PE
// program with the data directories up to the base relocations and
// power-of-two alignments.
peLayout readLayout(const std::string& program);

// Raises (notOurs) when program carries a signature.
void checkUnsigned(const std::string& program, const peLayout& layout);

// Parses program's resource section, hands its tree to edit, and writes
// the edited tree back: the section grows in place when it must (it never
// shrinks), the discardable sections after it move, and the headers, the
// image size, the data directories and the checksum follow. Raises
// bundleError (notOurs for a program whose layout forbids it) and leaves
// program as it was then.
void rewriteResources(std::string& program,
                      const std::function<void(std::vector<resourceType>&)>& edit);

}  // namespace pe
