#include "config/userFiles.h"

#include <cstring>
#include <string>

#include "config/configFile.h"
#include "config/settings.h"
#include "driver/catalogue.h"
#include "driver/process.h"
#include "platform/platform.h"

namespace {

bool isSeparator(char c) {
    return c == '/' || (platform::nativePathStyle == pathStyle::windows && c == '\\');
}

// Calls line with every line of text, blanks around it dropped, skipping
// empty lines and those that begin with '#'.
template <typename handler>
void eachLine(const char* text, handler line) {
    eachTrimmedLine(text, [&](const char* start, const char* stop) {
        if (start < stop && *start != '#') line(start, static_cast<std::size_t>(stop - start));
    });
}

}  // namespace

char* userProgramName(const char* programPath) {
    const char* name = programPath;
    for (const char* c = programPath; *c != 0; ++c) {
        if (isSeparator(*c)) name = c + 1;
    }
    std::size_t length = std::strlen(name);
    if (platform::nativePathStyle == pathStyle::windows) {
        if (const char* dot = std::strrchr(name, '.')) {
            if (dot != name) length = static_cast<std::size_t>(dot - name);
        }
    }
    return duplicateBytes(name, length);
}

char* userFilePath(const char* programPath, const char* suffix) {
    ownedText name(userProgramName(programPath));
    if (name[0] == 0) return nullptr;
    ownedText folder(platform::userSettingsFolder(name.get()));
    if (!folder) return nullptr;
    const char separator[] = {platform::nativePathStyle == pathStyle::windows ? '\\' : '/', 0};
    ownedText file(concatStrings(name.get(), suffix));
    ownedText joined(concatStrings(folder.get(), separator));
    return concatStrings(joined.get(), file.get());
}

char* readUserFile(const char* path) {
    if (!platform::pathExists(path)) return nullptr;
    // Opened once to be judged: only a regular file opens, and it opens
    // without waiting for anyone.
    std::int64_t size = openForRead(path)->size();
    if (size > maxUserFileSize) raiseFailure(msg::userFileTooLarge, path);
    ownedText text(readBlock(path, 0, static_cast<std::int32_t>(size < 0 ? 0 : size)));
    const char bom[] = "\xEF\xBB\xBF";
    if (std::strncmp(text.get(), bom, 3) == 0) return duplicateString(text.get() + 3);
    return text.release();
}

void addUserVmOptions(javaVm& launcher, const char* programPath) {
    if (!launcher.userVmOptions) {
        trace("User VM options: turned off by the directives\n");
        return;
    }
    ownedText path(userFilePath(programPath, ".vmoptions"));
    if (!path) {
        trace("User VM options: the user has no settings folder\n");
        return;
    }
    ownedText text(readUserFile(path.get()));
    if (!text) {
        trace("User VM options: no file %s\n", path.get());
        return;
    }
    trace("User VM options from %s\n", path.get());
    eachLine(text.get(), [&](const char* option, std::size_t length) {
        launcher.addVmParam(duplicateBytes(option, length));
    });
}

char* settingsValue(const char* text, const char* key) {
    const std::size_t keyLength = std::strlen(key);
    ownedText found;
    eachLine(text, [&](const char* line, std::size_t length) {
        if (length > keyLength + 1 && std::strncmp(line, key, keyLength) == 0 &&
            line[keyLength] == '=') {
            found.reset(duplicateBytes(line + keyLength + 1, length - keyLength - 1));
        }
    });
    return found.release();
}
