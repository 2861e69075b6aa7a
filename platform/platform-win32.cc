// The operating-system services on Windows, through the ANSI Win32 calls.
// Texts are byte strings in the process's ANSI code page (UTF-8 wherever the
// program's manifest takes effect); only the console and the message box get
// UTF-16, converted from the UTF-8 catalogue texts.
// winsock2.h must come before windows.h, and windows.h before iphlpapi.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <aclapi.h>
#include <commctrl.h>
#include <shobjidl.h>

#include <iphlpapi.h>
#include <sddl.h>
#include <winternl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kernelHandle-win32.h"
#include "platform/ownedHandle.h"
#include "platform/platform.h"
#include "platform/quoteArgument.h"
#include "platform/searchPath.h"

namespace platform {

namespace {

// A directory search, ended when its owner goes.
struct fileSearchTraits {
    using type = HANDLE;
    static HANDLE none() { return INVALID_HANDLE_VALUE; }
    static bool valid(HANDLE handle) { return handle != INVALID_HANDLE_VALUE; }
    static bool close(HANDLE handle) { return FindClose(handle) != 0; }
};
using fileSearch = ownedHandle<fileSearchTraits>;

// The environment block, released when its owner goes.
struct environmentBlockTraits {
    using type = char*;
    static char* none() { return nullptr; }
    static bool valid(char* block) { return block != nullptr; }
    static bool close(char* block) { return FreeEnvironmentStringsA(block) != 0; }
};
using environmentBlock = ownedHandle<environmentBlockTraits>;

// A socket, closed when its owner goes.
struct socketTraits {
    using type = SOCKET;
    static SOCKET none() { return INVALID_SOCKET; }
    static bool valid(SOCKET s) { return s != INVALID_SOCKET; }
    static bool close(SOCKET s) { return closesocket(s) != SOCKET_ERROR; }
};
using tcpSocket = ownedHandle<socketTraits>;

// UTF-8 text (or text in another code page) as UTF-16 for the
// wide-character interfaces.
std::wstring wideText(const char* text, UINT codePage = CP_UTF8) {
    int length = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    if (length <= 1) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text, -1, &wide[0], length);
    wide.resize(static_cast<std::size_t>(length) - 1);  // without the NUL
    return wide;
}

// An exported function of a system library, loaded on first use, so that a
// launch that never shows the dialog never loads the library.
template <typename function>
function systemFunction(const wchar_t* library, const char* name) {
    HMODULE module = LoadLibraryW(library);
    if (module == nullptr) return nullptr;
    return reinterpret_cast<function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// A path in the program's code page as a wide path for the file
// functions. An absolute path that reaches MAX_PATH gets the "\\?\" form,
// with which the wide functions take up to 32,767 characters on every
// Windows and Wine, whatever the system's long-path setting; the ANSI
// functions stop at MAX_PATH there.
std::wstring widePath(const char* path) {
    std::wstring wide;
    int length = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    if (length > 1) {
        wide.resize(static_cast<std::size_t>(length));
        MultiByteToWideChar(CP_ACP, 0, path, -1, &wide[0], length);
        wide.resize(static_cast<std::size_t>(length) - 1);
    }
    if (wide.size() < MAX_PATH) return wide;
    for (wchar_t& c : wide) {
        if (c == L'/') c = L'\\';
    }
    if (wide.size() >= 3 && wide[1] == L':' && wide[2] == L'\\') return L"\\\\?\\" + wide;
    if (wide.compare(0, 2, L"\\\\") == 0 && wide.compare(0, 4, L"\\\\?\\") != 0 &&
        wide.compare(0, 4, L"\\\\.\\") != 0)
        return L"\\\\?\\UNC" + wide.substr(1);
    return wide;
}

}  // namespace

char* programPath() {
    // The module file name is built whole: a buffer too small for it makes
    // GetModuleFileNameA fill the buffer completely, so grow and ask again.
    std::string buffer(MAX_PATH, '\0');
    for (;;) {
        DWORD size = static_cast<DWORD>(buffer.size());
        DWORD length = GetModuleFileNameA(nullptr, &buffer[0], size);
        if (length < size) return duplicateBytes(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

char* currentDirectory() {
    std::string buffer(MAX_PATH, '\0');
    for (;;) {
        DWORD size = static_cast<DWORD>(buffer.size());
        DWORD length = GetCurrentDirectoryA(size, &buffer[0]);
        // Too small a buffer gets the size needed, with the NUL, back.
        if (length < size) return duplicateBytes(buffer.data(), length);
        buffer.resize(length);
    }
}

// readFile

readFile::readFile(const char* path)
    : handle_(reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE)) {
    HANDLE file = CreateFileW(widePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    // Only a file on disk is read: a device ("NUL", "CON" in any folder) or
    // a pipe has no size to read up to, and a read of it may wait.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
}

readFile::~readFile() {
    if (valid()) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool readFile::valid() const { return reinterpret_cast<HANDLE>(handle_) != INVALID_HANDLE_VALUE; }

std::int64_t readFile::size() const {
    if (!valid()) return -1;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(reinterpret_cast<HANDLE>(handle_), &size)) return -1;
    return static_cast<std::int64_t>(size.QuadPart);
}

std::size_t readFile::readAt(std::int64_t offset, char* buffer, std::size_t count) const {
    if (!valid()) return 0;
    HANDLE file = reinterpret_cast<HANDLE>(handle_);
    LARGE_INTEGER position;
    position.QuadPart = offset;
    // Reading from wherever the pointer stayed would give the wrong bytes.
    if (!SetFilePointerEx(file, position, nullptr, FILE_BEGIN)) return 0;
    DWORD wanted = count > MAXDWORD ? MAXDWORD : static_cast<DWORD>(count);
    DWORD got = 0;
    if (!ReadFile(file, buffer, wanted, &got, nullptr)) return 0;
    return got;
}

void searchDirectory(const char* directory, const char* extension,
                     const std::function<void(const char* name)>& found) {
    std::string pattern = std::string(directory) + "\\*." + extension;
    WIN32_FIND_DATAA entry;
    fileSearch search(FindFirstFileA(pattern.c_str(), &entry));
    if (!search.valid()) return;
    do {
        found(entry.cFileName);
    } while (FindNextFileA(search.get(), &entry));
}

void removeEnvironmentValue(const char* name) { SetEnvironmentVariableA(name, nullptr); }

char* environmentValue(const char* name) {
    DWORD size = 4096;
    for (;;) {
        ownedText buffer(new char[size]);
        DWORD length = GetEnvironmentVariableA(name, buffer.get(), size);
        if (length == 0) return nullptr;  // not set, or empty
        if (length < size) return duplicateBytes(buffer.get(), length);
        size = length;  // the size needed, with the NUL: read it again whole
    }
}

void environmentEntries(stringArray& entries) {
    environmentBlock block(GetEnvironmentStringsA());
    if (!block.valid()) return;
    for (const char* entry = block.get(); *entry != 0; entry += std::strlen(entry) + 1) {
        entries.add(duplicateString(entry));
    }
}

namespace {

// A temporary file that must not outlive the process, with the launcher's
// own handle on it (write access, every kind of sharing, so that the
// application can open the file as it pleases) and the file's identity.
// Watched files form a list that only grows, its nodes never freed, so that
// a console control handler or an exit handler can walk it at any moment;
// removed tells whether the file has been dealt with, so that it is deleted
// once (a later process may get the same name).
struct watchedFile {
    char* path;
    HANDLE handle;
    DWORD volume;
    DWORD indexHigh;
    DWORD indexLow;
    watchedFile* next;
    std::atomic<bool> removed;
};

std::atomic<watchedFile*> watchedFiles{nullptr};

// Temporary files being made: a file is on disk a moment before it is on
// the list, and a console control event in that moment must not miss it.
std::atomic<int> tempFilesBeingMade{0};

struct makingTempFile {
    makingTempFile() { ++tempFilesBeingMade; }
    ~makingTempFile() { --tempFilesBeingMade; }
    makingTempFile(const makingTempFile&) = delete;
    makingTempFile& operator=(const makingTempFile&) = delete;
};

using queryObject = LONG(NTAPI*)(HANDLE, ULONG, void*, ULONG, ULONG*);

// The name of a handle's object type ("File", "Key", ...), as
// NtQueryObject's class 2 (ObjectTypeInformation) reports it; empty when
// the query fails.
std::wstring objectType(queryObject query, HANDLE handle) {
    alignas(PUBLIC_OBJECT_TYPE_INFORMATION) unsigned char buffer[1024];
    if (query(handle, 2, buffer, sizeof buffer, nullptr) != 0) return {};
    const UNICODE_STRING& name =
        reinterpret_cast<PUBLIC_OBJECT_TYPE_INFORMATION*>(buffer)->TypeName;
    return std::wstring(name.Buffer, name.Length / sizeof(wchar_t));
}

// Closes every handle of this process, other than the launcher's own, that
// is open on the watched file. Java opens a file without delete sharing, so
// nothing deletes the file while the application holds it; this runs only
// when the process is ending and the deletion failed for that reason.
// Only this process's handles are walked, by value: handle values are
// multiples of 4 handed out from the lowest free one, so the walk ends once
// it has met as many as the process holds or, where that count is unknown
// (Wine), after a long run of unused values. (The system-wide handle table
// would do too, but Wine's server can fail while it builds that table.)
// Only disk files of the same object type as the launcher's handle are
// looked at (the check of a pipe could wait on a read in progress).
void closeHandlesOn(const watchedFile& file) {
    auto query = reinterpret_cast<queryObject>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryObject")));
    if (query == nullptr) return;
    const std::wstring fileType = objectType(query, file.handle);
    if (fileType.empty()) return;
    DWORD count = 0;
    if (!GetProcessHandleCount(GetCurrentProcess(), &count)) count = 0;
    const unsigned gapBound = count > 0 ? 65536 : 4096;
    const ULONG_PTR own = reinterpret_cast<ULONG_PTR>(file.handle);
    DWORD seen = 0;
    unsigned gap = 0;
    for (ULONG_PTR value = 4; gap < gapBound && (count == 0 || seen < count); value += 4) {
        HANDLE other = reinterpret_cast<HANDLE>(value);
        DWORD flags;
        if (!GetHandleInformation(other, &flags)) {
            ++gap;
            continue;
        }
        gap = 0;
        ++seen;
        if (value == own || objectType(query, other) != fileType) continue;
        BY_HANDLE_FILE_INFORMATION info;
        if (GetFileType(other) == FILE_TYPE_DISK && GetFileInformationByHandle(other, &info) &&
            info.dwVolumeSerialNumber == file.volume && info.nFileIndexHigh == file.indexHigh &&
            info.nFileIndexLow == file.indexLow) {
            CloseHandle(other);
        }
    }
}

// DeleteFileA, also of a read-only file (the Java VM makes its class-data
// archives read-only).
bool deleteAnyFile(const char* path) {
    if (DeleteFileA(path)) return true;
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0)
        return false;
    return SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY) && DeleteFileA(path);
}

// The contents go first, through the launcher's handle, so that even a
// file that cannot be deleted keeps nothing of the environment.
void removeWatched(watchedFile& file) {
    if (file.removed.exchange(true)) return;
    if (file.handle == INVALID_HANDLE_VALUE) {
        // A file that something else writes: only its name is known.
        deleteAnyFile(file.path);
        return;
    }
    SetFilePointer(file.handle, 0, nullptr, FILE_BEGIN);
    SetEndOfFile(file.handle);
    if (!DeleteFileA(file.path) && GetLastError() == ERROR_SHARING_VIOLATION) {
        closeHandlesOn(file);
        DeleteFileA(file.path);
    }
    CloseHandle(file.handle);
}

void removeAtExit() { removeTempFiles(); }

BOOL WINAPI onConsoleControl(DWORD) {
    // The handler runs on a thread of its own: it waits, a second at most,
    // for a file being made to be on the list.
    for (int waited = 0; waited < 1000 && tempFilesBeingMade.load() > 0; ++waited) Sleep(1);
    removeTempFiles();
    return FALSE;  // the next handler, in the end the system's, ends the process
}

// The last exit handler of the process: a TLS callback, which Windows calls
// when the process ends through ExitProcess, also when the Java VM's own C
// runtime ends it (HotSpot does so after -Xshare:dump) and this program's
// exit handlers do not run. Wine does not call it for the program itself.
void NTAPI onProcessEvent(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_PROCESS_DETACH) removeTempFiles();
}

}  // namespace

// Placed among the C runtime's TLS callbacks (.CRT$XLA to .CRT$XLZ).
extern "C" __attribute__((section(".CRT$XLY"), used)) const PIMAGE_TLS_CALLBACK zembraExitCallback =
    onProcessEvent;

tempFileResult writeTempFile(const char* data, std::size_t size, ownedText& path) {
    std::string directory(MAX_PATH + 1, '\0');
    for (;;) {
        DWORD room = static_cast<DWORD>(directory.size());
        DWORD length = GetTempPathA(room, &directory[0]);
        if (length == 0) return tempFileResult::noTempPath;
        if (length < room) break;
        directory.resize(length);  // the size needed, with the NUL
    }
    // GetTempFileNameA writes at most MAX_PATH bytes and fails by itself
    // for a directory too long to leave room for the name.
    char name[MAX_PATH];
    makingTempFile making;
    if (GetTempFileNameA(directory.c_str(), "JEn", 0, name) == 0)
        return tempFileResult::cannotCreate;
    HANDLE file =
        CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // GetTempFileNameA has created the file; nothing would delete it.
        DeleteFileA(name);
        return tempFileResult::cannotOpen;
    }
    watchedFile* node = nullptr;
    try {
        node = new watchedFile{duplicateString(name), file, 0, 0, 0, nullptr, {false}};
        path.reset(duplicateString(name));
    } catch (...) {
        if (node != nullptr) delete[] node->path;
        delete node;
        CloseHandle(file);
        DeleteFileA(name);
        throw;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(file, &info)) {
        node->volume = info.dwVolumeSerialNumber;
        node->indexHigh = info.nFileIndexHigh;
        node->indexLow = info.nFileIndexLow;
    }
    node->next = watchedFiles.load();
    while (!watchedFiles.compare_exchange_weak(node->next, node)) {
    }
    const char* rest = data;
    std::size_t left = size;
    while (left > 0) {
        DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(file, rest, chunk, &written, nullptr) || written == 0) break;
        rest += written;
        left -= written;
    }
    if (left > 0) {
        deleteFile(name);
        return tempFileResult::cannotWrite;
    }
    return tempFileResult::written;
}

