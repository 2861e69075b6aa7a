// The process on Windows: its program, its current folder, its environment
// and the user's language.
#include <windows.h>

#include <cstring>
#include <string>

#include "platform/ownedHandle.h"
#include "platform/platform.h"

namespace platform {

namespace {

// The environment block, released when its owner goes.
struct environmentBlockTraits {
    using type = char*;
    static char* none() { return nullptr; }
    static bool valid(char* block) { return block != nullptr; }
    static bool close(char* block) { return FreeEnvironmentStringsA(block) != 0; }
};
using environmentBlock = ownedHandle<environmentBlockTraits>;

}  // namespace

char* programPath() {
    // The module file name is built whole: a buffer too small for it makes
    // GetModuleFileNameA fill the buffer completely, so grow and ask again.
    std::string buffer(MAX_PATH, '\0');
    for (;;) {
        DWORD size = static_cast<DWORD>(buffer.size());
        DWORD length = GetModuleFileNameA(nullptr, &buffer[0], size);
        if (length < size) return duplicateBytes(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

char* currentDirectory() {
    std::string buffer(MAX_PATH, '\0');
    for (;;) {
        DWORD size = static_cast<DWORD>(buffer.size());
        DWORD length = GetCurrentDirectoryA(size, &buffer[0]);
        // Too small a buffer gets the size needed, with the NUL, back.
        if (length < size) return duplicateBytes(buffer.data(), length);
        buffer.resize(length);
    }
}

void removeEnvironmentValue(const char* name) { SetEnvironmentVariableA(name, nullptr); }

char* environmentValue(const char* name) {
    DWORD size = 4096;
    for (;;) {
        ownedText buffer(new char[size]);
        DWORD length = GetEnvironmentVariableA(name, buffer.get(), size);
        if (length == 0) return nullptr;  // not set, or empty
        if (length < size) return duplicateBytes(buffer.get(), length);
        size = length;  // the size needed, with the NUL: read it again whole
    }
}

void environmentEntries(stringArray& entries) {
    environmentBlock block(GetEnvironmentStringsA());
    if (!block.valid()) return;
    for (const char* entry = block.get(); *entry != 0; entry += std::strlen(entry) + 1) {
        entries.add(duplicateString(entry));
    }
}

languageName userLanguage() {
    return {static_cast<std::uint16_t>(GetUserDefaultLCID() & 0x3FF), {0, 0, 0}};
}

}  // namespace platform
