// Files and folders on Windows: reading, listing, facts, writing.
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/kernelHandle-win32.h"
#include "platform/ownedHandle.h"
#include "platform/platform.h"
#include "platform/wideText-win32.h"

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

}  // namespace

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

bool pathExists(const char* path) {
    return GetFileAttributesW(widePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool makeFolders(const char* path) {
    // The path in the program's code page, as the ANSI calls take it.
    // Another process may make one of the folders meanwhile, which
    // create_directories takes as made.
    const std::filesystem::path folder(wideText(path, CP_ACP));
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return std::filesystem::is_directory(folder, error);
}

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

}  // namespace platform
