#include "vmhost/libraryKind.h"

#include <cstring>

#include "driver/littleEndian.h"
#include "platform/platform.h"

namespace {

// PE machine fields and ELF machines of the processors whose bitness is known.
int peBits(std::uint16_t machine) {
    switch (machine) {
    case 0x014c:
        return 32;  // i386
    case 0x01c4:
        return 32;  // ARMv7 Thumb-2
    case 0x8664:
        return 64;  // AMD64
    case 0xaa64:
        return 64;  // ARM64
    default:
        return 0;
    }
}

}  // namespace

libraryKind libraryKindOf(const char* path) {
    libraryKind kind;
    platform::readFile file(path);
    if (!file.valid()) return kind;
    unsigned char head[64] = {};
    std::size_t got = file.readAt(0, reinterpret_cast<char*>(head), sizeof head);
    if (got >= 0x40 && head[0] == 'M' && head[1] == 'Z') {
        // The DOS header's last field is the offset of the PE signature,
        // which the machine field follows.
        std::uint32_t offset = littleEndian32(head + 0x3c);
        unsigned char pe[6] = {};
        if (file.readAt(offset, reinterpret_cast<char*>(pe), sizeof pe) != sizeof pe ||
            std::memcmp(pe, "PE\0\0", 4) != 0) {
            return kind;
        }
        kind.fileFormat = libraryKind::format::pe;
        kind.machine = littleEndian16(pe + 4);
        kind.bits = peBits(kind.machine);
    } else if (got >= 20 && std::memcmp(head,
                                        "\x7f"
                                        "ELF",
                                        4) == 0) {
        // EI_CLASS: 1 for 32 bits, 2 for 64; EI_DATA: 1 little-endian, 2 big.
        if ((head[4] != 1 && head[4] != 2) || (head[5] != 1 && head[5] != 2)) return kind;
        kind.fileFormat = libraryKind::format::elf;
        kind.bits = head[4] == 1 ? 32 : 64;
        kind.machine = head[5] == 1 ? littleEndian16(head + 18)
                                    : static_cast<std::uint16_t>((head[18] << 8) | head[19]);
    }
    return kind;
}

libraryKind programKind() {
    // This processor's number in the machine field of each file format.
    struct machineNumbers {
        std::uint16_t pe, elf;
    };
#if defined(__x86_64__)
    const machineNumbers numbers{0x8664, 62};
#elif defined(__i386__)
    const machineNumbers numbers{0x014c, 3};
#elif defined(__aarch64__)
    const machineNumbers numbers{0xaa64, 183};
#else
    const machineNumbers numbers{0, 0};
#endif
    libraryKind kind;
#if defined(_WIN32)
    kind.fileFormat = libraryKind::format::pe;
    kind.machine = numbers.pe;
#else
    kind.fileFormat = libraryKind::format::elf;
    kind.machine = numbers.elf;
#endif
    kind.bits = static_cast<int>(sizeof(void*) * 8);
    return kind;
}
