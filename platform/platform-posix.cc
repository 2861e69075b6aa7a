// The operating-system services on Linux and other POSIX systems.
#include "platform/platform.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/childSignal-posix.h"
#include "platform/fileDescriptor-posix.h"
#include "platform/ownedHandle.h"

extern char** environ;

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

// An address list from getaddrinfo, released when its owner goes.
struct addressListTraits {
    using type = addrinfo*;
    static addrinfo* none() { return nullptr; }
    static bool valid(addrinfo* list) { return list != nullptr; }
    static bool close(addrinfo* list) {
        freeaddrinfo(list);
        return true;
    }
};
using addressList = ownedHandle<addressListTraits>;

}  // namespace

char* programPath() {
    std::string buffer(256, '\0');
    for (;;) {
        ssize_t length = readlink("/proc/self/exe", &buffer[0], buffer.size());
        if (length < 0) return duplicateString("");
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            return duplicateString(buffer.c_str());
        }
        buffer.resize(buffer.size() * 2);
    }
}

char* currentDirectory() {
    std::string buffer(256, '\0');
    while (getcwd(&buffer[0], buffer.size()) == nullptr) {
        if (errno != ERANGE) return duplicateString("/");
        buffer.resize(buffer.size() * 2);
    }
    return duplicateString(buffer.c_str());
}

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

void removeEnvironmentValue(const char* name) { unsetenv(name); }

char* environmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] == 0) return nullptr;
    return duplicateString(value);
}

void environmentEntries(stringArray& entries) {
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        entries.add(duplicateString(*entry));
    }
}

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
    std::size_t done = 0;
    while (done < size) {
        ssize_t wrote = write(fd.get(), data + done, size - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) break;
        done += static_cast<std::size_t>(wrote);
    }
    // A full file system may show only at the close (NFS, quotas).
    bool closed = fd.close();
    if (done < size || !closed) {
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

languageName userLanguage() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || value[0] == 0) continue;
        languageName name{0, {0, 0, 0}};
        for (int i = 0; i < 2 && value[i] != 0; ++i) name.code[i] = asciiLower(value[i]);
        return name;
    }
    return {0, {'e', 'n', 0}};
}

bool hasConsole() { return true; }

void writeOutput(bool toStandardError, const char* utf8) {
    std::FILE* stream = toStandardError ? stderr : stdout;
    std::fputs(utf8, stream);
    std::fflush(stream);
}

void showErrorBox(const char* utf8Text, const char*) {
    // No box exists here: the failure goes to standard output.
    std::string line = std::string(utf8Text) + "\n";
    writeOutput(false, line.c_str());
}

bool setApplicationId(const char*) { return false; }

bool attachParentConsole() { return false; }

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

bool pathExists(const char* path) {
    struct stat info;
    return stat(path, &info) == 0;
}

