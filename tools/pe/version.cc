#include "tools/pe/version.h"

#include "driver/littleEndian.h"
#include "tools/bundle.h"
#include "tools/pe/layout.h"
#include "tools/peResources.h"

namespace pe {

namespace {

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
        appendLittleEndian16(out, c);
    }
}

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
    appendLittleEndian16(out, 0);
    padTo(out, 4);
    out += block.value;
    for (const auto& child : block.children) {
        padTo(out, 4);
        out += writeBlock(child);
    }
    if (out.size() > 0xFFFF) {
        throw bundleError("the version texts are too long for a version resource");
    }
    storeLittleEndian16(&out[0], static_cast<std::uint32_t>(out.size()));
    storeLittleEndian16(&out[2], static_cast<std::uint32_t>(block.text ? block.value.size() / 2
                                                                       : block.value.size()));
    storeLittleEndian16(&out[4], block.text ? 1 : 0);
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
    appendLittleEndian16(entry->value, 0);
}

}  // namespace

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
        storeLittleEndian32(&root.value[8], static_cast<std::uint32_t>(v[0]) << 16 | v[1]);
        storeLittleEndian32(&root.value[12], static_cast<std::uint32_t>(v[2]) << 16 | v[3]);
        storeLittleEndian32(&root.value[16], static_cast<std::uint32_t>(v[0]) << 16 | v[1]);
        storeLittleEndian32(&root.value[20], static_cast<std::uint32_t>(v[2]) << 16 | v[3]);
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

}  // namespace pe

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
