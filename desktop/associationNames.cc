// The names a file association is made of, derived from the launcher's own
// path and from the application's arguments.
#include <cstring>

#include "config/strings.h"
#include "desktop/fileAssociation.h"
#include "driver/process.h"

dottedExtension::dottedExtension(const char* extension) : text_(extension), owned_(nullptr) {
    if (extension[0] != '.') {
        owned_ = concatStrings(".", extension);
        text_ = owned_;
    }
}

dottedExtension::~dottedExtension() { delete[] owned_; }

char* ddeName(const char* programPath) {
    std::size_t end = std::strlen(programPath);
    // The extension with its dot, whatever it is, then the 'W' of the GUI
    // program's name, so that Viewer.exe and ViewerW.exe share their name.
    end = end > 4 ? end - 4 : 0;
    if (end > 0 && (programPath[end - 1] == 'W' || programPath[end - 1] == 'w')) --end;
    std::size_t start = end;
    while (start > 0 && programPath[start - 1] != '\\') --start;
    char* name = duplicateBytes(programPath + start, end - start);
    trace("DDE Name = '%s'\n", name);
    return name;
}

char* fileTypeName(const char* dotted, const char* launcherPath) {
    ownedText application(ddeName(launcherPath));
    const char* bare = dotted[0] == '.' ? dotted + 1 : dotted;
    stringBuffer name;
    name.append(application.get());
    name.appendChar('.');
    name.append(bare);
    name.append("File");
    return name.toString();
}

char* completedIcon(const char* icon, const char* programPath) {
    return icon[0] == ',' ? concatStrings(programPath, icon) : duplicateString(icon);
}

char* openCommand(const char* programPath) { return concatStrings(programPath, " +SHELL \"%1\""); }