bool makeFolders(const char* path) {
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    struct stat info;
    if (stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    std::size_t slash = folder.rfind('/');
    if (slash != std::string::npos && slash > 0 && !makeFolders(folder.substr(0, slash).c_str()))
        return false;
    if (mkdir(folder.c_str(), 0777) == 0) return true;
    // Another process may have made it meanwhile.
    return errno == EEXIST && stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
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

bool replaceFile(const char* from, const char* to) { return rename(from, to) == 0; }

bool writeWholeFile(const char* path, const char* data, std::size_t size) {
    fileDescriptor fd(open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd.valid()) return false;
    std::size_t done = 0;
    while (done < size) {
        ssize_t wrote = write(fd.get(), data + done, size - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return fd.close();
}

fileLock::fileLock(const char* path) : handle_(-1) {
    fileDescriptor fd(open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644));
    if (!fd.valid() || flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return;
    handle_ = fd.release();
}

fileLock::~fileLock() {
    if (handle_ >= 0) close(static_cast<int>(handle_));
}

bool fileLock::held() const { return handle_ >= 0; }

char* findProgramOnPath(const char* name) {
    const char* search = std::getenv("PATH");
    if (search == nullptr) return nullptr;
    std::string directories = search;
    std::size_t start = 0;
    while (start <= directories.size()) {
        std::size_t end = directories.find(':', start);
        if (end == std::string::npos) end = directories.size();
        std::string directory = directories.substr(start, end - start);
        if (directory.empty()) directory = ".";
        std::string candidate = directory + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0 && isFile(candidate.c_str())) {
            std::unique_ptr<char, void (*)(void*)> resolved(realpath(candidate.c_str(), nullptr),
                                                            std::free);
            if (resolved) return duplicateString(resolved.get());
        }
        start = end + 1;
    }
    return nullptr;
}

void* loadLibrary(const char* path, const char*) { return dlopen(path, RTLD_NOW | RTLD_GLOBAL); }

void* findSymbol(void* library, const char* name) { return dlsym(library, name); }

bool hasDisplay() {
    ownedText display(environmentValue("DISPLAY"));
    return display != nullptr;
}

float displayScale() {
    for (const char* name : {"J2D_UISCALE", "GDK_SCALE"}) {
        ownedText value(environmentValue(name));
        if (!value) continue;
        double scale = std::strtod(value.get(), nullptr);
        if (scale >= 1) return static_cast<float>(static_cast<int>(scale));
    }
    return 1;
}

startResult startProgram(const char* program, int, char** argv) {
    // The Java VM opens jars and sockets without close-on-exec: handed on,
    // they would keep the application's port bound in the new process.
    restoreChildSignal();
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return startResult::failed;
    bool started = false;
    if (posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0) {
        pid_t child;
        started = posix_spawn(&child, program, &actions, nullptr, argv, environ) == 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    return started ? startResult::started : startResult::failed;
}

namespace {

// Runs a dialog program found on PATH with the arguments args (args[0] is
// its name), its standard output read into output, and waits for it to
// end; its exit code, or -1 when it could not run or its end could not be
// told.
int runDialog(const std::vector<std::string>& args, std::string& output) {
    ownedText program(findProgramOnPath(args[0].c_str()));
    if (!program) return -1;
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return -1;
    fileDescriptor readEnd(ends[0]);
    fileDescriptor writeEnd(ends[1]);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    // The toolkit's complaints (no session bus, no settings store) are not
    // the launcher's output.
    bool prepared = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
                    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 1) == 0 &&
                    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) == 0 &&
                    posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
    pid_t child = -1;
    bool started = prepared &&
                   posix_spawn(&child, program.get(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    writeEnd.reset();
    if (!started) return -1;
    char buffer[4096];
    for (;;) {
        ssize_t got = read(readEnd.get(), buffer, sizeof buffer);
        if (got > 0) {
            output.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The dialog program of the user's desktop: zenity, else kdialog; null when
// there is no display or neither is installed.
const char* dialogProgram() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((x == nullptr || *x == 0) && (wayland == nullptr || *wayland == 0)) return nullptr;
    for (const char* name : {"zenity", "kdialog"}) {
        ownedText found(findProgramOnPath(name));
        if (found) return name;
    }
    return nullptr;
}

std::string withoutLineEnd(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace

bool showRuntimeBox(const runtimeBoxTexts& texts, bool offerChoice, runtimeBoxAnswer& answer) {
    const char* dialog = dialogProgram();
    if (dialog == nullptr) return false;
    std::string output;
    if (std::strcmp(dialog, "zenity") == 0) {
        // An extra button prints its label; the others print nothing.
        std::vector<std::string> args = {"zenity",
                                         "--error",
                                         "--no-markup",
                                         std::string("--title=") + texts.caption,
                                         std::string("--text=") + texts.text,
                                         std::string("--ok-label=") + texts.closeLabel,
                                         std::string("--extra-button=") + texts.openLabel};
        if (offerChoice) args.push_back(std::string("--extra-button=") + texts.chooseLabel);
        if (runDialog(args, output) < 0 && output.empty()) return false;
        output = withoutLineEnd(output);
        answer = output == texts.openLabel                    ? runtimeBoxAnswer::openAddress
                 : offerChoice && output == texts.chooseLabel ? runtimeBoxAnswer::chooseRuntime
                                                              : runtimeBoxAnswer::close;
        return true;
    }
    // kdialog answers by its exit code: 0 for yes, 1 for no, 2 for cancel.
    std::vector<std::string> args = {"kdialog", "--title", texts.caption};
    if (offerChoice) {
        args.insert(args.end(),
                    {"--warningyesnocancel", texts.text, "--yes-label", texts.openLabel,
                     "--no-label", texts.chooseLabel, "--cancel-label", texts.closeLabel});
    } else {
        args.insert(args.end(), {"--warningcontinuecancel", texts.text, "--continue-label",
                                 texts.openLabel, "--cancel-label", texts.closeLabel});
    }
    int code = runDialog(args, output);
    if (code < 0) return false;
    answer = code == 0                  ? runtimeBoxAnswer::openAddress
             : code == 1 && offerChoice ? runtimeBoxAnswer::chooseRuntime
                                        : runtimeBoxAnswer::close;
    return true;
}

bool canChooseFolder() { return dialogProgram() != nullptr; }

char* chooseFolder(const char* title) {
    const char* dialog = dialogProgram();
    if (dialog == nullptr) return nullptr;
    std::vector<std::string> args =
        std::strcmp(dialog, "zenity") == 0
            ? std::vector<std::string>{"zenity", "--file-selection", "--directory",
                                       std::string("--title=") + title}
            : std::vector<std::string>{"kdialog", "--title", title, "--getexistingdirectory", "."};
    std::string output;
    if (runDialog(args, output) != 0) return nullptr;
    output = withoutLineEnd(output);
    if (output.empty() || output[0] != '/') return nullptr;
    return duplicateString(output.c_str());
}

bool openAddress(const char* address) {
    // Each opener gets the address as its one argument, never through a
    // shell.
    const std::vector<std::vector<std::string>> openers = {{"xdg-open", address},
                                                           {"gio", "open", address}};
    for (const std::vector<std::string>& opener : openers) {
        ownedText program(findProgramOnPath(opener[0].c_str()));
        if (!program) continue;
        std::vector<char*> argv;
        for (const std::string& arg : opener) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        if (startProgram(program.get(), static_cast<int>(opener.size()), argv.data()) ==
            startResult::started)
            return true;
    }
    return false;
}

bool runQuietly(const char* program, int, char** argv, int timeoutMillis) {
    restoreChildSignal();
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    bool prepared = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
                    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0 &&
                    posix_spawn_file_actions_adddup2(&actions, 1, 2) == 0 &&
                    posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
    pid_t child = -1;
    bool started = prepared && posix_spawn(&child, program, &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started) return false;
    // The wait polls, so that the process is reaped however the launcher's
    // signals are set.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
    int status = 0;
    for (;;) {
        pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (ended < 0 && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) break;
        struct timespec slice = {0, 5 * 1000 * 1000};
        nanosleep(&slice, nullptr);
    }
    kill(child, SIGKILL);
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return false;
}

void replaceProcess(const char* program, char** argv) {
    // The Java VM opens jars without close-on-exec.
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) return;
    execv(program, argv);
}

bool startDetached(const char* program, char** argv, const char* variable, const char* value) {
    // The environment is this process's with variable set, built here: the
    // VM's threads may still run, and changing the process's own
    // environment under them is not safe.
    std::string setting = std::string(variable) + "=" + value;
    std::vector<char*> environment;
    const std::size_t nameLength = std::strlen(variable);
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, variable, nameLength) != 0 || (*entry)[nameLength] != '=')
            environment.push_back(*entry);
    }
    environment.push_back(&setting[0]);
    environment.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    // A new session, away from the terminal and its signals; the null
    // device on 0, 1 and 2 and no other descriptor; the signals' default
    // actions and no mask.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    bool prepared =
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF |
                                                  POSIX_SPAWN_SETSIGMASK) == 0 &&
        posix_spawnattr_setsigdefault(&attributes, &all) == 0 &&
        posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0 &&
        posix_spawn_file_actions_adddup2(&actions, 1, 2) == 0 &&
        posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
    pid_t child = -1;
    bool started = prepared && posix_spawn(&child, program, &actions, &attributes, argv,
                                           environment.data()) == 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (!started) return false;
    // The scheduler's lowest class, which posix_spawn cannot choose; a
    // system without it gets the lowest nice value.
    sched_param priority{};
    if (sched_setscheduler(child, SCHED_IDLE, &priority) != 0) setpriority(PRIO_PROCESS, child, 19);
    return true;
}

void writeVmOutput(void* vmStream, const char* text, std::size_t length) {
    auto* stream = static_cast<std::FILE*>(vmStream);
    std::fwrite(text, 1, length, stream);
    std::fflush(stream);
}

void setFloatingPointControl() {
#if defined(__i386__) || defined(__x86_64__)
    unsigned short control;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    control = static_cast<unsigned short>((control & ~0x0F3F) | 0x023F);
    __asm__ volatile("fldcw %0" : : "m"(control));
#endif
}

namespace {
struct threadStart {
    void (*body)(void*);
    void* context;
};

void* runThread(void* argument) {
    auto* start = static_cast<threadStart*>(argument);
    start->body(start->context);
    return nullptr;
}
}  // namespace

void runOnVmThread(void (*body)(void*), void* context, std::size_t stackSize) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (stackSize != 0 && pthread_attr_setstacksize(&attributes, stackSize) == EINVAL) {
        // The size may have to be a whole number of pages.
        std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        if (page > 0 && stackSize <= SIZE_MAX - page) {
            pthread_attr_setstacksize(&attributes, (stackSize + page - 1) / page * page);
        }
    }
    pthread_attr_setguardsize(&attributes, 0);
    threadStart start{body, context};
    pthread_t thread;
    int failed = pthread_create(&thread, &attributes, runThread, &start);
    pthread_attr_destroy(&attributes);
    if (failed != 0) {
        body(context);  // no thread to be had: host the VM here
        return;
    }
    pthread_join(thread, nullptr);
}

void startSockets() {}
void stopSockets() {}

namespace {

// Milliseconds left until deadline, never below 0.
int millisecondsLeft(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits until fd is ready for events or the deadline passes; false on the
// deadline (or a failed wait).
bool waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        int ready = poll(&entry, 1, millisecondsLeft(deadline));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

// Whether hex (the form /proc/net/tcp and tcp6 print an address in: each
// 32-bit word of the address as it lies in memory, in hexadecimal) is an
// address on which a listener takes connections to 127.0.0.1: that
// address itself or the wildcard, in either table.
bool reachesLoopback(const std::string& hex) {
    std::uint32_t words[4] = {};
    const std::size_t count = hex.size() / 8;
    if ((count != 1 && count != 4) || hex.size() % 8 != 0) return false;
    for (std::size_t i = 0; i < hex.size(); ++i) {
        const char c = hex[i];
        std::uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else
            return false;
        words[i / 8] = words[i / 8] << 4 | digit;
    }
    const std::uint32_t loopback = htonl(INADDR_LOOPBACK);
    if (count == 1) return words[0] == loopback || words[0] == htonl(INADDR_ANY);
    in6_addr address;
    std::memcpy(&address, words, sizeof address);
    return IN6_IS_ADDR_UNSPECIFIED(&address) ||
           (IN6_IS_ADDR_V4MAPPED(&address) && words[3] == loopback);
}

// Whether every socket listening on port that a connection to 127.0.0.1
// can reach belongs to this process's effective user, and there is one.
// The kernel's tables name each socket's owner.
bool listenerIsOurs(std::uint16_t port) {
    const unsigned long me = geteuid();
    bool found = false;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream lines(table);
        std::string line;
        std::getline(lines, line);  // the column names
        while (std::getline(lines, line)) {
            // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits;
            unsigned long uid = 0;
            if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >>
                  uid))
                continue;
            std::size_t colon = local.find(':');
            if (state != "0A" || colon == std::string::npos) continue;  // 0A: listening
            if (std::strtoul(local.c_str() + colon + 1, nullptr, 16) != port) continue;
            if (!reachesLoopback(local.substr(0, colon))) continue;
            if (uid != me) return false;
            found = true;
        }
    }
    return found;
}

}  // namespace

