#include "tools/peResources.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "testing.h"
#include "tools/bundle.h"
#include "tools/pe/layout.h"
#include "tools/pe/resourceTree.h"
#include "toolsTesting.h"

namespace {

std::uint32_t read32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;) {
        value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
    }
    return value;
}

void write32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes.at(at + i) = static_cast<char>(value >> (8 * i));
    }
}

// The Windows launchers of the Windows presets, when they have been built.
std::vector<std::string> peLaunchers() {
    std::vector<std::string> found;
    for (const char* path : {ZEMBRA_PE_LAUNCHER_32, ZEMBRA_PE_LAUNCHER_64}) {
        std::ifstream in(std::filesystem::path(path), std::ios::binary);
        if (in) {
            found.emplace_back(std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>());
        }
    }
    return found;
}

// The tests that brand the built launchers; skipped where none is built.
class applyFaceToLaunchers : public ::testing::Test {
protected:
    void SetUp() override {
        launchers = peLaunchers();
        if (launchers.empty()) GTEST_SKIP() << "no Windows launcher built";
    }
    std::vector<std::string> launchers;
};

std::size_t checksumField(const std::string& program) { return read32(program, 0x3C) + 24 + 64; }

// A small .ico file: one 32-bit bitmap image of 1x1 pixel and one PNG
// image (only its signature matters here).
std::string smallIcon() {
    std::string bitmap(40 + 4 + 4, '\0');
    bitmap[0] = 40;
    bitmap[4] = 1;    // width
    bitmap[8] = 2;    // height: image and mask
    bitmap[12] = 1;   // planes
    bitmap[14] = 32;  // bits
    std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "rest of a png";
    std::string ico("\0\0\1\0\2\0", 6);
    auto entry = [&](unsigned char size, const std::string& image, std::uint32_t offset) {
        std::string e(16, '\0');
        e[0] = static_cast<char>(size);
        e[1] = static_cast<char>(size);
        write32(e, 8, static_cast<std::uint32_t>(image.size()));
        write32(e, 12, offset);
        return e;
    };
    std::uint32_t first = 6 + 32;
    ico +=
        entry(1, bitmap, first) + entry(0, png, first + static_cast<std::uint32_t>(bitmap.size()));
    return ico + bitmap + png;
}

// An .ico file of count images: each its own 8-byte PNG signature, or, with
// shared, all of them one 8 KiB bitmap.
std::string manyImages(std::size_t count, bool shared) {
    std::string ico("\0\0\1\0", 4);
    ico += static_cast<char>(count & 0xFF);
    ico += static_cast<char>(count >> 8);
    const std::size_t imagesAt = ico.size() + 16 * count;
    std::string bitmap(8192, '\0');
    bitmap[0] = 40;
    const std::string png("\x89PNG\r\n\x1a\n", 8);
    for (std::size_t i = 0; i < count; ++i) {
        std::string e(16, '\0');
        e[0] = e[1] = 16;
        write32(e, 8, static_cast<std::uint32_t>(shared ? bitmap.size() : png.size()));
        write32(e, 12, static_cast<std::uint32_t>(imagesAt + (shared ? 0 : png.size() * i)));
        ico += e;
    }
    if (shared) {
        return ico + bitmap;
    }
    for (std::size_t i = 0; i < count; ++i) {
        ico += png;
    }
    return ico;
}

// The resource tree of a program, read back through its section table.
std::vector<pe::resourceType> treeOf(const std::string& program) {
    for (const pe::section& s : pe::readLayout(program).sections) {
        if (program.compare(s.header, 8, std::string(".rsrc\0\0\0", 8)) == 0) {
            return pe::readTree(program.substr(s.rawOffset, std::min(s.virtualSize, s.rawSize)),
                                s.address);
        }
    }
    ADD_FAILURE() << "no resource section";
    return {};
}

}  // namespace

