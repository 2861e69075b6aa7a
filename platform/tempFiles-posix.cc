// The temporary files on POSIX systems that must not outlive the process:
// made, watched, and removed however the process ends.
#include "platform/platform.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/fileDescriptor-posix.h"

namespace platform {

namespace {

// A temporary file that must not outlive the process. Watched files form a
// list that only grows, its nodes never freed, so that a signal handler can
// walk it at any moment; removed tells whether the file has been dealt with,
// so that it is deleted once (a later process may reuse the name).
struct watchedFile {
    char* path;
    watchedFile* next;
    std::atomic<bool> removed;
};

std::atomic<watchedFile*> watchedFiles{nullptr};

void watch(const char* path) {
    auto* node = new watchedFile{duplicateString(path), watchedFiles.load(), {false}};
    while (!watchedFiles.compare_exchange_weak(node->next, node)) {
    }
}

// Async-signal-safe: atomics and unlink only.
void removeWatched(watchedFile* node) {
    if (!node->removed.exchange(true)) unlink(node->path);
}

}  // namespace

tempFileResult writeTempFile(const char* data, std::size_t size, ownedText& path) {
    const char* directory = std::getenv("TMPDIR");
    if (directory == nullptr || directory[0] == 0) directory = "/tmp";
    std::string name = std::string(directory) + "/JEnXXXXXX.tmp";
    // mkstemps creates the file with mode 0600: the export may hold secrets.
    fileDescriptor fd(mkstemps(&name[0], 4));
    if (!fd.valid()) return tempFileResult::cannotCreate;
    try {
        watch(name.c_str());
    } catch (...) {
        unlink(name.c_str());
        throw;
    }
    path.reset(duplicateString(name.c_str()));
    bool wrote = writeAll(fd.get(), data, size);
    // A full file system may show only at the close (NFS, quotas).
    bool closed = fd.close();
    if (!wrote || !closed) {
        deleteFile(name.c_str());
        return tempFileResult::cannotWrite;
    }
    return tempFileResult::written;
}

void watchTempFile(const char* path) { watch(path); }

void deleteFile(const char* path) {
    for (watchedFile* node = watchedFiles.load(); node != nullptr; node = node->next) {
        if (std::strcmp(node->path, path) == 0) {
            removeWatched(node);
            return;
        }
    }
    unlink(path);
}

void removeTempFiles() {
    for (watchedFile* node = watchedFiles.load(); node != nullptr; node = node->next)
        removeWatched(node);
}

namespace {

void removeAtExit() { removeTempFiles(); }

// Installed with SA_RESETHAND: the signal, raised again, is held until the
// handler returns and then takes its default action.
void onTerminationSignal(int signal) {
    removeTempFiles();
    raise(signal);
}

}  // namespace

void guardTempFiles() {
    std::atexit(removeAtExit);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction current;
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        struct sigaction handler {};
        handler.sa_handler = onTerminationSignal;
        sigemptyset(&handler.sa_mask);
        handler.sa_flags = SA_RESETHAND;
        sigaction(signal, &handler, nullptr);
    }
}

}  // namespace platform