void watchTempFile(const char* path) {
    auto* node =
        new watchedFile{duplicateString(path), INVALID_HANDLE_VALUE, 0, 0, 0, nullptr, {false}};
    node->next = watchedFiles.load();
    while (!watchedFiles.compare_exchange_weak(node->next, node)) {
    }
}

void deleteFile(const char* path) {
    for (watchedFile* node = watchedFiles.load(); node != nullptr; node = node->next) {
        if (std::strcmp(node->path, path) == 0) {
            removeWatched(*node);
            return;
        }
    }
    deleteAnyFile(path);
}

void removeTempFiles() {
    for (watchedFile* node = watchedFiles.load(); node != nullptr; node = node->next)
        removeWatched(*node);
}

void guardTempFiles() {
    std::atexit(removeAtExit);
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

bool isFile(const char* path) {
    DWORD attributes = GetFileAttributesW(widePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool regularFileFacts(const char* path, fileFacts& facts) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(widePath(path).c_str(), GetFileExInfoStandard, &data)) return false;
    if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
        return false;
    facts.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                                           data.nFileSizeLow);
    facts.modified = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
        data.ftLastWriteTime.dwLowDateTime);
    return true;
}

char* userClassCacheFolder() {
    ownedText local(environmentValue("LOCALAPPDATA"));
    if (!local) return nullptr;
    return concatStrings(local.get(), "\\ZembraW\\classcache");
}

