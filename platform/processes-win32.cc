// Processes and threads on Windows: the program search on PATH, the started,
// replacing and detached children, and the VM's thread.
#include <windows.h>

#include <string>

#include "platform/childProcess-win32.h"
#include "platform/kernelHandle-win32.h"
#include "platform/platform.h"
#include "platform/quoteArgument.h"
#include "platform/searchPath.h"
#include "platform/wideText-win32.h"

namespace platform {

char* findProgramOnPath(const char* name) {
    ownedText search(environmentValue("PATH"));
    if (!search) return nullptr;
    stringArray directories;
    searchPathFolders(search.get(), directories);
    for (int i = 0; i < directories.size(); ++i) {
        std::string candidate = std::string(directories[i]) + "\\" + name;
        if (!isFile(candidate.c_str())) continue;
        DWORD length = GetFullPathNameA(candidate.c_str(), 0, nullptr, nullptr);
        if (length == 0) continue;
        std::string full(length, '\0');
        DWORD written = GetFullPathNameA(candidate.c_str(), length, &full[0], nullptr);
        if (written == 0 || written >= length) continue;
        return duplicateBytes(full.data(), written);
    }
    return nullptr;
}

namespace {

// Creates the process program with the command line commandLine, both in
// the program's code page, as createProcess does.
bool createProcess(const char* program, const char* commandLine, bool inherit, DWORD flags,
                   kernelHandle& child) {
    return createProcess(wideText(program, CP_ACP).c_str(), wideText(commandLine, CP_ACP), inherit,
                         flags, nullptr, child);
}

int countArguments(char** argv) {
    int argc = 0;
    while (argv[argc] != nullptr) ++argc;
    return argc;
}

}  // namespace

startResult startProgram(const char* program, int argc, char** argv) {
    ownedText commandLine(windowsCommandLine(argc, argv));
    // CreateProcess takes at most 32,767 characters of UTF-16 with the NUL;
    // it refuses a longer line.
    std::wstring line = wideText(commandLine.get(), CP_ACP);
    if (line.empty() || line.size() + 1 > static_cast<std::size_t>(maximumCommandLine))
        return startResult::tooLong;
    kernelHandle child;
    return createProcess(wideText(program, CP_ACP).c_str(), line, true, 0, nullptr, child)
               ? startResult::started
               : startResult::failed;
}

void replaceProcess(const char* program, char** argv) {
    ownedText commandLine(windowsCommandLine(countArguments(argv), argv));
    kernelHandle child;
    if (!createProcess(program, commandLine.get(), true, 0, child)) return;
    ExitProcess(exitCodeOf(child));
}

bool startDetached(const char* program, char** argv, const char* variable, const char* value) {
    ownedText commandLine(windowsCommandLine(countArguments(argv), argv));
    // The child inherits the environment block as it is when it starts:
    // the variable is set for that moment only.
    if (!SetEnvironmentVariableA(variable, value)) return false;
    // No handle is inherited, the standard ones neither: the child's
    // standard input, output and error are none.
    kernelHandle child;
    bool started = createProcess(
        program, commandLine.get(), false,
        DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | IDLE_PRIORITY_CLASS | CREATE_NO_WINDOW,
        child);
    SetEnvironmentVariableA(variable, nullptr);
    return started;
}

void setFloatingPointControl() {
    // Exceptions masked (bits 0-5), 53-bit precision (bits 8-9 = 10),
    // rounding to nearest (bits 10-11 = 00); the other bits stay. Both
    // Windows targets have the x87 unit.
    unsigned short control = 0;
    __asm__ __volatile__("fnstcw %0" : "=m"(control));
    control = static_cast<unsigned short>((control & ~0x0F3F) | 0x023F);
    __asm__ __volatile__("fldcw %0" : : "m"(control));
}

namespace {
struct threadStart {
    void (*body)(void*);
    void* context;
};

DWORD WINAPI runThread(LPVOID argument) {
    auto* start = static_cast<threadStart*>(argument);
    start->body(start->context);
    return 0;
}
}  // namespace

void runOnVmThread(void (*body)(void*), void* context, std::size_t stackSize) {
    if (stackSize == 0) {
        body(context);
        return;
    }
    threadStart start{body, context};
    HANDLE thread = CreateThread(nullptr, stackSize, runThread, &start,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) {
        body(context);  // no thread of that size to be had: host the VM here
        return;
    }
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

}  // namespace platform
