#include "config/environment.h"

#include <cstring>

#include "config/configFile.h"
#include "config/settings.h"
#include "driver/catalogue.h"
#include "driver/process.h"
#include "platform/platform.h"

char* environmentValue(const char* name) {
    // An empty name would match the hidden per-drive entries ("=C:=...")
    // on some systems; it names no variable.
    if (*name == 0) return nullptr;
    return platform::environmentValue(name);
}

void environmentNames(stringArray& list) {
    stringArray entries;
    platform::environmentEntries(entries);
    for (int i = 0; i < entries.size(); ++i) {
        const char* entry = entries[i];
        const char* equals = std::strchr(entry, '=');
        // Entries without a name, such as the per-drive current directories
        // ("=C:=C:\\work"), are no variables.
        if (equals == nullptr || equals == entry) continue;
        list.add(duplicateBytes(entry, static_cast<std::size_t>(equals - entry)));
    }
}

char* writeTempFile(const char* text) {
    ownedText path;
    switch (platform::writeTempFile(text, std::strlen(text), path)) {
    case platform::tempFileResult::written:
        return path.release();
    case platform::tempFileResult::noTempPath:
        raiseFailure(msg::noTempPath);
    case platform::tempFileResult::cannotCreate:
        raiseFailure(msg::cannotCreateTempFile);
    case platform::tempFileResult::cannotWrite:
        raiseFailure(msg::cannotWriteTempFile, path.get());
    case platform::tempFileResult::cannotOpen:
        break;
    }
    raiseFailure(msg::cannotOpenTempFile);
}

void copyEnv(configFile& reader, const char* argument) {
    ownedText value(environmentValue(argument));
    if (!value) return;
    stringBuffer option;
    option.append("-Dtarvik.copyenv.");
    option.append(argument);
    option.appendChar('=');
    option.append(value.get());
    reader.target->addVmParam(option.toString());
}

namespace {

// A properties reader ends a key at a space or ':' and takes a line whose
// first byte is '#' or '!' for a comment, so those bytes of a name are
// written as escapes too.
void appendPropertyKey(stringBuffer& out, const char* name) {
    ownedText copy(duplicateString(name));
    char* segment = copy.get();
    for (char* p = copy.get(); *p != 0; ++p) {
        bool ends = *p == ' ' || *p == ':' || (p == copy.get() && (*p == '#' || *p == '!'));
        if (!ends) continue;
        char c = *p;
        *p = 0;
        out.appendEscaped(segment);
        out.appendByteEscape(c);
        segment = p + 1;
    }
    out.appendEscaped(segment);
}

// A properties reader skips the blanks that open a value, so a leading space
// is written as an escape.
void appendPropertyValue(stringBuffer& out, const char* value) {
    if (*value == ' ') {
        out.appendByteEscape(' ');
        ++value;
    }
    out.appendEscaped(value);
}

}  // namespace

void exportEnv(configFile& reader) {
    stringArray names;
    environmentNames(names);
    stringBuffer contents;
    for (int i = 0; i < names.size(); ++i) {
        ownedText value(environmentValue(names[i]));
        if (!value) continue;
        appendPropertyKey(contents, names[i]);
        contents.appendChar('=');
        appendPropertyValue(contents, value.get());
        contents.append(lineEnd);
    }
    ownedText text(contents.toString());
    ownedText path(writeTempFile(text.get()));
    // Registered before anything else can fail, so that every ending of the
    // launch deletes the file: the launcher's destruction and the exit hook.
    reader.target->addTempFile(path.get());
    exitTempFiles.add(duplicateString(path.get()));
    reader.target->addVmParam(concatStrings("-Dtarvik.exportenv=", path.get()));
}
