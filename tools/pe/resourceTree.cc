#include "tools/pe/resourceTree.h"

#include <algorithm>

#include "driver/littleEndian.h"
#include "tools/pe/layout.h"

namespace pe {

namespace {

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

}  // namespace

std::vector<resourceType> readTree(const std::string& section, std::uint32_t baseRva) {
    return resourceParser(section, baseRva).parse();
}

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
            storeLittleEndian32(&out[entry], name.id);
            return;
        }
        storeLittleEndian32(&out[entry], 0x80000000u | static_cast<std::uint32_t>(nextName));
        storeLittleEndian16(&out[nextName], static_cast<std::uint32_t>(name.name.size()));
        for (std::size_t k = 0; k < name.name.size(); ++k) {
            storeLittleEndian16(&out[nextName + 2 + 2 * k], name.name[k]);
        }
        nextName += nameSize(name);
    };
    auto header = [&](std::size_t at, std::size_t count, bool named) {
        storeLittleEndian16(&out[at + 12], named ? static_cast<std::uint32_t>(count) : 0);
        storeLittleEndian16(&out[at + 14], named ? 0 : static_cast<std::uint32_t>(count));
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
    storeLittleEndian16(&out[root + 12], static_cast<std::uint32_t>(named));
    storeLittleEndian16(&out[root + 14], static_cast<std::uint32_t>(types.size() - named));
    std::vector<std::size_t> typeDirectories;
    for (std::size_t t = 0; t < types.size(); ++t) {
        writeName(root + 16 + 8 * t, types[t].type);
        storeLittleEndian32(&out[root + 20 + 8 * t],
                            0x80000000u | static_cast<std::uint32_t>(nextDirectory));
        typeDirectories.push_back(nextDirectory);
        nextDirectory += 16 + 8 * types[t].items.size();
    }
    for (std::size_t t = 0; t < types.size(); ++t) {
        const auto& items = types[t].items;
        std::size_t at = typeDirectories[t];
        std::size_t namedItems =
            countNamed(items, [](const resourceItem& i) -> const resourceName& { return i.name; });
        storeLittleEndian16(&out[at + 12], static_cast<std::uint32_t>(namedItems));
        storeLittleEndian16(&out[at + 14], static_cast<std::uint32_t>(items.size() - namedItems));
        for (std::size_t i = 0; i < items.size(); ++i) {
            writeName(at + 16 + 8 * i, items[i].name);
            storeLittleEndian32(&out[at + 20 + 8 * i],
                                0x80000000u | static_cast<std::uint32_t>(nextDirectory));
            std::size_t languageDirectory = nextDirectory;
            nextDirectory += 16 + 8 * items[i].languages.size();
            header(languageDirectory, items[i].languages.size(), false);
            for (std::size_t l = 0; l < items[i].languages.size(); ++l) {
                const resourceData& leaf = items[i].languages[l];
                storeLittleEndian32(&out[languageDirectory + 16 + 8 * l], leaf.language);
                storeLittleEndian32(&out[languageDirectory + 20 + 8 * l],
                                    static_cast<std::uint32_t>(nextLeaf));
                padTo(data, 8);
                storeLittleEndian32(&out[nextLeaf],
                                    baseRva + static_cast<std::uint32_t>(dataStart + data.size()));
                storeLittleEndian32(&out[nextLeaf + 4],
                                    static_cast<std::uint32_t>(leaf.bytes.size()));
                storeLittleEndian32(&out[nextLeaf + 8], leaf.codePage);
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

void setResource(std::vector<resourceType>& types, std::uint16_t type, const resourceName& name,
                 const std::string& bytes) {
    if (resourceItem* item = findItem(types, type, name)) {
        for (resourceData& data : item->languages) {
            data.bytes = bytes;
        }
        return;
    }
    typeOf(types, type).items.push_back({name, {{0, 0, bytes}}});
}

}  // namespace pe
