// Files and folders on POSIX systems: reading, listing, facts, writing.
#include "platform/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/fileDescriptor-posix.h"
#include "platform/ownedHandle.h"

namespace platform {

namespace {

// A directory listing, closed when its owner goes.
struct directoryListingTraits {
    using type = DIR*;
    static DIR* none() { return nullptr; }
    static bool valid(DIR* listing) { return listing != nullptr; }
    static bool close(DIR* listing) { return closedir(listing) == 0; }
};
using directoryListing = ownedHandle<directoryListingTraits>;

}  // namespace

static_assert(sizeof(off_t) >= 8, "files of 2 GB and more need 64-bit offsets");

readFile::readFile(const char* path) : handle_(-1) {
    // Without O_NONBLOCK the open of a FIFO waits for a writer, forever if
    // none comes; with it, the open returns at once, and fstat of what was
    // opened (not of the name, which may have changed meanwhile) decides.
    fileDescriptor fd(open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) return;
    struct stat info;
    // Only a regular file is read: a folder, a FIFO, a socket or a device
    // has no size to read up to, and a read of it may wait.
    if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    handle_ = fd.release();  // O_NONBLOCK changes nothing for a regular file's reads
}

readFile::~readFile() {
    if (handle_ >= 0) close(static_cast<int>(handle_));
}

bool readFile::valid() const { return handle_ >= 0; }

std::int64_t readFile::size() const {
    struct stat info;
    if (fstat(static_cast<int>(handle_), &info) != 0) return -1;
    return static_cast<std::int64_t>(info.st_size);
}

std::size_t readFile::readAt(std::int64_t offset, char* buffer, std::size_t count) const {
    std::size_t done = 0;
    while (done < count) {
        ssize_t got = pread(static_cast<int>(handle_), buffer + done, count - done,
                            static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void searchDirectory(const char* directory, const char* extension,
                     const std::function<void(const char* name)>& found) {
    directoryListing listing(opendir(directory));
    if (!listing.valid()) return;
    const std::size_t extensionLength = std::strlen(extension);
    while (const dirent* entry = readdir(listing.get())) {
        const char* name = entry->d_name;
        std::size_t length = std::strlen(name);
        // The same names a search for "*.ext" would give.
        if (length <= extensionLength || name[length - extensionLength - 1] != '.') continue;
        if (compareNoCase(name + length - extensionLength, extension) != 0) continue;
        found(name);
    }
}

bool isFile(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

bool regularFileFacts(const char* path, fileFacts& facts) {
    struct stat info;
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    facts.size = static_cast<std::int64_t>(info.st_size);
    facts.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 +
                     static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    return true;
}

bool pathExists(const char* path) {
    struct stat info;
    return stat(path, &info) == 0;
}

bool makeFolders(const char* path) {
    // Another process may make one of the folders meanwhile, which
    // create_directories takes as made.
    std::error_code error;
    std::filesystem::create_directories(path, error);
    return std::filesystem::is_directory(path, error);
}

bool replaceFile(const char* from, const char* to) { return rename(from, to) == 0; }

bool writeWholeFile(const char* path, const char* data, std::size_t size) {
    fileDescriptor fd(open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd.valid()) return false;
    return writeAll(fd.get(), data, size) && fd.close();
}

}  // namespace platform
