// splashscreen.dll of the test runtime home: stands for the Java runtime's
// splash screen library. It records each call, with its arguments, in the
// test VM's log (ZEMBRA_TESTVM_LOG), so that a test sees what the launcher
// handed it and in which order against the VM's creation.
#include <windows.h>

#include <cstdio>
#include <string>

#include "logText.h"

namespace {

void logLine(const std::string& line) {
    char path[4096];
    DWORD length = GetEnvironmentVariableA("ZEMBRA_TESTVM_LOG", path, sizeof path);
    if (length == 0 || length >= sizeof path) return;
    if (FILE* f = std::fopen(path, "ab")) {
        std::fputs(line.c_str(), f);
        std::fputc('\n', f);
        std::fclose(f);
    }
}

}  // namespace

extern "C" {

__declspec(dllexport) void SplashInit() { logLine("splash-init"); }

__declspec(dllexport) void SplashSetScaleFactor(float scale) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(scale));
    logLine(std::string("splash-scale ") + text);
}

__declspec(dllexport) int SplashLoadMemory(void* data, int size) {
    logLine("splash-memory " +
            escaped(std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))));
    return 1;
}

__declspec(dllexport) int SplashLoadFile(const char* fileName) {
    logLine("splash-file " + escaped(fileName));
    return 1;
}

__declspec(dllexport) void SplashSetFileJarName(const char* fileName, const char* jarName) {
    logLine("splash-name " + escaped(fileName));
    logLine("splash-jar " + escaped(jarName != nullptr ? jarName : "(none)"));
}
}
