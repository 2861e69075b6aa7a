#include "tools/pe/layout.h"

#include <algorithm>

#include "driver/littleEndian.h"
#include "tools/bundle.h"
#include "tools/peResources.h"

namespace pe {

std::uint16_t byteReader::u16(std::uint64_t at) const {
    need(at, 2);
    return littleEndian16(bytes_.data() + at);
}

std::uint32_t byteReader::u32(std::uint64_t at) const {
    need(at, 4);
    return littleEndian32(bytes_.data() + at);
}

void byteReader::need(std::uint64_t at, std::uint64_t count) const {
    if (at > bytes_.size() || count > bytes_.size() - at) {
        throw bundleError(std::string("is not a program zembundle can brand: ") + what_ +
                          " is cut short");
    }
}

void notOurs(const std::string& why) {
    throw bundleError("is not a program zembundle can brand: " + why);
}

std::uint64_t alignUp(std::uint64_t value, std::uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

void padTo(std::string& out, std::size_t alignment) {
    out.append((alignment - out.size() % alignment) % alignment, '\0');
}

namespace {

constexpr std::uint32_t discardable = 0x02000000;
constexpr unsigned resourceDirectory = 2, securityDirectory = 4, relocationDirectory = 5;

std::uint32_t directoryRva(const std::string& program, const peLayout& layout, unsigned index) {
    return byteReader(program, "its header").u32(layout.directories + 8 * index);
}

std::uint32_t directorySize(const std::string& program, const peLayout& layout, unsigned index) {
    return byteReader(program, "its header").u32(layout.directories + 8 * index + 4);
}

// The file offset of an address inside a section's bytes in the file.
std::uint64_t fileOffsetOf(const peLayout& layout, std::uint32_t rva, const char* what) {
    for (const section& s : layout.sections) {
        if (rva >= s.address &&
            rva - s.address < std::min(s.rawSize, std::max(s.virtualSize, 1u))) {
            return static_cast<std::uint64_t>(s.rawOffset) + (rva - s.address);
        }
    }
    notOurs(std::string(what) + " lies outside its sections");
}

// Refuses a program whose base relocations patch the resource section or
// what follows it, or whose debug directory names data there.
void checkRelocations(const std::string& program, const peLayout& layout, std::uint32_t resources,
                      std::uint32_t resourcesInFile) {
    byteReader in(program, "its relocations");
    std::uint32_t rva = directoryRva(program, layout, relocationDirectory);
    std::uint32_t size = directorySize(program, layout, relocationDirectory);
    if (rva != 0 && size != 0) {
        std::uint64_t at = fileOffsetOf(layout, rva, "its relocation table"), end = at + size;
        in.need(at, size);
        while (at + 8 <= end) {
            std::uint32_t page = in.u32(at), blockSize = in.u32(at + 4);
            if (blockSize < 8 || blockSize > end - at) {
                notOurs("its relocation table is damaged");
            }
            if (page >= resources) {
                notOurs("its relocations patch its resource section or what follows it");
            }
            at += blockSize;
        }
    }
    constexpr unsigned debugDirectory = 6;
    if (layout.directoryCount > debugDirectory &&
        directorySize(program, layout, debugDirectory) != 0) {
        std::uint64_t at = fileOffsetOf(layout, directoryRva(program, layout, debugDirectory),
                                        "its debug directory");
        std::uint32_t count = directorySize(program, layout, debugDirectory) / 28;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (in.u32(at + 28ull * i + 20) >= resources ||
                in.u32(at + 28ull * i + 24) >= resourcesInFile) {
                notOurs("its debug directory names data after its resource section");
            }
        }
    }
}

}  // namespace

peLayout readLayout(const std::string& program) {
    byteReader in(program, "its header");
    if (program.compare(0, 2, "MZ") != 0) {
        notOurs("it does not begin with an MZ header");
    }
    std::uint32_t pe = in.u32(0x3C);
    if (in.u32(pe) != 0x00004550) {
        notOurs("it has no PE header");
    }
    std::uint16_t machine = in.u16(pe + 4), sectionCount = in.u16(pe + 6),
                  optionalSize = in.u16(pe + 20);
    peLayout layout;
    layout.optional = pe + 24;
    std::uint16_t magic = in.u16(layout.optional);
    bool pe32 = machine == 0x014C && magic == 0x10B, pe64 = machine == 0x8664 && magic == 0x20B;
    if (!pe32 && !pe64) {
        notOurs("it is neither a 32-bit x86 nor a 64-bit x64 program");
    }
    layout.sectionAlignment = in.u32(layout.optional + 32);
    layout.fileAlignment = in.u32(layout.optional + 36);
    std::size_t countAt = layout.optional + (pe32 ? 92 : 108);
    layout.directories = countAt + 4;
    layout.directoryCount = in.u32(countAt);
    if (layout.directoryCount < relocationDirectory + 1 ||
        layout.directories + 8ull * layout.directoryCount > layout.optional + optionalSize) {
        notOurs("its optional header lacks the data directories");
    }
    if (layout.fileAlignment == 0 || (layout.fileAlignment & (layout.fileAlignment - 1)) != 0 ||
        layout.sectionAlignment < layout.fileAlignment ||
        (layout.sectionAlignment & (layout.sectionAlignment - 1)) != 0) {
        notOurs("its section alignment is not a power of two");
    }
    std::size_t table = layout.optional + optionalSize;
    in.need(table, 40ull * sectionCount);
    for (std::size_t i = 0; i < sectionCount; ++i) {
        std::size_t at = table + 40 * i;
        layout.sections.push_back({at, in.u32(at + 8), in.u32(at + 12), in.u32(at + 16),
                                   in.u32(at + 20), in.u32(at + 36)});
    }
    layout.symbolPointer = pe + 12;
    return layout;
}

void checkUnsigned(const std::string& program, const peLayout& layout) {
    if (directorySize(program, layout, securityDirectory) != 0) {
        notOurs("it is signed already (brand and sign the unsigned launcher)");
    }
}

void rewriteResources(std::string& program,
                      const std::function<void(std::vector<resourceType>&)>& edit) {
    peLayout layout = readLayout(program);
    checkUnsigned(program, layout);
    std::uint32_t rva = directoryRva(program, layout, resourceDirectory);
    auto found = std::find_if(layout.sections.begin(), layout.sections.end(),
                              [&](const section& s) { return s.address == rva && rva != 0; });
    if (found == layout.sections.end() ||
        program.compare(found->header, 8, std::string(".rsrc\0\0\0", 8)) != 0) {
        notOurs("it has no resource section");
    }
    const section rsrc = *found;
    const std::size_t index = static_cast<std::size_t>(found - layout.sections.begin());
    const std::uint64_t rawEnd = static_cast<std::uint64_t>(rsrc.rawOffset) + rsrc.rawSize;
    if (rawEnd > program.size() || rsrc.rawOffset % layout.fileAlignment != 0 ||
        rsrc.rawSize % layout.fileAlignment != 0) {
        notOurs("its resource section lies outside the file");
    }
    for (const section& s : layout.sections) {
        if (static_cast<std::uint64_t>(s.rawOffset) + s.rawSize > program.size() &&
            s.rawSize != 0) {
            notOurs("a section lies outside the file");
        }
    }
    // Only sections the loader may discard can move; everything before
    // the resource section stays where it is.
    for (std::size_t i = 0; i < layout.sections.size(); ++i) {
        const section& s = layout.sections[i];
        bool after = i > index;
        if (i == index) {
            continue;
        }
        bool placed =
            after ? s.address > rsrc.address && (s.rawSize == 0 || s.rawOffset >= rawEnd)
                  : s.address < rsrc.address &&
                        static_cast<std::uint64_t>(s.rawOffset) + s.rawSize <= rsrc.rawOffset;
        if (!placed || (after && (s.characteristics & discardable) == 0)) {
            notOurs("sections that the loader keeps follow its resource section");
        }
    }
    for (unsigned d = 0; d < layout.directoryCount; ++d) {
        std::uint32_t at = directoryRva(program, layout, d);
        if (d != resourceDirectory && d != relocationDirectory && d != securityDirectory &&
            at >= rsrc.address) {
            notOurs("data the loader reads follows its resource section");
        }
    }
    const std::uint32_t relocations = directoryRva(program, layout, relocationDirectory);
    if (relocations != 0 && relocations < rsrc.address) {
        notOurs("its base relocations lie before its resource section");
    }

    checkRelocations(program, layout, rsrc.address, rsrc.rawOffset);

    std::string oldSection =
        program.substr(rsrc.rawOffset, std::min(rsrc.virtualSize, rsrc.rawSize));
    std::vector<resourceType> types = readTree(oldSection, rsrc.address);
    edit(types);
    std::string tree = writeTree(std::move(types), rsrc.address);

    // The section never shrinks, so that nothing after it moves back and
    // the sections stay side by side in memory.
    const std::uint64_t treeSize = tree.size();
    const std::uint64_t virtualSize = std::max<std::uint64_t>(treeSize, rsrc.virtualSize);
    const std::uint64_t rawSize =
        std::max<std::uint64_t>(alignUp(treeSize, layout.fileAlignment), rsrc.rawSize);
    const std::uint64_t moveAddress = alignUp(virtualSize, layout.sectionAlignment) -
                                      alignUp(rsrc.virtualSize, layout.sectionAlignment);
    const std::uint64_t moveFile = rawSize - rsrc.rawSize;
    if (rawSize > largestResourceSection || program.size() + moveFile > 0x7FFFFFFF) {
        throw bundleError("cannot take resources this large");
    }
    tree.resize(static_cast<std::size_t>(rawSize), '\0');
    std::string rebuilt;
    rebuilt.reserve(program.size() + static_cast<std::size_t>(moveFile));
    rebuilt.append(program, 0, rsrc.rawOffset)
        .append(tree)
        .append(program, static_cast<std::size_t>(rawEnd));

    storeLittleEndian32(&rebuilt[rsrc.header + 8], static_cast<std::uint32_t>(virtualSize));
    storeLittleEndian32(&rebuilt[rsrc.header + 16], static_cast<std::uint32_t>(rawSize));
    std::uint64_t imageEnd = 0;
    for (std::size_t i = 0; i < layout.sections.size(); ++i) {
        section s = layout.sections[i];
        if (i > index) {
            s.address += static_cast<std::uint32_t>(moveAddress);
            storeLittleEndian32(&rebuilt[s.header + 12], s.address);
            if (s.rawSize != 0) {
                s.rawOffset += static_cast<std::uint32_t>(moveFile);
                storeLittleEndian32(&rebuilt[s.header + 20], s.rawOffset);
            }
        }
        std::uint32_t span = i == index ? static_cast<std::uint32_t>(virtualSize)
                                        : std::max(s.virtualSize, s.rawSize);
        imageEnd = std::max<std::uint64_t>(
            imageEnd,
            alignUp(static_cast<std::uint64_t>(s.address) + span, layout.sectionAlignment));
    }
    storeLittleEndian32(&rebuilt[layout.optional + 56],
                        static_cast<std::uint32_t>(imageEnd));  // SizeOfImage
    byteReader header(program, "its header");
    storeLittleEndian32(&rebuilt[layout.optional + 8],
                        header.u32(layout.optional + 8) + static_cast<std::uint32_t>(moveFile));
    storeLittleEndian32(&rebuilt[layout.directories + 8 * resourceDirectory + 4],
                        static_cast<std::uint32_t>(treeSize));
    if (relocations != 0) {
        storeLittleEndian32(&rebuilt[layout.directories + 8 * relocationDirectory],
                            relocations + static_cast<std::uint32_t>(moveAddress));
    }
    std::uint32_t symbols = header.u32(layout.symbolPointer);
    if (symbols >= rawEnd) {
        storeLittleEndian32(&rebuilt[layout.symbolPointer],
                            symbols + static_cast<std::uint32_t>(moveFile));
    } else if (symbols >= rsrc.rawOffset) {
        notOurs("its symbol table lies inside its resource section");
    }
    storeLittleEndian32(&rebuilt[layout.optional + 64], peChecksum(rebuilt));
    program.swap(rebuilt);
}

}  // namespace pe
