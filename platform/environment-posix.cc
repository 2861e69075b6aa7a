// The process on POSIX systems: its program, its current folder, its
// environment and the user's language.
#include "platform/platform.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

extern char** environ;

namespace platform {

char* programPath() {
    std::string buffer(256, '\0');
    for (;;) {
        ssize_t length = readlink("/proc/self/exe", &buffer[0], buffer.size());
        if (length < 0) return duplicateString("");
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            return duplicateString(buffer.c_str());
        }
        buffer.resize(buffer.size() * 2);
    }
}

char* currentDirectory() {
    std::string buffer(256, '\0');
    while (getcwd(&buffer[0], buffer.size()) == nullptr) {
        if (errno != ERANGE) return duplicateString("/");
        buffer.resize(buffer.size() * 2);
    }
    return duplicateString(buffer.c_str());
}

void removeEnvironmentValue(const char* name) { unsetenv(name); }

char* environmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] == 0) return nullptr;
    return duplicateString(value);
}

void environmentEntries(stringArray& entries) {
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        entries.add(duplicateString(*entry));
    }
}

languageName userLanguage() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || value[0] == 0) continue;
        languageName name{0, {0, 0, 0}};
        for (int i = 0; i < 2 && value[i] != 0; ++i) name.code[i] = asciiLower(value[i]);
        return name;
    }
    return {0, {'e', 'n', 0}};
}

}  // namespace platform
