#include "tools/manifest.h"

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <sstream>

#include "tools/bundle.h"

namespace {

constexpr std::uint32_t centralHeaderSignature = 0x02014B50;  // "PK\1\2"
constexpr std::uint32_t localHeaderSignature = 0x04034B50;    // "PK\3\4"
constexpr std::uint64_t largestManifest = 16u << 20;
constexpr const char* manifestName = "META-INF/MANIFEST.MF";

// The little-endian number of width bytes at bytes[at].
std::uint32_t number(const std::string& bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

std::string bytesAt(std::istream& in, std::uint64_t offset, std::uint64_t count) {
    std::string bytes(static_cast<std::size_t>(count), '\0');
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    if (static_cast<std::uint64_t>(in.gcount()) != count)
        throw bundleError("its manifest cannot be read");
    return bytes;
}

bool sameLetters(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != 0; ++i) {
        auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return i == a.size() && b[i] == 0;
}

std::string trimmed(const std::string& text) {
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string word; in >> word;) found.push_back(word);
    return found;
}

// The entry's data inflated from raw deflate data, of exactly size bytes.
std::string inflated(const std::string& data, std::uint64_t size) {
    std::string out(static_cast<std::size_t>(size), '\0');
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        throw bundleError("its manifest cannot be inflated");
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    int status = inflate(&stream, Z_FINISH);
    std::uint64_t produced = stream.total_out;
    inflateEnd(&stream);
    if (status != Z_STREAM_END || produced != size) throw bundleError("its manifest is damaged");
    return out;
}

// The bytes of the archive's manifest entry; false when it has none.
bool manifestBytes(std::istream& archive, std::string& text) {
    endRecord record = locateEndRecord(archive);
    std::string end = bytesAt(archive, record.offset, 22);
    std::uint32_t entries = number(end, 10, 2);
    std::uint64_t at = number(end, 16, 4);
    std::string directory = bytesAt(archive, at, number(end, 12, 4));
    std::size_t position = 0;
    for (std::uint32_t i = 0; i < entries; ++i) {
        if (position + 46 > directory.size() ||
            number(directory, position, 4) != centralHeaderSignature) {
            throw bundleError("its central directory is damaged");
        }
        std::size_t nameLength = number(directory, position + 28, 2);
        std::size_t next = position + 46 + nameLength + number(directory, position + 30, 2) +
                           number(directory, position + 32, 2);
        if (next > directory.size()) throw bundleError("its central directory is damaged");
        if (sameLetters(directory.substr(position + 46, nameLength), manifestName)) {
            std::uint32_t method = number(directory, position + 10, 2);
            std::uint32_t checksum = number(directory, position + 16, 4);
            std::uint64_t stored = number(directory, position + 20, 4);
            std::uint64_t size = number(directory, position + 24, 4);
            std::uint64_t local = number(directory, position + 42, 4);
            if (size > largestManifest || stored > largestManifest) {
                throw bundleError("its manifest is larger than 16 MiB");
            }
            std::string header = bytesAt(archive, local, 30);
            if (number(header, 0, 4) != localHeaderSignature)
                throw bundleError("its manifest entry is damaged");
            std::string data = bytesAt(
                archive, local + 30 + number(header, 26, 2) + number(header, 28, 2), stored);
            if (method == 0 && stored == size) {
                text = data;
            } else if (method == 8) {
                text = inflated(data, size);
            } else {
                throw bundleError(
                    "its manifest is compressed in a way other than stored or deflated");
            }
            if (crc32(0, reinterpret_cast<const Bytef*>(text.data()),
                      static_cast<uInt>(text.size())) != checksum) {
                throw bundleError("its manifest does not match its checksum");
            }
            return true;
        }
        position = next;
    }
    return false;
}

}  // namespace

jarManifest parseManifest(const std::string& text) {
    // The main section's lines, continuations joined.
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        if (line.empty()) break;
        if (line[0] == ' ' && !lines.empty()) {
            lines.back() += line.substr(1);
        } else {
            lines.push_back(line);
        }
    }
    jarManifest manifest;
    for (const std::string& line : lines) {
        std::size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        std::string value = line.substr(colon + 2);
        if (sameLetters(name, "Main-Class")) {
            manifest.mainClass = trimmed(value);
        } else if (sameLetters(name, "Add-Opens")) {
            manifest.addOpens = words(value);
        } else if (sameLetters(name, "Add-Exports")) {
            manifest.addExports = words(value);
        } else if (sameLetters(name, "SplashScreen-Image")) {
            manifest.splashImage = trimmed(value);
        } else if (sameLetters(name, "Enable-Native-Access")) {
            if (trimmed(value) != "ALL-UNNAMED") {
                throw bundleError("its manifest's Enable-Native-Access is '" + value +
                                  "'; only ALL-UNNAMED is allowed");
            }
            manifest.enableNativeAccess = true;
        }
    }
    return manifest;
}

jarManifest readManifest(std::istream& archive) {
    std::string text;
    return manifestBytes(archive, text) ? parseManifest(text) : jarManifest();
}

std::string manifestDirectives(const jarManifest& manifest, bool withMainClass) {
    std::string lines;
    if (withMainClass) lines += "mainclass " + manifest.mainClass + "\n";
    if (!manifest.splashImage.empty()) lines += "splash " + manifest.splashImage + "\n";
    for (const std::string& entry : manifest.addOpens)
        lines += "vmparam --add-opens=" + entry + "=ALL-UNNAMED\n";
    for (const std::string& entry : manifest.addExports) {
        lines += "vmparam --add-exports=" + entry + "=ALL-UNNAMED\n";
    }
    if (manifest.enableNativeAccess) lines += "vmparam --enable-native-access=ALL-UNNAMED\n";
    return lines;
}

std::string bundleDirectives(const std::string& jarPath, const std::string& given, bool haveGiven) {
    std::ifstream jar(jarPath, std::ios::binary);
    if (!jar) throw bundleError("cannot open the archive '" + jarPath + "'");
    jarManifest manifest;
    try {
        manifest = readManifest(jar);
    } catch (const bundleError& unreadable) {
        throw bundleError("'" + jarPath + "' " + unreadable.what());
    }
    if (!haveGiven && manifest.mainClass.empty()) {
        throw bundleError("'" + jarPath +
                          "' names no Main-Class in its manifest; give the directives with --text "
                          "or --directives");
    }
    std::string lines = manifestDirectives(manifest, !haveGiven);
    if (!haveGiven) return lines;
    std::string splash;
    if (!manifest.splashImage.empty()) {
        jarManifest rest = manifest;
        rest.splashImage.clear();
        splash = "splash " + manifest.splashImage + "\n";
        lines = manifestDirectives(rest, false);
    }
    if (lines.empty() || given.empty() || given.back() == '\n') return splash + given + lines;
    return splash + given + "\n" + lines;
}
