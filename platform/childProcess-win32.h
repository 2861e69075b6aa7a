// Starting a child process on Windows: the one way the launcher and the
// bundler create processes.
#pragma once

#include <windows.h>

#include <string>

#include "platform/kernelHandle-win32.h"

namespace platform {

// The standard handles a child gets in place of this process's; each must
// be inheritable.
struct standardHandles {
    HANDLE input;
    HANDLE output;
    HANDLE error;
};

// Creates the process program with commandLine (both UTF-16), inheriting
// the inheritable handles when inherit, with the creation flags flags and,
// when streams is given, those standard handles; child holds its handle.
// False when it cannot be created.
bool createProcess(const wchar_t* program, std::wstring commandLine, bool inherit, DWORD flags,
                   const standardHandles* streams, kernelHandle& child);

// Waits for child to end; its exit code, 1 when that cannot be told.
DWORD exitCodeOf(const kernelHandle& child);

}  // namespace platform