TEST(parseVersion, takesFourNumbersOfAtMost65535) {
    EXPECT_EQ(parseVersion("1.2.3.4"), (std::array<std::uint16_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(parseVersion("65535.0.00010.65535"),
              (std::array<std::uint16_t, 4>{65535, 0, 10, 65535}));
    for (const char* bad :
         {"", "1.2.3", "1.2.3.4.5", "1.2.3.65536", "1.2.3.x", "1..2.3", "1.2.3.4.", " 1.2.3.4",
          "1.2.3.-4", "1.2.3.4 ", "99999999999999999999.1.1.1", "1.2.3.0000001"}) {
        EXPECT_EQ(refusal([&] { parseVersion(bad); }),
                  "the version '" + std::string(bad) +
                      "' is not four numbers of at most 65535, like 1.2.3.4")
            << bad;
    }
}

TEST(readIconFile, refusesWhatIsNotAnIconFile) {
    temporaryDirectory dir;
    std::string good = smallIcon();
    std::string outside = good;
    write32(outside, 6 + 16 + 12, 100000);  // the PNG image's offset
    std::string tooLong = good;
    write32(tooLong, 6 + 8, 0xFFFFFFF0u);  // the bitmap's size
    std::string neither = good;
    neither[6 + 32] = 41;  // the bitmap header's size
    std::string noImages("\0\0\1\0\0\0", 6);
    std::string cutDirectory = good.substr(0, 20);
    std::string overlapping = good;
    write32(overlapping, 6 + 16 + 12, 6 + 32 + 8);  // the PNG image starts in the bitmap
    write32(overlapping, 6 + 16 + 8, 40);
    overlapping.replace(6 + 32 + 8, 4, std::string("\x28\0\0\0", 4));
    struct {
        std::string bytes, why;
    } cases[] = {
        {std::string("\x89PNG\r\n\x1a\nnot an icon", 19), "it does not begin with an icon header"},
        {std::string("\0\0\2\0\1\0", 6) + std::string(40, '\0'),
         "it does not begin with an icon header"},  // a cursor
        {"", "it does not begin with an icon header"},
        {noImages, "it holds no image"},
        {cutDirectory, "its directory is cut short"},
        {outside, "image 2 lies outside the file"},
        {tooLong, "image 1 lies outside the file"},
        {neither, "image 1 is neither a PNG image nor a bitmap"},
        {overlapping, "image 2 overlaps image 1"},
        // 65,535 entries of one 8 KiB image: 512 MiB to copy from 1 MiB.
        {manyImages(65535, true), "its images take more than 256 MiB in all"},
    };
    for (const auto& c : cases) {
        std::string path = dir.write("bad.ico", c.bytes);
        EXPECT_EQ(refusal([&] { readIconFile(path); }),
                  "the icon file '" + path + "' is not an .ico file: " + c.why);
    }
    EXPECT_EQ(refusal([&] { readIconFile(dir / "missing.ico"); }),
              "cannot open the icon file '" + (dir / "missing.ico") + "'");
    EXPECT_EQ(readIconFile(dir.write("good.ico", good)), good);
}

TEST(applyFace, refusesWhatIsNotAWindowsLauncher) {
    programFace face;
    face.version = std::array<std::uint16_t, 4>{1, 2, 3, 4};
    struct {
        std::string bytes, why;
    } cases[] = {
        {"", "it does not begin with an MZ header"},
        {"\x7f"
         "ELF" +
             std::string(200, '\0'),
         "it does not begin with an MZ header"},
        {"MZ" + std::string(62, '\0'), "it has no PE header"},
        {"MZ" + std::string(58, '\0') + std::string("\xff\xff\xff\x7f", 4),
         "its header is cut short"},
    };
    for (const auto& c : cases) {
        std::string program = c.bytes;
        std::string why = refusal([&] { applyFace(program, face); });
        EXPECT_NE(why.find(c.why.substr(0, 20)), std::string::npos) << why;
        EXPECT_EQ(why.rfind("is not a program zembundle can brand: ", 0), 0u) << why;
    }
}

TEST_F(applyFaceToLaunchers, keepsTheLauncherWorkingAndItsChecksumRight) {
    programFace face;
    face.icon = smallIcon();
    face.version = std::array<std::uint16_t, 4>{7, 8, 9, 10};
    face.productName = "Caf\xc3\xa9";
    for (const std::string& original : launchers) {
        // The linker's own checksum is the reference for the computation.
        EXPECT_EQ(peChecksum(original), read32(original, checksumField(original)));
        std::string program = original;
        applyFace(program, face);
        EXPECT_EQ(peChecksum(program), read32(program, checksumField(program)));
        EXPECT_GE(program.size(), original.size());
        // Branding a branded launcher again works the same way.
        std::string again = program;
        applyFace(again, face);
        EXPECT_EQ(peChecksum(again), read32(again, checksumField(again)));

        programFace notUtf8;
        notUtf8.company = "\xff";
        std::string copy = original;
        EXPECT_EQ(refusal([&] { applyFace(copy, notUtf8); }), "the text of --company is not UTF-8");
    }
}

TEST_F(applyFaceToLaunchers, replaceResourceSetsOneResourceAndKeepsTheRest) {
    constexpr std::uint16_t typeManifest = 24;
    const std::string manifest = "<assembly>a replaced manifest</assembly>";
    const std::string added(70000, 'x');  // larger than the section: it grows
    for (const std::string& original : launchers) {
        std::string program = original;
        replaceResource(program, typeManifest, 1, manifest);
        replaceResource(program, typeManifest, 7, added);
        EXPECT_EQ(peChecksum(program), read32(program, checksumField(program)));
        std::vector<pe::resourceType> before = treeOf(original), after = treeOf(program);
        pe::resourceItem* replaced = pe::findItem(after, typeManifest, {false, 1, {}});
        pe::resourceItem* old = pe::findItem(before, typeManifest, {false, 1, {}});
        ASSERT_TRUE(replaced && old);
        ASSERT_EQ(replaced->languages.size(), old->languages.size());
        EXPECT_EQ(replaced->languages[0].bytes, manifest);
        EXPECT_EQ(replaced->languages[0].language, old->languages[0].language);
        pe::resourceItem* fresh = pe::findItem(after, typeManifest, {false, 7, {}});
        ASSERT_TRUE(fresh);
        ASSERT_EQ(fresh->languages.size(), 1u);
        EXPECT_EQ(fresh->languages[0].language, 0u);
        EXPECT_EQ(fresh->languages[0].bytes, added);
        // The icon group and the version resource are what they were.
        for (auto [type, name] :
             {std::pair<std::uint16_t, pe::resourceName>{pe::typeGroupIcon, {true, 0, u"MAINICON"}},
              {pe::typeVersion, {false, 1, {}}}}) {
            ASSERT_TRUE(pe::findItem(after, type, name));
            EXPECT_EQ(pe::findItem(after, type, name)->languages[0].bytes,
                      pe::findItem(before, type, name)->languages[0].bytes);
        }
    }
}

// The icon numbers of the new images skip those the launcher holds for
// other icons, and run out instead of wrapping round to numbers in use.
TEST_F(applyFaceToLaunchers, iconNumbersSkipOtherIconsAndRunOut) {
    for (const std::string& original : launchers) {
        std::string program = original;
        for (std::uint16_t held : {5, 7}) {
            replaceResource(program, pe::typeIcon, held, "another icon's image");
        }
        programFace tooMany;
        tooMany.icon = manyImages(65534, false);
        std::string copy = program;
        EXPECT_EQ(refusal([&] { applyFace(copy, tooMany); }),
                  "holds 2 icon images outside MAINICON and has no numbers for 65534 more "
                  "(65535 in all)");

        programFace fits;
        fits.icon = manyImages(65533, false);
        applyFace(program, fits);
        std::vector<pe::resourceType> tree = treeOf(program);
        const pe::resourceType& icons = pe::typeOf(tree, pe::typeIcon);
        std::vector<std::uint16_t> ids;
        for (const pe::resourceItem& item : icons.items) {
            ids.push_back(item.name.id);
        }
        std::sort(ids.begin(), ids.end());
        ASSERT_EQ(ids.size(), 65535u);
        EXPECT_EQ(ids.front(), 1);  // every number from 1 to 65535 once
        EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end(),
                                     [](std::uint16_t a, std::uint16_t b) { return b != a + 1; }),
                  ids.end());
        EXPECT_EQ(pe::findItem(tree, pe::typeIcon, {false, 5, {}})->languages[0].bytes,
                  "another icon's image");
    }
}