char* userSettingsFolder(const char* name) {
    ownedText roaming(environmentValue("APPDATA"));
    if (!roaming) return nullptr;
    ownedText folder(concatStrings(roaming.get(), "\\"));
    return concatStrings(folder.get(), name);
}

bool pathExists(const char* path) {
    return GetFileAttributesW(widePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool makeFolders(const char* path) {
    std::string folder = path;
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    DWORD attributes = GetFileAttributesA(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    std::size_t separator = folder.find_last_of("\\/");
    // Nothing above a drive's or a share's root is made here.
    if (separator != std::string::npos && separator > 2 &&
        !makeFolders(folder.substr(0, separator).c_str()))
        return false;
    if (CreateDirectoryA(folder.c_str(), nullptr)) return true;
    attributes = GetFileAttributesA(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

namespace {

// The SID of this process's user, in a buffer of its own; empty when the
// token cannot be read.
std::vector<unsigned char> processUserSid() {
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken)) return {};
    kernelHandle token(rawToken);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
        return {};
    PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    std::vector<unsigned char> copy(GetLengthSid(sid));
    if (!CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid)) return {};
    return copy;
}

// Whether sid is one that may write the user's files anyway: the system
// and the administrators.
bool isTrustedSid(PSID sid, PSID user) {
    if (EqualSid(sid, user)) return true;
    return IsWellKnownSid(sid, WinLocalSystemSid) ||
           IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
}

// A security descriptor from LocalAlloc, freed when its owner goes.
struct localMemoryTraits {
    using type = PSECURITY_DESCRIPTOR;
    static PSECURITY_DESCRIPTOR none() { return nullptr; }
    static bool valid(PSECURITY_DESCRIPTOR memory) { return memory != nullptr; }
    static bool close(PSECURITY_DESCRIPTOR memory) { return LocalFree(memory) == nullptr; }
};
using localMemory = ownedHandle<localMemoryTraits>;

// Whether path (a folder when folder, else a file) is no reparse point, is
// owned by the user, and grants write to nobody else.
bool isPrivate(const char* path, bool folder) {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
        ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != folder)
        return false;
    std::vector<unsigned char> user = processUserSid();
    if (user.empty()) return false;
    PSID owner = nullptr;
    PACL access = nullptr;
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (GetNamedSecurityInfoA(path, SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                              nullptr, &access, nullptr, &raw) != ERROR_SUCCESS)
        return false;
    localMemory descriptor(raw);
    // No access list at all grants everything to everyone.
    if (owner == nullptr || !EqualSid(owner, user.data()) || access == nullptr) return false;
    constexpr DWORD writing = GENERIC_WRITE | GENERIC_ALL | WRITE_DAC | WRITE_OWNER | DELETE |
                              FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                              FILE_WRITE_ATTRIBUTES | FILE_DELETE_CHILD;
    for (DWORD i = 0; i < access->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(access, i, &entry)) return false;
        auto* header = static_cast<ACE_HEADER*>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        if ((allowed->Mask & writing) != 0 &&
            !isTrustedSid(reinterpret_cast<PSID>(&allowed->SidStart), user.data()))
            return false;
    }
    return true;
}

}  // namespace

