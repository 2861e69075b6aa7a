#include "platform/childProcess-posix.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

namespace platform {

namespace {

// The file actions that give the child its descriptors: a standard output
// and error that are both the null device share one open.
bool prepare(posix_spawn_file_actions_t& actions, const childDescriptors& descriptors) {
    for (int fd = 0; fd < 3; ++fd) {
        const int given = descriptors.standard[fd];
        if (given == inheritedDescriptor) continue;
        int done;
        if (given >= 0)
            done = posix_spawn_file_actions_adddup2(&actions, given, fd);
        else if (fd == 2 && descriptors.standard[1] == nullDevice)
            done = posix_spawn_file_actions_adddup2(&actions, 1, 2);
        else
            done = posix_spawn_file_actions_addopen(&actions, fd, "/dev/null",
                                                    fd == 0 ? O_RDONLY : O_WRONLY, 0);
        if (done != 0) return false;
    }
    if (descriptors.fourth >= 0 &&
        posix_spawn_file_actions_adddup2(&actions, descriptors.fourth, 3) != 0)
        return false;
    return !descriptors.closeOthers ||
           posix_spawn_file_actions_addclosefrom_np(&actions, descriptors.fourth >= 0 ? 4 : 3) == 0;
}

// A new session, away from the terminal and its signals; the signals'
// default actions and no mask.
bool prepareSession(posix_spawnattr_t& attributes) {
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    return posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF |
                                                     POSIX_SPAWN_SETSIGMASK) == 0 &&
           posix_spawnattr_setsigdefault(&attributes, &all) == 0 &&
           posix_spawnattr_setsigmask(&attributes, &none) == 0;
}

}  // namespace

bool spawnChild(const char* program, char* const* argv, char* const* environment,
                const childDescriptors& descriptors, bool newSession, pid_t& child) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    posix_spawnattr_t attributes;
    if (newSession && posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    bool prepared = prepare(actions, descriptors) && (!newSession || prepareSession(attributes));
    bool started =
        prepared && posix_spawn(&child, program, &actions, newSession ? &attributes : nullptr, argv,
                                environment) == 0;
    if (newSession) posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return started;
}

bool waitForChild(pid_t child, int& status) {
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

}  // namespace platform
