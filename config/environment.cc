// The environment directives: "copyenv" hands one variable to the
// application as a system property, "exportenv" writes the whole environment
// into a temporary file in the Java properties format.
#include <cstring>

#include "config/configFile.h"
#include "driver/launcher.h"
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
        std::size_t length = static_cast<std::size_t>(equals - entry);
        char* name = new char[length + 1];
        std::memcpy(name, entry, length);
        name[length] = 0;
        list.add(name);
    }
}

char* writeTempFile(const char* text) { return platform::writeTempFile(text, std::strlen(text)); }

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

void appendCodeEscape(stringBuffer& out, char c) {
    static const char hexDigits[] = "0123456789abcdef";
    unsigned char byte = static_cast<unsigned char>(c);
    out.append("\\u00");
    out.appendChar(hexDigits[byte >> 4]);
    out.appendChar(hexDigits[byte & 15]);
}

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
        appendCodeEscape(out, c);
        segment = p + 1;
    }
    out.appendEscaped(segment);
}

// A properties reader skips the blanks that open a value, so a leading space
// is written as an escape.
void appendPropertyValue(stringBuffer& out, const char* value) {
    if (*value == ' ') {
        appendCodeEscape(out, ' ');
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
