// The temporary files on Windows that must not outlive the process: made,
// watched, and removed however the process ends, even while the
// application still holds them open.
#include <windows.h>

#include <winternl.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace platform {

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

}  // namespace platform
