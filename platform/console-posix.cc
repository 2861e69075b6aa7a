// Output and the display on POSIX systems: standard output and error, the
// VM's own output, and the display's presence and scale.
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace platform {

bool hasConsole() { return true; }

void writeOutput(bool toStandardError, const char* utf8) {
    std::FILE* stream = toStandardError ? stderr : stdout;
    std::fputs(utf8, stream);
    std::fflush(stream);
}

void showErrorBox(const char* utf8Text, const char*) {
    // No box exists here: the failure goes to standard output.
    std::string line = std::string(utf8Text) + "\n";
    writeOutput(false, line.c_str());
}

bool setApplicationId(const char*) { return false; }

bool attachParentConsole() { return false; }

void writeVmOutput(void* vmStream, const char* text, std::size_t length) {
    auto* stream = static_cast<std::FILE*>(vmStream);
    std::fwrite(text, 1, length, stream);
    std::fflush(stream);
}

bool hasDisplay() {
    ownedText display(environmentValue("DISPLAY"));
    return display != nullptr;
}

float displayScale() {
    for (const char* name : {"J2D_UISCALE", "GDK_SCALE"}) {
        ownedText value(environmentValue(name));
        if (!value) continue;
        double scale = std::strtod(value.get(), nullptr);
        if (scale >= 1) return static_cast<float>(static_cast<int>(scale));
    }
    return 1;
}

}  // namespace platform
