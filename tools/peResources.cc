#include "tools/peResources.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "tools/bundle.h"

namespace {

// ------------------------------------------------------------ byte access

// Reads of little-endian numbers that raise when they would pass the end.
class byteReader {
public:
    byteReader(const std::string& bytes, const char* what) : bytes_(bytes), what_(what) {}
    std::uint16_t u16(std::uint64_t at) const {
        need(at, 2);
        return static_cast<std::uint16_t>(byte(at) | byte(at + 1) << 8);
    }
    std::uint32_t u32(std::uint64_t at) const {
        need(at, 4);
        return static_cast<std::uint32_t>(u16(at)) | static_cast<std::uint32_t>(u16(at + 2)) << 16;
    }
    void need(std::uint64_t at, std::uint64_t count) const {
        if (at > bytes_.size() || count > bytes_.size() - at) {
            throw bundleError(std::string("is not a program zembundle can brand: ") + what_ +
                              " is cut short");
        }
    }
    std::size_t size() const { return bytes_.size(); }

private:
    unsigned byte(std::uint64_t at) const {
        return static_cast<unsigned char>(bytes_[static_cast<std::size_t>(at)]);
    }
    const std::string& bytes_;
    const char* what_;
};

void put16(std::string& out, std::size_t at, std::uint32_t value) {
    out[at] = static_cast<char>(value & 0xFF);
    out[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, std::size_t at, std::uint32_t value) {
    put16(out, at, value & 0xFFFF);
    put16(out, at + 2, value >> 16);
}

void append16(std::string& out, std::uint32_t value) {
    out.append(2, '\0');
    put16(out, out.size() - 2, value);
}

void append32(std::string& out, std::uint32_t value) {
    out.append(4, '\0');
    put32(out, out.size() - 4, value);
}

void padTo(std::string& out, std::size_t alignment) {
    out.append((alignment - out.size() % alignment) % alignment, '\0');
}

std::uint64_t alignUp(std::uint64_t value, std::uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

[[noreturn]] void notOurs(const std::string& why) {
    throw bundleError("is not a program zembundle can brand: " + why);
}

// UTF-8 to UTF-16; raises for bytes that are not UTF-8.
std::u16string utf16(const std::string& text, const char* option) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        std::uint32_t code = 0;
        std::size_t length = lead < 0x80         ? 1
                             : (lead >> 5) == 6  ? 2
                             : (lead >> 4) == 14 ? 3
                             : (lead >> 3) == 30 ? 4
                                                 : 0;
        bool valid = length > 0 && i + length <= text.size();
        if (valid) {
            code = length == 1 ? lead : lead & (0x7F >> length);
            for (std::size_t k = 1; k < length; ++k) {
                unsigned char next = static_cast<unsigned char>(text[i + k]);
                valid = valid && (next >> 6) == 2;
                code = code << 6 | (next & 0x3F);
            }
            static const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
            valid = valid && code >= smallest[length] && code <= 0x10FFFF &&
                    (code < 0xD800 || code > 0xDFFF);
        }
        if (!valid) {
            throw bundleError(std::string("the text of ") + option + " is not UTF-8");
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
        i += length;
    }
    return out;
}

void appendText(std::string& out, const std::u16string& text) {
    for (char16_t c : text) {
        append16(out, c);
    }
}

// ------------------------------------------------------------ PE layout

constexpr std::uint32_t discardable = 0x02000000;
constexpr unsigned resourceDirectory = 2, securityDirectory = 4, relocationDirectory = 5;

struct section {
    std::size_t header;  // offset of its header in the file
    std::uint32_t virtualSize, address, rawSize, rawOffset, characteristics;
};

struct peLayout {
    std::size_t optional = 0, directories = 0, symbolPointer = 0;
    std::uint32_t directoryCount = 0, sectionAlignment = 0, fileAlignment = 0;
    std::vector<section> sections;
};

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

std::uint32_t directoryRva(const std::string& program, const peLayout& layout, unsigned index) {
    return byteReader(program, "its header").u32(layout.directories + 8 * index);
}

std::uint32_t directorySize(const std::string& program, const peLayout& layout, unsigned index) {
    return byteReader(program, "its header").u32(layout.directories + 8 * index + 4);
}

void checkUnsigned(const std::string& program, const peLayout& layout) {
    if (directorySize(program, layout, securityDirectory) != 0) {
        notOurs("it is signed already (brand and sign the unsigned launcher)");
    }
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

// ------------------------------------------------------------ resource tree

struct resourceName {
    bool named = false;
    std::uint16_t id = 0;
    std::u16string name;

    bool operator==(const resourceName& other) const {
        return named == other.named && id == other.id && name == other.name;
    }
};

// The order of a resource directory: names (compared without case, as the
// system looks them up) before numbers, numbers ascending.
bool comesBefore(const resourceName& a, const resourceName& b) {
    if (a.named != b.named) {
        return a.named;
    }
    if (!a.named) {
        return a.id < b.id;
    }
    auto upper = [](char16_t c) {
        return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
    };
    return std::lexicographical_compare(
        a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
        [&](char16_t x, char16_t y) { return upper(x) < upper(y); });
}

struct resourceData {
    std::uint32_t language = 0, codePage = 0;
    std::string bytes;
};

struct resourceItem {
    resourceName name;
    std::vector<resourceData> languages;
};

struct resourceType {
    resourceName type;
    std::vector<resourceItem> items;
};

constexpr std::uint16_t typeIcon = 3, typeGroupIcon = 14, typeVersion = 16, typeManifest = 24;

class resourceParser {
public:
    resourceParser(const std::string& data, std::uint32_t baseRva)
        : data_(data), in_(data, "its resource section"), base_(baseRva) {}

    std::vector<resourceType> parse() {
        std::vector<resourceType> types;
        for (const auto& [typeName, typeOffset] : directory(0, 0)) {
            resourceType type{typeName, {}};
            for (const auto& [itemName, itemOffset] : directory(typeOffset, 1)) {
                resourceItem item{itemName, {}};
                for (const auto& [language, dataOffset] : directory(itemOffset, 2)) {
                    if (language.named) {
                        notOurs("a resource language is a name");
                    }
                    item.languages.push_back(leaf(language.id, dataOffset));
                }
                type.items.push_back(std::move(item));
            }
            types.push_back(std::move(type));
        }
        return types;
    }

private:
    // The entries of the directory at offset: a subdirectory's offset on
    // the first two levels, a data entry's on the last.
    std::vector<std::pair<resourceName, std::uint32_t>> directory(std::uint32_t offset, int level) {
        std::uint32_t count =
            static_cast<std::uint32_t>(in_.u16(offset + 12)) + in_.u16(offset + 14);
        in_.need(offset + 16, 8ull * count);
        std::vector<std::pair<resourceName, std::uint32_t>> entries;
        // Directories that share entries could make the walk far longer
        // than the section: a real tree has at most one entry per 8 bytes.
        entriesSeen_ += count;
        if (entriesSeen_ > data_.size() / 8) {
            notOurs("its resource tree is damaged");
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t nameField = in_.u32(offset + 16 + 8 * i),
                          target = in_.u32(offset + 20 + 8 * i);
            bool subdirectory = (target & 0x80000000u) != 0;
            if (subdirectory != (level < 2)) {
                notOurs("its resource tree is not three levels deep");
            }
            resourceName name;
            if (nameField & 0x80000000u) {
                std::uint32_t at = nameField & 0x7FFFFFFFu;
                std::uint16_t length = in_.u16(at);
                in_.need(at + 2, 2ull * length);
                name.named = true;
                for (std::uint16_t k = 0; k < length; ++k) {
                    name.name += static_cast<char16_t>(in_.u16(at + 2 + 2 * k));
                }
            } else {
                name.id = static_cast<std::uint16_t>(nameField & 0xFFFF);
            }
            entries.emplace_back(std::move(name), target & 0x7FFFFFFFu);
        }
        return entries;
    }

    resourceData leaf(std::uint16_t language, std::uint32_t offset) {
        std::uint32_t rva = in_.u32(offset), size = in_.u32(offset + 4);
        if (rva < base_) {
            notOurs("a resource lies outside the resource section");
        }
        in_.need(rva - base_, size);
        dataSeen_ += size;
        if (dataSeen_ > data_.size()) {
            notOurs("its resource tree is damaged");
        }
        return {language, in_.u32(offset + 8), data_.substr(rva - base_, size)};
    }

    const std::string& data_;
    byteReader in_;
    std::uint32_t base_;
    std::uint64_t entriesSeen_ = 0, dataSeen_ = 0;
};

// The section's bytes for the tree, the data's addresses counted from
// baseRva: every directory, then the data entries, then the names, then
// the data, each piece of data on an 8-byte boundary.
std::string writeTree(std::vector<resourceType> types, std::uint32_t baseRva) {
    auto byName = [](const auto& a, const auto& b) { return comesBefore(a, b); };
    std::sort(types.begin(), types.end(),
              [&](const resourceType& a, const resourceType& b) { return byName(a.type, b.type); });
    std::size_t directoriesSize = 16 + 8 * types.size(), leaves = 0, namesSize = 0;
    auto nameSize = [](const resourceName& n) { return n.named ? 2 + 2 * n.name.size() : 0; };
    for (auto& type : types) {
        std::sort(
            type.items.begin(), type.items.end(),
            [&](const resourceItem& a, const resourceItem& b) { return byName(a.name, b.name); });
        directoriesSize += 16 + 8 * type.items.size();
        namesSize += nameSize(type.type);
        for (auto& item : type.items) {
            std::sort(item.languages.begin(), item.languages.end(),
                      [](const resourceData& a, const resourceData& b) {
                          return a.language < b.language;
                      });
            directoriesSize += 16 + 8 * item.languages.size();
            leaves += item.languages.size();
            namesSize += nameSize(item.name);
        }
    }
    const std::size_t leavesStart = directoriesSize, namesStart = leavesStart + 16 * leaves;
    std::size_t dataStart = alignUp(namesStart + namesSize, 8);

    std::string out(dataStart, '\0');
    std::size_t nextDirectory = 0, nextLeaf = leavesStart, nextName = namesStart;
    std::string data;
    auto writeName = [&](std::size_t entry, const resourceName& name) {
        if (!name.named) {
            put32(out, entry, name.id);
            return;
        }
        put32(out, entry, 0x80000000u | static_cast<std::uint32_t>(nextName));
        put16(out, nextName, static_cast<std::uint32_t>(name.name.size()));
        for (std::size_t k = 0; k < name.name.size(); ++k) {
            put16(out, nextName + 2 + 2 * k, name.name[k]);
        }
        nextName += nameSize(name);
    };
    auto header = [&](std::size_t at, std::size_t count, bool named) {
        put16(out, at + 12, named ? static_cast<std::uint32_t>(count) : 0);
        put16(out, at + 14, named ? 0 : static_cast<std::uint32_t>(count));
    };
    auto countNamed = [](const auto& list, auto key) {
        return static_cast<std::size_t>(
            std::count_if(list.begin(), list.end(), [&](const auto& e) { return key(e).named; }));
    };
    // Breadth first: the root, the directories of each type, then those of
    // each item.
    std::size_t root = nextDirectory;
    nextDirectory += 16 + 8 * types.size();
    std::size_t named =
        countNamed(types, [](const resourceType& t) -> const resourceName& { return t.type; });
    put16(out, root + 12, static_cast<std::uint32_t>(named));
    put16(out, root + 14, static_cast<std::uint32_t>(types.size() - named));
    std::vector<std::size_t> typeDirectories;
    for (std::size_t t = 0; t < types.size(); ++t) {
        writeName(root + 16 + 8 * t, types[t].type);
        put32(out, root + 20 + 8 * t, 0x80000000u | static_cast<std::uint32_t>(nextDirectory));
        typeDirectories.push_back(nextDirectory);
        nextDirectory += 16 + 8 * types[t].items.size();
    }
    for (std::size_t t = 0; t < types.size(); ++t) {
        const auto& items = types[t].items;
        std::size_t at = typeDirectories[t];
        std::size_t namedItems =
            countNamed(items, [](const resourceItem& i) -> const resourceName& { return i.name; });
        put16(out, at + 12, static_cast<std::uint32_t>(namedItems));
        put16(out, at + 14, static_cast<std::uint32_t>(items.size() - namedItems));
        for (std::size_t i = 0; i < items.size(); ++i) {
            writeName(at + 16 + 8 * i, items[i].name);
            put32(out, at + 20 + 8 * i, 0x80000000u | static_cast<std::uint32_t>(nextDirectory));
            std::size_t languageDirectory = nextDirectory;
            nextDirectory += 16 + 8 * items[i].languages.size();
            header(languageDirectory, items[i].languages.size(), false);
            for (std::size_t l = 0; l < items[i].languages.size(); ++l) {
                const resourceData& leaf = items[i].languages[l];
                put32(out, languageDirectory + 16 + 8 * l, leaf.language);
                put32(out, languageDirectory + 20 + 8 * l, static_cast<std::uint32_t>(nextLeaf));
                padTo(data, 8);
                put32(out, nextLeaf, baseRva + static_cast<std::uint32_t>(dataStart + data.size()));
                put32(out, nextLeaf + 4, static_cast<std::uint32_t>(leaf.bytes.size()));
                put32(out, nextLeaf + 8, leaf.codePage);
                nextLeaf += 16;
                data += leaf.bytes;
            }
        }
    }
    return out + data;
}

resourceItem* findItem(std::vector<resourceType>& types, std::uint16_t type,
                       const resourceName& name) {
    for (auto& t : types) {
        if (!t.type.named && t.type.id == type) {
            for (auto& item : t.items) {
                if (item.name == name) {
                    return &item;
                }
            }
        }
    }
    return nullptr;
}

resourceType& typeOf(std::vector<resourceType>& types, std::uint16_t id) {
    for (auto& t : types) {
        if (!t.type.named && t.type.id == id) {
            return t;
        }
    }
    types.push_back({resourceName{false, id, {}}, {}});
    return types.back();
}

// Replaces the bytes of the one resource of type and number id by what
// rewrite makes of them.
void rewriteResource(std::vector<resourceType>& types, std::uint16_t type, std::uint16_t id,
                     const std::function<std::string(const std::string&)>& rewrite) {
    resourceItem* item = findItem(types, type, resourceName{false, id, {}});
    if (!item || item->languages.size() != 1) {
        notOurs("it has no resource " + std::to_string(id) + " of type " + std::to_string(type));
    }
    std::string& bytes = item->languages.front().bytes;
    bytes = rewrite(bytes);
}

// ------------------------------------------------------------ the icon

// Replaces the images of the group MAINICON by those of the .ico file.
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
    append16(directory, 0);
    append16(directory, 1);
    append16(directory, count);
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
        append16(directory, planes);
        append16(directory, bits);
        append32(directory, static_cast<std::uint32_t>(image.size()));
        append16(directory, nextId);
        icons.items.push_back(
            {resourceName{false, nextId, {}}, {{groupData.language, groupData.codePage, image}}});
        ++nextId;
    }
    groupData.bytes = directory;
}

// ------------------------------------------------------------ the version

// One block of a version resource: a key, a value (text or binary) and the
// blocks inside it.
struct versionBlock {
    std::u16string key;
    bool text = false;
    std::string value;  // for text: UTF-16 with its closing zero
    std::vector<versionBlock> children;
};

versionBlock readBlock(const byteReader& in, const std::string& bytes, std::size_t at,
                       std::size_t end, int depth) {
    if (depth > 4) {
        notOurs("its version resource is nested too deeply");
    }
    std::uint16_t length = in.u16(at), valueLength = in.u16(at + 2), type = in.u16(at + 4);
    if (length < 6 || at + length > end) {
        notOurs("a block of its version resource has a wrong length");
    }
    end = at + length;
    versionBlock block;
    block.text = type == 1;
    std::size_t p = at + 6;
    for (;;) {
        if (p + 2 > end) {
            notOurs("a key of its version resource is not ended");
        }
        char16_t c = static_cast<char16_t>(in.u16(p));
        p += 2;
        if (c == 0) {
            break;
        }
        block.key += c;
    }
    p = at + alignUp(p - at, 4);
    std::size_t valueBytes = block.text ? 2ull * valueLength : valueLength;
    if (valueBytes > 0) {
        if (p + valueBytes > end) {
            notOurs("a value of its version resource passes its block");
        }
        block.value = bytes.substr(p, valueBytes);
        p += valueBytes;
    }
    for (p = at + alignUp(p - at, 4); p + 6 <= end; p = at + alignUp(p - at, 4)) {
        block.children.push_back(readBlock(in, bytes, p, end, depth + 1));
        p += in.u16(p);
    }
    return block;
}

std::string writeBlock(const versionBlock& block) {
    std::string out(6, '\0');
    appendText(out, block.key);
    append16(out, 0);
    padTo(out, 4);
    out += block.value;
    for (const auto& child : block.children) {
        padTo(out, 4);
        out += writeBlock(child);
    }
    if (out.size() > 0xFFFF) {
        throw bundleError("the version texts are too long for a version resource");
    }
    put16(out, 0, static_cast<std::uint32_t>(out.size()));
    put16(out, 2,
          static_cast<std::uint32_t>(block.text ? block.value.size() / 2 : block.value.size()));
    put16(out, 4, block.text ? 1 : 0);
    return out;
}

versionBlock* child(versionBlock& parent, const std::u16string& key) {
    for (auto& c : parent.children) {
        if (c.key == key) {
            return &c;
        }
    }
    return nullptr;
}

void setString(versionBlock& table, const std::u16string& key, const std::u16string& value) {
    versionBlock* entry = child(table, key);
    if (!entry) {
        table.children.push_back({key, true, {}, {}});
        entry = &table.children.back();
    }
    entry->text = true;
    entry->value.clear();
    appendText(entry->value, value);
    append16(entry->value, 0);
}

void rewriteVersion(std::vector<resourceType>& types, const programFace& face) {
    resourceItem* item = findItem(types, typeVersion, resourceName{false, 1, {}});
    if (!item || item->languages.size() != 1) {
        notOurs("it has no version resource");
    }
    std::string& bytes = item->languages.front().bytes;
    byteReader in(bytes, "its version resource");
    versionBlock root = readBlock(in, bytes, 0, bytes.size(), 0);
    if (root.key != u"VS_VERSION_INFO" || root.value.size() != 52 ||
        byteReader(root.value, "").u32(0) != 0xFEEF04BD) {
        notOurs("its version resource has no fixed file information");
    }
    std::u16string versionText;
    if (face.version) {
        const auto& v = *face.version;
        put32(root.value, 8, static_cast<std::uint32_t>(v[0]) << 16 | v[1]);
        put32(root.value, 12, static_cast<std::uint32_t>(v[2]) << 16 | v[3]);
        put32(root.value, 16, static_cast<std::uint32_t>(v[0]) << 16 | v[1]);
        put32(root.value, 20, static_cast<std::uint32_t>(v[2]) << 16 | v[3]);
        std::string text = std::to_string(v[0]) + "." + std::to_string(v[1]) + "." +
                           std::to_string(v[2]) + "." + std::to_string(v[3]);
        versionText = utf16(text, "--version");
    }
    versionBlock* strings = child(root, u"StringFileInfo");
    if (!strings || strings->children.empty()) {
        notOurs("its version resource has no string table");
    }
    for (versionBlock& table : strings->children) {
        auto set = [&](const char16_t* key, const std::optional<std::string>& value,
                       const char* option) {
            if (value) {
                setString(table, key, utf16(*value, option));
            }
        };
        set(u"ProductName", face.productName, "--product-name");
        set(u"FileDescription", face.description, "--description");
        set(u"CompanyName", face.company, "--company");
        set(u"LegalCopyright", face.copyright, "--copyright");
        if (face.productName) {
            setString(table, u"InternalName", utf16(*face.productName, "--product-name"));
        }
        if (face.version) {
            setString(table, u"FileVersion", versionText);
            setString(table, u"ProductVersion", versionText);
        }
        if (!face.fileName.empty()) {
            setString(table, u"OriginalFilename", utf16(face.fileName, "--output"));
        }
    }
    bytes = writeBlock(root);
}

// ------------------------------------------------------------ checksum

// Adds the 16-bit words of bytes (which start at an even position of the
// file) to sum, folding the carries back in.
std::uint64_t addWords(std::uint64_t sum, const unsigned char* bytes, std::size_t count) {
    for (std::size_t i = 0; i + 1 < count; i += 2) {
        sum += static_cast<unsigned>(bytes[i]) | static_cast<unsigned>(bytes[i + 1]) << 8;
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
    byteReader in(headers, "its header");
    return in.u32(0x3C) + 24ull + 64;
}

}  // namespace

std::array<std::uint16_t, 4> parseVersion(const std::string& text) {
    std::array<std::uint16_t, 4> numbers{};
    std::size_t at = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        std::size_t start = at;
        unsigned long value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 6) {
            value = value * 10 + static_cast<unsigned long>(text[at++] - '0');
        }
        bool ended = i == 3 ? at == text.size() : at < text.size() && text[at] == '.';
        if (at == start || value > 0xFFFF || !ended) {
            throw bundleError("the version '" + text +
                              "' is not four numbers of at most 65535, like 1.2.3.4");
        }
        numbers[i] = static_cast<std::uint16_t>(value);
        ++at;
    }
    return numbers;
}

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
    byteReader reader(ico, "the icon file");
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

