#include "platform/childProcess-win32.h"

namespace platform {

bool createProcess(const wchar_t* program, std::wstring commandLine, bool inherit, DWORD flags,
                   const standardHandles* streams, kernelHandle& child) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (streams != nullptr) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = streams->input;
        startup.hStdOutput = streams->output;
        startup.hStdError = streams->error;
    }
    PROCESS_INFORMATION process{};
    // The system may write into the command line: it is this call's own copy.
    if (!CreateProcessW(program, &commandLine[0], nullptr, nullptr, inherit ? TRUE : FALSE, flags,
                        nullptr, nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    child = kernelHandle(process.hProcess);
    return true;
}

DWORD exitCodeOf(const kernelHandle& child) {
    DWORD code = 1;
    WaitForSingleObject(child.get(), INFINITE);
    GetExitCodeProcess(child.get(), &code);
    return code;
}

}  // namespace platform