sendResult sendOverTcp(const char* host, int port, const char* bytes, std::size_t count,
                       int timeoutMillis) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addressList found;
    if (getaddrinfo(host, nullptr, &hints, found.out()) != 0 || !found.valid()) {
        return sendResult::noHost;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port & 0xFFFF));
    address.sin_addr = reinterpret_cast<const sockaddr_in*>(found.get()->ai_addr)->sin_addr;

    // Non-blocking throughout, so that no step waits past the deadline.
    fileDescriptor connection(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!connection.valid()) return sendResult::noSocket;
    const int fd = connection.get();
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS && errno != EINTR) return sendResult::sendFailed;
        // A listener whose accept queue is full never answers.
        if (!waitFor(fd, POLLOUT, deadline)) return sendResult::timedOut;
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            return sendResult::sendFailed;
        }
    }
    if (!listenerIsOurs(static_cast<std::uint16_t>(port & 0xFFFF))) return sendResult::otherUser;

    std::size_t done = 0;
    while (done < count) {
        // MSG_NOSIGNAL: a closed peer must not end the launcher with SIGPIPE.
        ssize_t sent = send(fd, bytes + done, count - done, MSG_NOSIGNAL);
        if (sent >= 0) {
            done += static_cast<std::size_t>(sent);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!waitFor(fd, POLLOUT, deadline)) return sendResult::timedOut;
        } else if (errno != EINTR) {
            return sendResult::sendFailed;
        }
    }
    // The end of the stream ends the command. The connection then stays
    // open until the peer closes it: a peer that read the whole command
    // closes it in order, one that dropped it unread resets it (and the
    // document has not arrived), one that never reads never closes it. The
    // peer can also still see who is sending while it reads.
    if (shutdown(fd, SHUT_WR) != 0) return sendResult::sendFailed;
    for (;;) {
        char ignored[256];
        ssize_t got = recv(fd, ignored, sizeof ignored, 0);
        if (got == 0) break;
        if (got > 0 || errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return sendResult::sendFailed;
        if (!waitFor(fd, POLLIN, deadline)) return sendResult::timedOut;
    }
    return connection.close() ? sendResult::sent : sendResult::closeFailed;
}

}  // namespace platform
