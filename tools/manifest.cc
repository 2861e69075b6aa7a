#include "tools/manifest.h"

#include <cstdint>
#include <fstream>
#include <sstream>

#include "driver/littleEndian.h"
#include "tools/bundle.h"
#include "vmhost/jarEntry.h"

namespace {

constexpr std::size_t largestManifest = 16u << 20;
constexpr const char* manifestName = "META-INF/MANIFEST.MF";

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

jarManifest readManifest(const std::string& jarPath) {
    // The archive as a whole is judged as the bundle's writing judges it.
    {
        std::ifstream archive(jarPath, std::ios::binary);
        if (!archive) throw bundleError("cannot be opened");
        locateEndRecord(archive);
    }
    std::string text;
    switch (readJarEntry(jarPath.c_str(), manifestName, largestManifest, text, true)) {
    case jarEntryResult::found:
        return parseManifest(text);
    case jarEntryResult::missing:
        return jarManifest();
    case jarEntryResult::noArchive:
        throw bundleError("is not a ZIP archive that can be read");
    case jarEntryResult::damaged:
        throw bundleError("its manifest entry or central directory is damaged");
    case jarEntryResult::badChecksum:
        throw bundleError("its manifest does not match its checksum");
    case jarEntryResult::otherMethod:
        throw bundleError("its manifest is compressed in a way other than stored or deflated");
    case jarEntryResult::tooLarge:
        break;
    }
    throw bundleError("its manifest is larger than 16 MiB, or the archive is a ZIP64 one");
}

std::string manifestDirectives(const jarManifest& manifest, bool withMainClass) {
    std::string lines;
    if (withMainClass) lines += "mainclass " + manifest.mainClass + "\n";
    if (!manifest.splashImage.empty()) lines += "splash " + manifest.splashImage + "\n";
    for (const std::string& entry : manifest.addOpens) lines += "addopens " + entry + "\n";
    for (const std::string& entry : manifest.addExports) lines += "addexports " + entry + "\n";
    if (manifest.enableNativeAccess) lines += "vmparam --enable-native-access=ALL-UNNAMED\n";
    return lines;
}

std::string bundleDirectives(const std::string& jarPath, const std::string& given, bool haveGiven) {
    std::ifstream jar(jarPath, std::ios::binary);
    if (!jar) throw bundleError("cannot open the archive '" + jarPath + "'");
    jarManifest manifest;
    try {
        manifest = readManifest(jarPath);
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
