#include "config/pathList.h"

#include <cstdint>
#include <cstring>

#include "config/textHash.h"

pathKey::pathKey(const char* path) : text(path), hash(0) {
    // Each byte has its 0x20 bit set, which turns an ASCII upper-case
    // letter into its lower case: paths that compareNoCase finds equal hash
    // alike (a few other bytes hash alike too, which only adds a collision
    // that the comparison settles).
    textHash folded;
    folded.addBytes(path, std::strlen(path), 0x20);
    const std::uint64_t value = folded.value();
    hash = static_cast<std::size_t>(value ^ (value >> 32));
}

void pathList::add(char* path, const pathKey& key) {
    const int position = items_.add(path);  // takes path over, even when it fails
    try {
        next_.push_back(-1);
        // One look-up: a new path gets its entry, a repeated one is linked
        // behind its last.
        auto placed = index_.try_emplace(pathKey(path, key.hash), occurrences{position, position});
        if (!placed.second) {
            occurrences& equal = placed.first->second;
            next_[static_cast<std::size_t>(equal.last)] = position;
            equal.last = position;
        }
    } catch (...) {
        next_.resize(static_cast<std::size_t>(position));
        delete[] items_.items[position];
        items_.itemCount = position;
        throw;
    }
}

bool pathList::holds(const pathKey& key) const { return index_.find(key) != index_.end(); }

void pathList::removeFirst(const pathKey& key) {
    auto found = index_.find(key);
    if (found == index_.end()) return;
    const int position = found->second.first;
    const int following = next_[static_cast<std::size_t>(position)];
    if (following < 0) {
        index_.erase(found);
    } else {
        // The key's text goes with the entry; the next equal entry lends
        // its own.
        index::node_type node = index_.extract(found);
        node.key().text = items_.items[following];
        node.mapped().first = following;
        index_.insert(std::move(node));
    }
    delete[] items_.items[position];
    items_.items[position] = nullptr;
    ++gaps_;
}

const stringArray& pathList::entries() const {
    if (gaps_ != 0) closeGaps();
    return items_;
}

void pathList::closeGaps() const {
    const std::size_t count = static_cast<std::size_t>(items_.itemCount);
    // Where each remaining entry moves to. Every entry moves down or stays,
    // and the chain of equal entries leads only forward, so one pass in
    // order can move the entries and their links in place.
    std::vector<int> moved(count, -1);
    int kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (items_.items[i] != nullptr) moved[i] = kept++;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (moved[i] < 0) continue;
        const std::size_t to = static_cast<std::size_t>(moved[i]);
        items_.items[to] = items_.items[i];
        const int following = next_[i];
        next_[to] = following < 0 ? -1 : moved[static_cast<std::size_t>(following)];
    }
    items_.itemCount = kept;
    next_.resize(static_cast<std::size_t>(kept));
    for (auto& entry : index_) {
        entry.second.first = moved[static_cast<std::size_t>(entry.second.first)];
        entry.second.last = moved[static_cast<std::size_t>(entry.second.last)];
    }
    gaps_ = 0;
}