privateFolderResult privateFolder(const char* folder, ownedText& path) {
    if (!makeFolders(folder)) return privateFolderResult::cannotMake;
    std::vector<unsigned char> user = processUserSid();
    char* rawSid = nullptr;
    if (user.empty() || !ConvertSidToStringSidA(user.data(), &rawSid))
        return privateFolderResult::cannotMake;
    std::string sid = rawSid;
    LocalFree(rawSid);
    std::string mine = folder;
    while (mine.size() > 3 && (mine.back() == '\\' || mine.back() == '/')) mine.pop_back();
    mine += "\\" + sid;
    // Full access for the user alone, inherited by what is made inside,
    // and none from the folder above.
    std::string sddl = "D:P(A;OICI;FA;;;" + sid + ")";
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &raw,
                                                              nullptr))
        return privateFolderResult::cannotMake;
    localMemory descriptor(raw);
    SECURITY_ATTRIBUTES security = {sizeof security, descriptor.get(), FALSE};
    if (!CreateDirectoryA(mine.c_str(), &security) && GetLastError() != ERROR_ALREADY_EXISTS)
        return privateFolderResult::cannotMake;
    if (!isPrivate(mine.c_str(), true)) return privateFolderResult::notPrivate;
    path.reset(duplicateString(mine.c_str()));
    return privateFolderResult::made;
}

bool isPrivateFile(const char* path) { return isPrivate(path, false); }

bool replaceFile(const char* from, const char* to) {
    // A read-only file is not replaced: the Java VM makes its archives so.
    DWORD attributes = GetFileAttributesA(to);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        SetFileAttributesA(to, attributes & ~FILE_ATTRIBUTE_READONLY);
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}

bool writeWholeFile(const char* path, const char* data, std::size_t size) {
    kernelHandle file(CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return false;
    const char* rest = data;
    std::size_t left = size;
    while (left > 0) {
        DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(file.get(), rest, chunk, &written, nullptr) || written == 0) return false;
        rest += written;
        left -= written;
    }
    return file.close();
}

