// Starting a child process on POSIX systems: the one way the launcher and
// the bundler spawn processes.
#pragma once

#include <sys/types.h>

namespace platform {

// What a child's descriptor 0, 1 or 2 is: this process's own, the null
// device, or (any value from 0) that descriptor of this process.
constexpr int inheritedDescriptor = -1;
constexpr int nullDevice = -2;

struct childDescriptors {
    int standard[3] = {inheritedDescriptor, inheritedDescriptor, inheritedDescriptor};
    // A descriptor of this process that the child gets as its 3, or -1.
    int fourth = -1;
    // Whether the child gets no other descriptor. The Java VM opens jars
    // and sockets without close-on-exec: handed on, they would keep the
    // application's port bound in the new process.
    bool closeOthers = true;
};

// Starts program with the argument vector argv (argv[0] first,
// null-terminated) and the environment environment, its descriptors as
// descriptors says; with newSession in a new session, the signals at their
// default actions and none blocked. child holds its id. False when it
// cannot be started.
bool spawnChild(const char* program, char* const* argv, char* const* environment,
                const childDescriptors& descriptors, bool newSession, pid_t& child);

// Waits for child to end, through interruptions; false when the wait
// fails, else status holds how it ended (as waitpid tells it).
bool waitForChild(pid_t child, int& status);

}  // namespace platform
