// The Java runtime's libraries on Windows, loaded with their imports found
// beside them and in the runtime's bin folder, never on PATH.
#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "platform/wideText-win32.h"

namespace platform {

namespace {

// The full path of a path that names a folder (a bare file name stays as
// it is, for the system's own search).
std::wstring libraryFile(const char* path) {
    std::wstring file = wideText(path, CP_ACP);
    if (file.find_first_of(L"\\/:") == std::wstring::npos) return file;
    DWORD length = GetFullPathNameW(file.c_str(), 0, nullptr, nullptr);
    if (length == 0) return file;
    std::wstring full(length, L'\0');
    DWORD written = GetFullPathNameW(file.c_str(), length, &full[0], nullptr);
    if (written == 0 || written >= length) return file;
    full.resize(written);
    return full;
}

using addDllDirectoryFunction = DLL_DIRECTORY_COOKIE(WINAPI*)(PCWSTR);
using removeDllDirectoryFunction = BOOL(WINAPI*)(DLL_DIRECTORY_COOKIE);

// A folder in the search of the loads that ask for the user's folders,
// while the object lives.
class dllDirectory {
public:
    dllDirectory(addDllDirectoryFunction add, removeDllDirectoryFunction remove,
                 const std::wstring& folder)
        : remove_(remove), cookie_(folder.empty() ? nullptr : add(folder.c_str())) {}
    ~dllDirectory() {
        if (cookie_ != nullptr) remove_(cookie_);
    }
    dllDirectory(const dllDirectory&) = delete;
    dllDirectory& operator=(const dllDirectory&) = delete;

private:
    removeDllDirectoryFunction remove_;
    DLL_DIRECTORY_COOKIE cookie_;
};

}  // namespace

void* loadLibrary(const char* path, const char* javaHome) {
    std::wstring file = libraryFile(path);
    std::wstring bin;
    if (javaHome != nullptr && javaHome[0] != 0) {
        bin = libraryFile(javaHome);
        if (bin.back() != L'\\') bin += L'\\';
        bin += L"bin";
    }
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto add = reinterpret_cast<addDllDirectoryFunction>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "AddDllDirectory")));
    auto remove = reinterpret_cast<removeDllDirectoryFunction>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "RemoveDllDirectory")));
    if (add == nullptr || remove == nullptr) {
        // Windows Vista, and 7 without its 2011 loader update, know no
        // such flags: the runtime's bin takes the current folder's place
        // in the search instead (an empty text only removes it).
        SetDllDirectoryW(bin.c_str());
        return reinterpret_cast<void*>(LoadLibraryW(file.c_str()));
    }
    // The imports are looked for beside the library, in the runtime's
    // bin, in the program's folder and in the system folder; never in the
    // current folder or on PATH. A bare name has no folder of its own (the
    // system refuses the first flag for it).
    DWORD flags = LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
    if (file.find_first_of(L"\\/") != std::wstring::npos) flags |= LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR;
    dllDirectory runtimeBin(add, remove, bin);
    return reinterpret_cast<void*>(LoadLibraryExW(file.c_str(), nullptr, flags));
}

void* findSymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

}  // namespace platform
