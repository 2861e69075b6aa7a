// The user's own folders on POSIX systems: the cache and settings
// folders, the private folder and its files, and the lock files.
#include "platform/platform.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/fileDescriptor-posix.h"

namespace platform {

char* userClassCacheFolder() {
    // A relative XDG_CACHE_HOME is to be ignored, as the base directory
    // rules say.
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache != nullptr && cache[0] == '/') return concatStrings(cache, "/zembraw");
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return concatStrings(home, "/.cache/zembraw");
    return nullptr;
}

char* userSettingsFolder(const char* name) {
    std::string folder;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (config != nullptr && config[0] == '/') {
        folder = config;
    } else if (home != nullptr && home[0] == '/') {
        folder = std::string(home) + "/.config";
    } else {
        return nullptr;
    }
    return duplicateString((folder + "/" + name).c_str());
}

namespace {
// Whether path itself (no link followed) is of type, owned by this
// process's user and writable by nobody else.
bool isPrivate(const char* path, mode_t type) {
    struct stat info;
    return lstat(path, &info) == 0 && (info.st_mode & S_IFMT) == type && info.st_uid == geteuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}
}  // namespace

privateFolderResult privateFolder(const char* folder, ownedText& path) {
    if (!makeFolders(folder)) return privateFolderResult::cannotMake;
    std::string mine = folder;
    while (mine.size() > 1 && mine.back() == '/') mine.pop_back();
    mine += "/user-" + std::to_string(geteuid());
    if (mkdir(mine.c_str(), 0700) != 0 && errno != EEXIST) return privateFolderResult::cannotMake;
    if (!isPrivate(mine.c_str(), S_IFDIR)) return privateFolderResult::notPrivate;
    path.reset(duplicateString(mine.c_str()));
    return privateFolderResult::made;
}

bool isPrivateFile(const char* path) { return isPrivate(path, S_IFREG); }

fileLock::fileLock(const char* path) : handle_(-1) {
    fileDescriptor fd(open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644));
    if (!fd.valid() || flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return;
    handle_ = fd.release();
}

fileLock::~fileLock() {
    if (handle_ >= 0) close(static_cast<int>(handle_));
}

bool fileLock::held() const { return handle_ >= 0; }

}  // namespace platform