void checkProgram(const std::string& program) { checkUnsigned(program, readLayout(program)); }

void applyFace(std::string& program, const programFace& face) {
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
    std::vector<resourceType> types = resourceParser(oldSection, rsrc.address).parse();
    if (face.icon) {
        replaceIcon(types, *face.icon);
    }
    if (face.rewritesVersion()) {
        rewriteVersion(types, face);
    }
    if (face.manifest) {
        rewriteResource(types, typeManifest, 1, face.manifest);
    }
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
    if (rawSize > 0x10000000 || program.size() + moveFile > 0x7FFFFFFF) {
        throw bundleError("cannot take resources this large");
    }
    tree.resize(static_cast<std::size_t>(rawSize), '\0');
    std::string rebuilt;
    rebuilt.reserve(program.size() + static_cast<std::size_t>(moveFile));
    rebuilt.append(program, 0, rsrc.rawOffset)
        .append(tree)
        .append(program, static_cast<std::size_t>(rawEnd));

    put32(rebuilt, rsrc.header + 8, static_cast<std::uint32_t>(virtualSize));
    put32(rebuilt, rsrc.header + 16, static_cast<std::uint32_t>(rawSize));
    std::uint64_t imageEnd = 0;
    for (std::size_t i = 0; i < layout.sections.size(); ++i) {
        section s = layout.sections[i];
        if (i > index) {
            s.address += static_cast<std::uint32_t>(moveAddress);
            put32(rebuilt, s.header + 12, s.address);
            if (s.rawSize != 0) {
                s.rawOffset += static_cast<std::uint32_t>(moveFile);
                put32(rebuilt, s.header + 20, s.rawOffset);
            }
        }
        std::uint32_t span = i == index ? static_cast<std::uint32_t>(virtualSize)
                                        : std::max(s.virtualSize, s.rawSize);
        imageEnd = std::max<std::uint64_t>(
            imageEnd,
            alignUp(static_cast<std::uint64_t>(s.address) + span, layout.sectionAlignment));
    }
    put32(rebuilt, layout.optional + 56, static_cast<std::uint32_t>(imageEnd));  // SizeOfImage
    byteReader header(program, "its header");
    put32(rebuilt, layout.optional + 8,
          header.u32(layout.optional + 8) + static_cast<std::uint32_t>(moveFile));
    put32(rebuilt, layout.directories + 8 * resourceDirectory + 4,
          static_cast<std::uint32_t>(treeSize));
    if (relocations != 0) {
        put32(rebuilt, layout.directories + 8 * relocationDirectory,
              relocations + static_cast<std::uint32_t>(moveAddress));
    }
    std::uint32_t symbols = header.u32(layout.symbolPointer);
    if (symbols >= rawEnd) {
        put32(rebuilt, layout.symbolPointer, symbols + static_cast<std::uint32_t>(moveFile));
    } else if (symbols >= rsrc.rawOffset) {
        notOurs("its symbol table lies inside its resource section");
    }
    put32(rebuilt, layout.optional + 64, peChecksum(rebuilt));
    program.swap(rebuilt);
}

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
    put32(bytes, 0, sum);
    file.seekp(static_cast<std::streamoff>(field));
    file.write(bytes.data(), 4);
    file.close();
    if (!file) {
        throw bundleError("cannot write '" + path.string() + "'");
    }
}
