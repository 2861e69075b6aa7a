// Fuzzes resolvePathWith on both path styles with arbitrary bases and paths.
//
// Input: one flags byte, then up to four texts separated by zero bytes:
// base, path, further path, current directory (missing texts are empty).
// Flags: bit 0 selects the POSIX rules (else Windows), bit 1 passes a null
// base, so that the current directory is the base.
//
// Besides the sanitizers, each run checks rules that hold for every input:
// - an absolute path ignores the base (on Windows it comes back with every
//   '/' turned into '\');
// - a null base is the same as the current directory passed as the base;
// - for a relative path:
//   - '/' and '\' separate components alike;
//   - a leading "./" changes nothing, and on Windows neither does a leading
//     "name/../";
//   - without ".." components the result starts with the base;
//   - resolving is a walk over the components, so resolving the path, a
//     separator and the further path in one step gives what resolving the
//     further path against the first result gives.
#include <cstdint>
#include <string>

#include "config/strings.h"
#include "fuzzTesting.h"

namespace {

struct resolver {
    pathStyle style;
    const std::string& currentDirectory;
    const std::string* base;  // null for the current directory

    std::string operator()(const std::string& path) const { return against(base, currentDirectory, path); }

    std::string against(const std::string* otherBase, const std::string& otherDirectory,
                        const std::string& path) const {
        ownedText result(resolvePathWith(style, otherDirectory.c_str(),
                                         otherBase != nullptr ? otherBase->c_str() : nullptr, path.c_str()));
        return result.get();
    }

    [[noreturn]] void broken(const std::string& rule, const std::string& path, const std::string& got,
                             const std::string& expected) const {
        fuzzFailure(rule + " (" + (style == pathStyle::windows ? "windows" : "posix") + ", base " +
                    (base != nullptr ? "\"" + *base + "\"" : "null") + ", current directory \"" +
                    currentDirectory + "\", path \"" + path + "\"): got \"" + got + "\", expected \"" + expected +
                    "\"");
    }

    // Checks that path resolves as reference does.
    void same(const std::string& rule, const std::string& path, const std::string& reference) const {
        const std::string got = (*this)(path);
        const std::string expected = (*this)(reference);
        if (got != expected) broken(rule, path, got, expected);
    }
};

bool isAbsolute(pathStyle style, const std::string& path) {
    if (!path.empty() && path[0] == '/') return true;
    return style == pathStyle::windows && path.size() >= 2 && path[1] == ':';
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool hasParentComponent(const std::string& path) {
    std::size_t start = 0;
    for (;;) {
        std::size_t end = path.find_first_of("/\\", start);
        if (path.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string texts[4];
    std::size_t field = 0;
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] != 0) {
            texts[field] += static_cast<char>(data[i]);
        } else if (++field == 4) {
            break;
        }
    }
    const std::string& baseText = texts[0];
    const std::string& path = texts[1];
    const std::string& further = texts[2];
    const std::string& currentDirectory = texts[3];
    const pathStyle style = (data[0] & 1) != 0 ? pathStyle::posix : pathStyle::windows;
    const resolver resolve{style, currentDirectory, (data[0] & 2) != 0 ? nullptr : &baseText};

    const std::string result = resolve(path);

    if (isAbsolute(style, path)) {
        const std::string elsewhere = resolve.against(&further, "elsewhere", path);
        if (elsewhere != result) resolve.broken("absolute path depends on the base", path, elsewhere, result);
        if (style == pathStyle::windows) {
            std::string expected = path;
            for (char& c : expected) {
                if (c == '/') c = '\\';
            }
            if (result != expected) resolve.broken("absolute Windows path", path, result, expected);
        }
        return 0;
    }

    const std::string& effectiveBase = resolve.base != nullptr ? *resolve.base : currentDirectory;
    if (resolve.base == nullptr) {
        const std::string explicitBase = resolve.against(&currentDirectory, "unused", path);
        if (explicitBase != result) resolve.broken("null base", path, result, explicitBase);
    }

    std::string backslashed = path;
    for (char& c : backslashed) {
        if (c == '/') c = '\\';
    }
    resolve.same("separators", backslashed, path);
    resolve.same("leading ./", "./" + path, path);
    if (style == pathStyle::windows) resolve.same("leading name/../", "fuzz/../" + path, path);

    if (!hasParentComponent(path) && result.compare(0, effectiveBase.size(), effectiveBase) != 0) {
        resolve.broken("result without .. starts with the base", path, result, effectiveBase + "...");
    }

    // The joined path is relative exactly when both parts are; a separator
    // at the end of the first part would add an empty component.
    if (!path.empty() && !isSeparator(path.back()) && !isAbsolute(style, further)) {
        for (char separator : {'/', '\\'}) {
            const std::string joined = path + separator + further;
            const std::string inOneStep = resolve(joined);
            const std::string inTwoSteps = resolve.against(&result, "unused", further);
            if (inOneStep != inTwoSteps) {
                resolve.broken("components walked in two steps", joined, inOneStep, inTwoSteps);
            }
        }
    }
    return 0;
}
