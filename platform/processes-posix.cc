// Processes and threads on POSIX systems: the program search on PATH, the
// started, quiet, replacing and detached children, and the VM's thread.
#include "platform/platform.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/childProcess-posix.h"
#include "platform/childSignal-posix.h"

extern char** environ;

namespace platform {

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

startResult startProgram(const char* program, int, char** argv) {
    restoreChildSignal();
    pid_t child;
    return spawnChild(program, argv, environ, childDescriptors{}, false, child)
               ? startResult::started
               : startResult::failed;
}

bool runQuietly(const char* program, int, char** argv, int timeoutMillis) {
    restoreChildSignal();
    childDescriptors quiet;
    quiet.standard[0] = quiet.standard[1] = quiet.standard[2] = nullDevice;
    pid_t child = -1;
    if (!spawnChild(program, argv, environ, quiet, false, child)) return false;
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
    waitForChild(child, status);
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

    // The null device on 0, 1 and 2, no other descriptor.
    childDescriptors quiet;
    quiet.standard[0] = quiet.standard[1] = quiet.standard[2] = nullDevice;
    pid_t child = -1;
    if (!spawnChild(program, argv, environment.data(), quiet, true, child)) return false;
    // The scheduler's lowest class, which posix_spawn cannot choose; a
    // system without it gets the lowest nice value.
    sched_param priority{};
    if (sched_setscheduler(child, SCHED_IDLE, &priority) != 0) setpriority(PRIO_PROCESS, child, 19);
    return true;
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

}  // namespace platform
