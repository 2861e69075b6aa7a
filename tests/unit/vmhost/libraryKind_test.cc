#include "vmhost/libraryKind.h"

#include <gtest/gtest.h>

#include <string>

#include "config/strings.h"
#include "platform/platform.h"
#include "testing.h"
#include "vmhost/vmhostTesting.h"

namespace {

std::string littleEndianBytes(unsigned value, int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
    return bytes;
}

// A DOS header whose last field points at a PE signature and machine field.
std::string peImage(unsigned machine, unsigned offset = 0x80) {
    std::string image(offset, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    image.replace(0x3c, 4, littleEndianBytes(offset, 4));
    return image + std::string("PE\0\0", 4) + littleEndianBytes(machine, 2) + std::string(16, '\0');
}

std::string elfImage(char elfClass, char data, unsigned machine) {
    std::string image =
        "\x7f"
        "ELF";
    image += elfClass;
    image += data;
    image += std::string(12, '\0');
    image += data == 2
                 ? std::string{static_cast<char>(machine >> 8), static_cast<char>(machine & 0xff)}
                 : littleEndianBytes(machine, 2);
    return image + std::string(40, '\0');
}

TEST(libraryKindOf, headersOfBothFormats) {
    temporaryDirectory dir;
    const libraryKind peArm32{libraryKind::format::pe, 32, 0x01c4};
    const libraryKind peUnknown{libraryKind::format::pe, 0, 0x0200};
    const struct {
        const char* name;
        std::string bytes;
        libraryKind kind;
    } cases[] = {
        {"pe32", peImage(0x014c), pe32},
        {"pe64", peImage(0x8664), pe64},
        {"arm64", peImage(0xaa64), peArm64},
        {"arm32", peImage(0x01c4), peArm32},
        {"ia64", peImage(0x0200), peUnknown},
        {"far", peImage(0x8664, 0x3000), pe64},
        {"elf64", elfImage(2, 1, 62), elf64},
        {"elf32", elfImage(1, 1, 3), elf32},
        {"elfBig", elfImage(2, 2, 22), libraryKind{libraryKind::format::elf, 64, 22}},
        {"elfClass", elfImage(3, 1, 62), libraryKind{}},
        {"noSignature", peImage(0x8664).replace(0x80, 2, "NE"), libraryKind{}},
        {"offsetPastEnd", peImage(0x8664).substr(0, 0x82), libraryKind{}},
        {"shortDos", std::string("MZ") + std::string(20, '\0'), libraryKind{}},
        {"text", "JAVA_VERSION=\"17\"\n", libraryKind{}},
        {"empty", "", libraryKind{}},
    };
    for (const auto& c : cases) {
        std::string path = dir.write(c.name, c.bytes);
        EXPECT_TRUE(libraryKindOf(path.c_str()) == c.kind) << c.name;
    }
    EXPECT_TRUE(libraryKindOf((dir / "missing").c_str()) == libraryKind{});
}

// The linker's own output: this test program has the kind of the program.
TEST(libraryKindOf, thisProgramIsOfTheProgramsKind) {
    ownedText self(platform::programPath());
    libraryKind kind = libraryKindOf(self.get());
    EXPECT_TRUE(kind == programKind()) << kind.bits << " " << kind.machine;
    EXPECT_EQ(kind.bits, static_cast<int>(sizeof(void*) * 8));
}

#if !defined(_WIN32)
TEST(libraryKindOf, installedJdkLibrary) {
    const char* library = "/usr/lib/jvm/java-17-openjdk-amd64/lib/server/libjvm.so";
    if (!platform::isFile(library)) GTEST_SKIP() << "no JDK 17";
    EXPECT_TRUE(libraryKindOf(library) == programKind());
}
#endif

}  // namespace