TEST_F(applyFaceToLaunchers, refusesASignedLauncher) {
    for (std::string program : launchers) {
        bool pe32 = read32(program, read32(program, 0x3C) + 24) % 0x10000 == 0x10B;
        std::size_t security = read32(program, 0x3C) + 24 + (pe32 ? 96 : 112) + 8 * 4;
        write32(program, security, static_cast<std::uint32_t>(program.size()));
        write32(program, security + 4, 8);
        EXPECT_EQ(refusal([&] { checkProgram(program); }),
                  "is not a program zembundle can brand: it is signed already (brand and sign the "
                  "unsigned launcher)");
    }
}

// Every offset read from the launcher is checked: cut or damaged headers
// and resource trees end as a refusal, never as a read past the bytes
// (AddressSanitizer watches the native build).
TEST_F(applyFaceToLaunchers, survivesDamagedLaunchers) {
#ifdef _WIN32
    GTEST_SKIP() << "the native builds run the sweep, under AddressSanitizer too";
#endif
    programFace face;
    face.icon = smallIcon();
    face.version = std::array<std::uint16_t, 4>{1, 0, 0, 0};
    for (const std::string& original : launchers) {
        // Find the resource section: its header names ".rsrc".
        std::size_t header = original.find(std::string(".rsrc\0\0\0", 8));
        ASSERT_NE(header, std::string::npos);
        std::size_t start = read32(original, header + 20), size = read32(original, header + 16);
        std::vector<std::string> damaged;
        for (std::size_t cut : {std::size_t{0x40}, std::size_t{0x100}, std::size_t{0x200},
                                start + 16, start + 200, start + size / 2}) {
            damaged.push_back(original.substr(0, cut));
        }
        std::size_t refused = 0;
        auto tryOne = [&](std::string program) {
            try {
                applyFace(program, face);
            } catch (const bundleError&) {
                ++refused;
            }
        };
        // Every 16-bit field of the headers and the section table, and of
        // the resource tree's directories and data entries, set to 0xFFFF.
        std::size_t pe = read32(original, 0x3C), tableEnd = header + 0x200;
        for (std::size_t at = 0x3C; at < tableEnd; at = at == 0x3E ? pe : at + 2) {
            std::string copy = original;
            copy[at] = copy[at + 1] = '\xff';
            tryOne(copy);
        }
        for (std::size_t at = start; at < start + 0x180; at += 2) {
            std::string copy = original;
            copy[at] = copy[at + 1] = '\xff';
            tryOne(copy);
        }
        for (std::string& program : damaged) {
            try {
                applyFace(program, face);
            } catch (const bundleError&) {
                ++refused;
            }
        }
        EXPECT_GT(refused, 6u);
    }
}
