#include "driver/process.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/platform.h"

int savedArgc = 0;
char** savedArgv = nullptr;
char* executablePath = nullptr;
std::int32_t guiFlag = 0;
std::int32_t debugFlag = 0;
std::int32_t shellFlag = 0;
std::int32_t hookExitCode = 0;
javaVm* currentLauncher = nullptr;
stringArray exitTempFiles;
char* recordToMake = nullptr;

void trace(const char* format, ...) {
    if (!debugFlag) return;
    va_list arguments;
    va_start(arguments, format);
    va_list copy;
    va_copy(copy, arguments);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length > 0) {
        std::string line(static_cast<std::size_t>(length) + 1, '\0');
        std::vsnprintf(&line[0], line.size(), format, arguments);
        line.pop_back();
        platform::writeOutput(false, line.c_str());
    }
    va_end(arguments);
}
