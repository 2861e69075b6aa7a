#include "tools/pe/icon.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "driver/littleEndian.h"
#include "tools/bundle.h"
#include "tools/pe/layout.h"
#include "tools/peResources.h"

namespace pe {

void replaceIcon(std::vector<resourceType>& types, const std::string& ico) {
    resourceItem* group = findItem(types, typeGroupIcon, resourceName{true, 0, u"MAINICON"});
    if (!group || group->languages.size() != 1) {
        notOurs("it has no icon group MAINICON");
    }
    resourceData& groupData = group->languages.front();
    byteReader old(groupData.bytes, "its icon group");
    std::vector<std::uint16_t> oldImages;
    for (std::uint16_t i = 0, count = old.u16(4); i < count; ++i) {
        oldImages.push_back(old.u16(6 + 14ull * i + 12));
    }
    std::sort(oldImages.begin(), oldImages.end());
    resourceType& icons = typeOf(types, typeIcon);
    icons.items.erase(std::remove_if(icons.items.begin(), icons.items.end(),
                                     [&](const resourceItem& item) {
                                         return !item.name.named &&
                                                std::binary_search(oldImages.begin(),
                                                                   oldImages.end(), item.name.id);
                                     }),
                      icons.items.end());
    // The numbers 1 to 65535 that the launcher's other icon images leave
    // free; the new images take them in order, and refusing beats wrapping
    // round to a number in use.
    std::vector<bool> taken(0x10000, false);
    std::size_t held = 0;
    for (const resourceItem& item : icons.items) {
        if (!item.name.named && item.name.id != 0 && !taken[item.name.id]) {
            taken[item.name.id] = true;
            ++held;
        }
    }

    byteReader in(ico, "the icon file");
    std::uint16_t count = in.u16(4);
    std::string directory;
    appendLittleEndian16(directory, 0);
    appendLittleEndian16(directory, 1);
    appendLittleEndian16(directory, count);
    if (count > 0xFFFF - held) {
        throw bundleError("holds " + std::to_string(held) +
                          " icon images outside MAINICON and has no numbers for " +
                          std::to_string(count) + " more (65535 in all)");
    }
    std::uint16_t nextId = 1;
    for (std::uint16_t i = 0; i < count; ++i) {
        std::size_t entry = 6 + 16 * static_cast<std::size_t>(i);
        while (taken[nextId]) {
            ++nextId;
        }
        std::string image = ico.substr(in.u32(entry + 12), in.u32(entry + 8));
        std::uint16_t planes = in.u16(entry + 4), bits = in.u16(entry + 6);
        // Files that leave the colour depth out: the bitmap's own header
        // has it, and PNG images are 32-bit.
        if (bits == 0) {
            bool png = image.compare(0, 4, "\x89PNG") == 0;
            bits = png ? 32 : byteReader(image, "an icon image").u16(14);
            planes = 1;
        }
        directory.append(ico, entry, 4);  // width, height, colours, reserved
        appendLittleEndian16(directory, planes);
        appendLittleEndian16(directory, bits);
        appendLittleEndian32(directory, static_cast<std::uint32_t>(image.size()));
        appendLittleEndian16(directory, nextId);
        icons.items.push_back(
            {resourceName{false, nextId, {}}, {{groupData.language, groupData.codePage, image}}});
        ++nextId;
    }
    groupData.bytes = directory;
}

}  // namespace pe

std::string readIconFile(const std::string& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    if (!in) {
        throw bundleError("cannot open the icon file '" + path + "'");
    }
    std::string ico((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw bundleError("cannot read the icon file '" + path + "'");
    }
    auto notIcon = [&](const std::string& why) {
        throw bundleError("the icon file '" + path + "' is not an .ico file: " + why);
    };
    if (ico.size() < 6 || ico.compare(0, 4, std::string("\0\0\1\0", 4)) != 0) {
        notIcon("it does not begin with an icon header");
    }
    pe::byteReader reader(ico, "the icon file");
    std::uint16_t count = reader.u16(4);
    if (count == 0) {
        notIcon("it holds no image");
    }
    if (6 + 16ull * count > ico.size()) {
        notIcon("its directory is cut short");
    }
    // Every image is copied into the program: their sizes must add up to
    // what a resource section can take, and no two may share bytes (a
    // small file would otherwise stand for a huge copy).
    struct image {
        std::uint32_t offset, size, number;
    };
    std::vector<image> images;
    std::uint64_t total = 0;
    for (std::uint16_t i = 0; i < count; ++i) {
        std::size_t entry = 6 + 16 * static_cast<std::size_t>(i);
        std::uint32_t size = reader.u32(entry + 8), offset = reader.u32(entry + 12);
        if (size < 8 || offset > ico.size() || size > ico.size() - offset) {
            notIcon("image " + std::to_string(i + 1) + " lies outside the file");
        }
        bool png = ico.compare(offset, 8, "\x89PNG\r\n\x1a\n") == 0;
        bool bitmap = reader.u32(offset) == 40;
        if (!png && !bitmap) {
            notIcon("image " + std::to_string(i + 1) + " is neither a PNG image nor a bitmap");
        }
        if (bitmap && size < 40) {
            notIcon("image " + std::to_string(i + 1) + " is cut short");
        }
        total += size;
        if (total > pe::largestResourceSection) {
            notIcon("its images take more than " +
                    std::to_string(pe::largestResourceSection >> 20) + " MiB in all");
        }
        images.push_back({offset, size, i + 1u});
    }
    std::sort(images.begin(), images.end(),
              [](const image& a, const image& b) { return a.offset < b.offset; });
    for (std::size_t i = 1; i < images.size(); ++i) {
        const image &before = images[i - 1], &next = images[i];
        if (static_cast<std::uint64_t>(before.offset) + before.size > next.offset) {
            const image& first = before.number < next.number ? before : next;
            const image& second = before.number < next.number ? next : before;
            notIcon("image " + std::to_string(second.number) + " overlaps image " +
                    std::to_string(first.number));
        }
    }
    return ico;
}
