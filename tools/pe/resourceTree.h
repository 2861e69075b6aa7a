// The resource tree of a PE program as values: types, then items (by name
// or number), then one piece of data per language; read from a resource
// section's bytes and written back in the order the system looks entries
// up in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pe {

// A resource type or item: a number, or a UTF-16 name.
struct resourceName {
    bool named = false;
    std::uint16_t id = 0;
    std::u16string name;

    bool operator==(const resourceName& other) const {
        return named == other.named && id == other.id && name == other.name;
    }
};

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

constexpr std::uint16_t typeIcon = 3, typeGroupIcon = 14, typeVersion = 16;

// The tree of a resource section's bytes, whose data addresses count from
// baseRva. Raises (notOurs) for a tree that is not three levels deep, that
// points outside the bytes, or that would be read for longer than its
// size allows.
std::vector<resourceType> readTree(const std::string& section, std::uint32_t baseRva);

// The section's bytes for the tree, the data's addresses counted from
// baseRva: every directory, then the data entries, then the names, then
// the data, each piece of data on an 8-byte boundary.
std::string writeTree(std::vector<resourceType> types, std::uint32_t baseRva);

// The item name of the numbered type; null when there is none.
resourceItem* findItem(std::vector<resourceType>& types, std::uint16_t type,
                       const resourceName& name);

// The numbered type, added empty when there is none.
resourceType& typeOf(std::vector<resourceType>& types, std::uint16_t id);

// Sets the data of item name of the numbered type to bytes in every
// language it has; an item that is not there is added with one piece of
// data in the neutral language (0) and code page 0.
void setResource(std::vector<resourceType>& types, std::uint16_t type, const resourceName& name,
                 const std::string& bytes);

}  // namespace pe