fileLock::fileLock(const char* path)
    : handle_(reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE)) {
    kernelHandle file(CreateFileA(path, GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return;
    OVERLAPPED whole{};
    if (!LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                    &whole))
        return;
    handle_ = reinterpret_cast<std::intptr_t>(file.release());
}

fileLock::~fileLock() {
    if (held()) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool fileLock::held() const { return reinterpret_cast<HANDLE>(handle_) != INVALID_HANDLE_VALUE; }

languageName userLanguage() {
    return {static_cast<std::uint16_t>(GetUserDefaultLCID() & 0x3FF), {0, 0, 0}};
}

namespace {

// Whether this is the console program (Zembra.exe): the subsystem field of
// the program's own image header.
bool isConsoleProgram() {
    const auto* base = reinterpret_cast<const unsigned char*>(GetModuleHandleA(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    return nt->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_CUI;
}

}  // namespace

bool hasConsole() {
    char title[128];
    if (GetConsoleTitleA(title, sizeof title) > 0) return true;
    if (!isConsoleProgram()) return false;
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE) return false;
    DWORD type = GetFileType(output);
    return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

void writeOutput(bool toStandardError, const char* utf8) {
    // Whatever the C runtime still holds for the stream goes first, so that
    // lines keep their order.
    std::fflush(toStandardError ? stderr : stdout);
    HANDLE stream = GetStdHandle(toStandardError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (stream == nullptr || stream == INVALID_HANDLE_VALUE) return;
    DWORD mode = 0;
    if (GetConsoleMode(stream, &mode)) {
        // A console shows UTF-16 whatever its code page.
        std::wstring wide = wideText(utf8);
        const wchar_t* rest = wide.data();
        DWORD left = static_cast<DWORD>(wide.size());
        while (left > 0) {
            DWORD done = 0;
            if (!WriteConsoleW(stream, rest, left, &done, nullptr) || done == 0) return;
            rest += done;
            left -= done;
        }
        return;
    }
    // A file or a pipe gets the bytes as they are.
    const char* rest = utf8;
    DWORD left = static_cast<DWORD>(std::strlen(utf8));
    while (left > 0) {
        DWORD done = 0;
        if (!WriteFile(stream, rest, left, &done, nullptr) || done == 0) return;
        rest += done;
        left -= done;
    }
}

void writeVmOutput(void*, const char* text, std::size_t length) {
    writeOutput(true, std::string(text, length).c_str());
}

void showErrorBox(const char* utf8Text, const char* utf8Caption) {
    // user32 (and all that it brings into the process) is loaded only when a
    // box is shown: a launch without a failure box never pays for it.
    HMODULE user = LoadLibraryW(L"user32.dll");
    if (user == nullptr) return;
    using messageBoxFunction = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);
    auto messageBox = reinterpret_cast<messageBoxFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(user, "MessageBoxW")));
    if (messageBox == nullptr) return;
    std::wstring text = wideText(utf8Text);
    std::wstring caption = wideText(utf8Caption);
    messageBox(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
}

bool setApplicationId(const char* id) {
    // shell32 is loaded only for a program that names an identity.
    using setIdFunction = HRESULT(WINAPI*)(PCWSTR);
    auto setId =
        systemFunction<setIdFunction>(L"shell32.dll", "SetCurrentProcessExplicitAppUserModelID");
    return setId != nullptr && SUCCEEDED(setId(wideText(id).c_str()));
}

namespace {

// Points a standard stream that leads nowhere at the console; a stream
// redirected to a file or a pipe stays.
void connectStream(DWORD which, bool input, std::FILE* stream) {
    HANDLE current = GetStdHandle(which);
    if (current != nullptr && current != INVALID_HANDLE_VALUE &&
        GetFileType(current) != FILE_TYPE_UNKNOWN)
        return;
    HANDLE console =
        CreateFileW(input ? L"CONIN$" : L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) return;
    SetStdHandle(which, console);
    // The C runtime's stream follows, for what is printed through it.
    if (std::freopen(input ? "CONIN$" : "CONOUT$", input ? "r" : "w", stream) != nullptr && !input)
        std::setvbuf(stream, nullptr, _IONBF, 0);
}

}  // namespace

bool attachParentConsole() {
    if (GetConsoleWindow() != nullptr) return false;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
    connectStream(STD_INPUT_HANDLE, true, stdin);
    connectStream(STD_OUTPUT_HANDLE, false, stdout);
    connectStream(STD_ERROR_HANDLE, false, stderr);
    return true;
}

namespace {

constexpr int openButton = 100;
constexpr int chooseButton = 101;

}  // namespace

bool showRuntimeBox(const runtimeBoxTexts& texts, bool offerChoice, runtimeBoxAnswer& answer) {
    // The task dialog exists in the common controls of version 6, which
    // the program's manifest asks for.
    using taskDialogFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
    auto taskDialog = systemFunction<taskDialogFunction>(L"comctl32.dll", "TaskDialogIndirect");
    if (taskDialog == nullptr) return false;
    std::wstring text = wideText(texts.text);
    std::wstring caption = wideText(texts.caption);
    std::wstring openLabel = wideText(texts.openLabel);
    std::wstring chooseLabel = wideText(texts.chooseLabel);
    std::wstring closeLabel = wideText(texts.closeLabel);
    const TASKDIALOG_BUTTON buttons[] = {
        {openButton, openLabel.c_str()},
        {chooseButton, chooseLabel.c_str()},
        {IDCLOSE, closeLabel.c_str()},
    };
    const TASKDIALOG_BUTTON closeOnly[] = {{openButton, openLabel.c_str()},
                                           {IDCLOSE, closeLabel.c_str()}};
    TASKDIALOGCONFIG config = {};
    config.cbSize = sizeof config;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
    config.pszWindowTitle = caption.c_str();
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszContent = text.c_str();
    config.pButtons = offerChoice ? buttons : closeOnly;
    config.cButtons = offerChoice ? 3 : 2;
    config.nDefaultButton = openButton;
    int pressed = 0;
    if (FAILED(taskDialog(&config, &pressed, nullptr, nullptr))) return false;
    answer = pressed == openButton     ? runtimeBoxAnswer::openAddress
             : pressed == chooseButton ? runtimeBoxAnswer::chooseRuntime
                                       : runtimeBoxAnswer::close;
    return true;
}

bool canChooseFolder() { return true; }

char* chooseFolder(const char* title) {
    using initializeFunction = HRESULT(WINAPI*)(LPVOID, DWORD);
    using uninitializeFunction = void(WINAPI*)();
    using createFunction = HRESULT(WINAPI*)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*);
    using freeFunction = void(WINAPI*)(LPVOID);
    auto initialize = systemFunction<initializeFunction>(L"ole32.dll", "CoInitializeEx");
    auto uninitialize = systemFunction<uninitializeFunction>(L"ole32.dll", "CoUninitialize");
    auto create = systemFunction<createFunction>(L"ole32.dll", "CoCreateInstance");
    auto release = systemFunction<freeFunction>(L"ole32.dll", "CoTaskMemFree");
    if (!initialize || !uninitialize || !create || !release) return nullptr;
    if (FAILED(initialize(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)))
        return nullptr;
    ownedText chosen;
    IFileOpenDialog* dialog = nullptr;
    if (SUCCEEDED(create(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                         reinterpret_cast<void**>(&dialog)))) {
        DWORD options = 0;
        dialog->GetOptions(&options);
        dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
        dialog->SetTitle(wideText(title).c_str());
        IShellItem* item = nullptr;
        if (SUCCEEDED(dialog->Show(nullptr)) && SUCCEEDED(dialog->GetResult(&item))) {
            PWSTR path = nullptr;
            if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
                // Back to the program's code page, in which every path is kept.
                int size = WideCharToMultiByte(CP_ACP, 0, path, -1, nullptr, 0, nullptr, nullptr);
                if (size > 0) {
                    chosen.reset(new char[static_cast<std::size_t>(size)]);
                    WideCharToMultiByte(CP_ACP, 0, path, -1, chosen.get(), size, nullptr, nullptr);
                }
                release(path);
            }
            item->Release();
        }
        dialog->Release();
    }
    uninitialize();
    return chosen.release();
}

bool openAddress(const char* address) {
    using executeFunction = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
    auto execute = systemFunction<executeFunction>(L"shell32.dll", "ShellExecuteW");
    if (execute == nullptr) return false;
    // The address goes to the shell as the thing to open, never as a
    // command line.
    HINSTANCE result =
        execute(nullptr, L"open", wideText(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > 32;
}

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

bool hasDisplay() { return true; }

float displayScale() {
    // user32 and gdi32 come in only when a splash screen is to be shown.
    HMODULE user = LoadLibraryW(L"user32.dll");
    HMODULE gdi = LoadLibraryW(L"gdi32.dll");
    if (user == nullptr || gdi == nullptr) return 1;
    using getDcFunction = HDC(WINAPI*)(HWND);
    using releaseDcFunction = int(WINAPI*)(HWND, HDC);
    using getDeviceCapsFunction = int(WINAPI*)(HDC, int);
    auto getDc = reinterpret_cast<getDcFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(user, "GetDC")));
    auto releaseDc = reinterpret_cast<releaseDcFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(user, "ReleaseDC")));
    auto getDeviceCaps = reinterpret_cast<getDeviceCapsFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(gdi, "GetDeviceCaps")));
    if (getDc == nullptr || releaseDc == nullptr || getDeviceCaps == nullptr) return 1;
    HDC screen = getDc(nullptr);
    if (screen == nullptr) return 1;
    int pixelsPerInch = getDeviceCaps(screen, LOGPIXELSX);
    releaseDc(nullptr, screen);
    return pixelsPerInch > 96 ? static_cast<float>(pixelsPerInch) / 96 : 1.0f;
}

void* findSymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

namespace {

// Creates the process program with commandLine, inheriting the inheritable
// handles when inherit, with the creation flags flags; child holds its
// handle. False when it cannot be created.
bool createProcess(const char* program, char* commandLine, bool inherit, DWORD flags,
                   kernelHandle& child) {
    STARTUPINFOA startup;
    std::memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    std::memset(&process, 0, sizeof process);
    if (!CreateProcessA(program, commandLine, nullptr, nullptr, inherit ? TRUE : FALSE, flags,
                        nullptr, nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    child = kernelHandle(process.hProcess);
    return true;
}

int countArguments(char** argv) {
    int argc = 0;
    while (argv[argc] != nullptr) ++argc;
    return argc;
}

}  // namespace

startResult startProgram(const char* program, int argc, char** argv) {
    ownedText commandLine(windowsCommandLine(argc, argv));
    // CreateProcessA takes at most 32,767 characters of UTF-16 with the NUL;
    // it refuses a longer line.
    int wide = MultiByteToWideChar(CP_ACP, 0, commandLine.get(), -1, nullptr, 0);
    if (wide == 0 || wide > maximumCommandLine) return startResult::tooLong;
    kernelHandle child;
    return createProcess(program, commandLine.get(), true, 0, child) ? startResult::started
                                                                     : startResult::failed;
}

void replaceProcess(const char* program, char** argv) {
    ownedText commandLine(windowsCommandLine(countArguments(argv), argv));
    kernelHandle child;
    if (!createProcess(program, commandLine.get(), true, 0, child)) return;
    DWORD code = 1;
    WaitForSingleObject(child.get(), INFINITE);
    GetExitCodeProcess(child.get(), &code);
    ExitProcess(code);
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

void startSockets() {
    WSADATA data;
    WSAStartup(0x0002, &data);
}

void stopSockets() { WSACleanup(); }

namespace {

// Milliseconds left until deadline, never below 0.
long millisecondsLeft(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<long>(left.count()) : 0;
}

enum class socketWait { ready, failed, timedOut };

// Waits until s can be written (or read, with forReading) or the deadline
// passes. A connection that fails while being made counts as failed.
// Each select names the socket once: Wine's server fails an assertion, now
// and then, on a wait that names one socket in two sets (writable and
// failed), and every later program of the prefix then hangs. A connection
// that fails never becomes writable; its error is asked for between
// slices of the wait instead. A reset connection is readable.
socketWait waitFor(SOCKET s, bool forReading, std::chrono::steady_clock::time_point deadline) {
    constexpr long sliceMillis = 50;
    for (;;) {
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(s, &ready);
        long left = millisecondsLeft(deadline);
        long slice = forReading || left < sliceMillis ? left : sliceMillis;
        timeval timeout{slice / 1000, (slice % 1000) * 1000};
        int count = select(0, forReading ? &ready : nullptr, forReading ? nullptr : &ready, nullptr,
                           &timeout);
        if (count < 0) return socketWait::failed;
        if (count > 0) return socketWait::ready;
        if (!forReading) {
            int error = 0;
            int size = sizeof error;
            if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0 ||
                error != 0)
                return socketWait::failed;
        }
        if (millisecondsLeft(deadline) == 0) return socketWait::timedOut;
    }
}

// What a wait that did not end ready makes of a send.
sendResult failedSend(socketWait wait) {
    return wait == socketWait::timedOut ? sendResult::timedOut : sendResult::sendFailed;
}

// A table of the system's TCP sockets with their owning processes,
// freed when the object goes. Empty when the system gives none.
class tcpTable {
public:
    tcpTable(ULONG family, TCP_TABLE_CLASS kind) {
        // Loaded only here, so that no other start pays for the library.
        using getTable = DWORD(WINAPI*)(PVOID, PDWORD, BOOL, ULONG, TCP_TABLE_CLASS, ULONG);
        static const auto GetExtendedTcpTable = reinterpret_cast<getTable>(reinterpret_cast<void*>(
            GetProcAddress(LoadLibraryA("iphlpapi.dll"), "GetExtendedTcpTable")));
        if (GetExtendedTcpTable == nullptr) return;
        DWORD size = 0;
        // The table can grow between the two calls: ask again while it does.
        for (int attempt = 0; attempt < 4; ++attempt) {
            DWORD result = GetExtendedTcpTable(data_.empty() ? nullptr : data_.data(), &size, FALSE,
                                               family, kind, 0);
            if (result == NO_ERROR && !data_.empty()) return;
            if (result != ERROR_INSUFFICIENT_BUFFER) break;
            data_.assign(size, 0);
        }
        data_.clear();
    }
    // The table's rows as the type the table class gives, or null.
    template <typename table>
    const table* get() const {
        return data_.empty() ? nullptr : reinterpret_cast<const table*>(data_.data());
    }

private:
    std::vector<unsigned char> data_;
};

enum class processUser { same, other, unknown };

// Whether process id runs as the same user as this process. Process 0 is
// no process: the system names no owner (Wine does that for every socket).
processUser userOfProcess(DWORD id) {
    if (id == 0) return processUser::unknown;
    auto tokenUser = [](HANDLE process, std::vector<unsigned char>& buffer) -> PSID {
        HANDLE raw = nullptr;
        if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return nullptr;
        kernelHandle token(raw);
        DWORD size = 0;
        GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
        if (size == 0) return nullptr;
        buffer.assign(size, 0);
        if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
            return nullptr;
        return reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    };
    std::vector<unsigned char> mine;
    std::vector<unsigned char> theirs;
    PSID me = tokenUser(GetCurrentProcess(), mine);
    kernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
    // A process that this user may not look into is another user's.
    PSID them = process.valid() ? tokenUser(process.get(), theirs) : nullptr;
    return me != nullptr && them != nullptr && EqualSid(me, them) ? processUser::same
                                                                  : processUser::other;
}

bool isLoopbackOrAny(DWORD address) {
    return address == htonl(INADDR_LOOPBACK) || address == htonl(INADDR_ANY);
}

bool isLoopbackOrAny(const UCHAR (&address)[16]) {
    static const UCHAR any[16] = {};
    static const UCHAR mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 127, 0, 0, 1};
    return std::memcmp(address, any, 16) == 0 || std::memcmp(address, mapped, 16) == 0;
}

// Whether every socket listening on port that takes connections to
// 127.0.0.1 runs as this user, and there is one. A listener whose owner the
// system does not name counts as this user's: real Windows names the owner
// of every listening socket, Wine names none.
bool listenerIsOurs(u_short port) {
    bool found = false;
    // Whether no listener of the table on port runs as another user.
    auto allOurs = [&](const auto* table, auto localAddress) {
        for (DWORD i = 0; table != nullptr && i < table->dwNumEntries; ++i) {
            const auto& row = table->table[i];
            if (ntohs(static_cast<u_short>(row.dwLocalPort)) != port ||
                !isLoopbackOrAny(row.*localAddress))
                continue;
            found = true;
            if (userOfProcess(row.dwOwningPid) == processUser::other) return false;
        }
        return true;
    };
    tcpTable ipv4(AF_INET, TCP_TABLE_OWNER_PID_LISTENER);
    if (!allOurs(ipv4.get<MIB_TCPTABLE_OWNER_PID>(), &MIB_TCPROW_OWNER_PID::dwLocalAddr))
        return false;
    tcpTable ipv6(AF_INET6, TCP_TABLE_OWNER_PID_LISTENER);
    if (!allOurs(ipv6.get<MIB_TCP6TABLE_OWNER_PID>(), &MIB_TCP6ROW_OWNER_PID::ucLocalAddr))
        return false;
    return found;
}

// The owning process of the connection from 127.0.0.1:localPort to
// 127.0.0.1:remotePort, in either table; 0 when there is none.
DWORD connectionOwner(u_short localPort, u_short remotePort) {
    tcpTable ipv4(AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS);
    if (const auto* table = ipv4.get<MIB_TCPTABLE_OWNER_PID>()) {
        for (DWORD i = 0; i < table->dwNumEntries; ++i) {
            const MIB_TCPROW_OWNER_PID& row = table->table[i];
            if (ntohs(static_cast<u_short>(row.dwLocalPort)) == localPort &&
                ntohs(static_cast<u_short>(row.dwRemotePort)) == remotePort &&
                row.dwLocalAddr == htonl(INADDR_LOOPBACK) &&
                row.dwRemoteAddr == htonl(INADDR_LOOPBACK)) {
                return row.dwOwningPid;
            }
        }
    }
    tcpTable ipv6(AF_INET6, TCP_TABLE_OWNER_PID_CONNECTIONS);
    if (const auto* table = ipv6.get<MIB_TCP6TABLE_OWNER_PID>()) {
        static const UCHAR mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 127, 0, 0, 1};
        for (DWORD i = 0; i < table->dwNumEntries; ++i) {
            const MIB_TCP6ROW_OWNER_PID& row = table->table[i];
            if (ntohs(static_cast<u_short>(row.dwLocalPort)) == localPort &&
                ntohs(static_cast<u_short>(row.dwRemotePort)) == remotePort &&
                std::memcmp(row.ucLocalAddr, mapped, 16) == 0 &&
                std::memcmp(row.ucRemoteAddr, mapped, 16) == 0) {
                return row.dwOwningPid;
            }
        }
    }
    return 0;
}

}  // namespace

