// An exported function of a system library, loaded on first use.
#pragma once

#include <windows.h>

namespace platform {

// The function name of library (loaded now if it is not yet), or null. A
// launch that never shows a dialog or names an identity never loads the
// library that does it.
template <typename function>
function systemFunction(const wchar_t* library, const char* name) {
    HMODULE module = LoadLibraryW(library);
    if (module == nullptr) return nullptr;
    return reinterpret_cast<function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace platform
