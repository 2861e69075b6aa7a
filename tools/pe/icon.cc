#include "tools/pe/icon.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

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
    resourceType& icons = typeOf(types, typeIcon);
    icons.items.erase(std::remove_if(icons.items.begin(), icons.items.end(),
                                     [&](const resourceItem& item) {
                                         return !item.name.named &&
                                                std::find(oldImages.begin(), oldImages.end(),
                                                          item.name.id) != oldImages.end();
                                     }),
                      icons.items.end());

    byteReader in(ico, "the icon file");
    std::uint16_t count = in.u16(4);
    std::string directory;
    appendLittleEndian16(directory, 0);
    appendLittleEndian16(directory, 1);
    appendLittleEndian16(directory, count);
    std::uint16_t nextId = 1;
    for (std::uint16_t i = 0; i < count; ++i) {
        std::size_t entry = 6 + 16 * static_cast<std::size_t>(i);
        while (findItem(types, typeIcon, resourceName{false, nextId, {}})) {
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
    }
    return ico;
}