bool peerIsSameUser(int peerPort, int localPort) {
    DWORD owner = connectionOwner(static_cast<u_short>(peerPort & 0xFFFF),
                                  static_cast<u_short>(localPort & 0xFFFF));
    return userOfProcess(owner) == processUser::same;
}

sendResult sendOverTcp(const char* host, int port, const char* bytes, std::size_t count,
                       int timeoutMillis) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
    hostent* entry = gethostbyname(host);
    if (entry == nullptr || entry->h_addr_list[0] == nullptr) return sendResult::noHost;
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port & 0xFFFF));
    std::memcpy(&address.sin_addr, entry->h_addr_list[0], sizeof address.sin_addr);

    tcpSocket connection(socket(AF_INET, SOCK_STREAM, 0));
    if (connection.get() == INVALID_SOCKET) return sendResult::noSocket;
    const SOCKET s = connection.get();
    // Non-blocking throughout, so that no step waits past the deadline.
    u_long nonBlocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) return sendResult::noSocket;
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (WSAGetLastError() != WSAEWOULDBLOCK) return sendResult::sendFailed;
        // A listener whose accept queue is full never answers.
        socketWait connected = waitFor(s, false, deadline);
        if (connected != socketWait::ready) return failedSend(connected);
    }
    if (!listenerIsOurs(static_cast<u_short>(port & 0xFFFF))) return sendResult::otherUser;

    std::size_t done = 0;
    while (done < count) {
        int sent = send(s, bytes + done, static_cast<int>(count - done), 0);
        if (sent != SOCKET_ERROR) {
            done += static_cast<std::size_t>(sent);
            continue;
        }
        if (WSAGetLastError() != WSAEWOULDBLOCK) return sendResult::sendFailed;
        socketWait writable = waitFor(s, false, deadline);
        if (writable != socketWait::ready) return failedSend(writable);
    }
    // The end of the stream ends the command. The connection then stays
    // open until the peer closes it: a peer that read the whole command
    // closes it in order, one that dropped it unread resets it (and the
    // document has not arrived), one that never reads never closes it. The
    // peer can also still see who is sending while it reads.
    if (shutdown(s, SD_SEND) != 0) return sendResult::sendFailed;
    for (;;) {
        char ignored[256];
        int got = recv(s, ignored, sizeof ignored, 0);
        if (got == 0) break;
        if (got > 0) continue;
        if (WSAGetLastError() != WSAEWOULDBLOCK) return sendResult::sendFailed;
        socketWait readable = waitFor(s, true, deadline);
        if (readable != socketWait::ready) return failedSend(readable);
    }
    return connection.close() ? sendResult::sent : sendResult::closeFailed;
}

}  // namespace platform
