// Waiting for child processes whatever SIGCHLD the process inherited.
#pragma once

#include <signal.h>

namespace platform {

// A process may be started with SIGCHLD ignored (some shells and service
// managers do this), or with SA_NOCLDWAIT set: the kernel then reaps every
// child at once, so that waitpid fails with ECHILD and no exit status can
// be had. Call before starting a child that is to be waited for: an
// ignored SIGCHLD, or one without a handler that has SA_NOCLDWAIT, gets
// the default disposition back (children stay until waited for; nothing
// is delivered). A handler that somebody installed is left alone.
inline void restoreChildSignal() {
    struct sigaction current;
    if (sigaction(SIGCHLD, nullptr, &current) != 0) return;
    bool handled = (current.sa_flags & SA_SIGINFO) != 0 ||
                   (current.sa_handler != SIG_IGN && current.sa_handler != SIG_DFL);
    bool reaped = current.sa_handler == SIG_IGN || (current.sa_flags & SA_NOCLDWAIT) != 0;
    if (handled || !reaped) return;
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(SIGCHLD, &standard, nullptr);
}

}  // namespace platform
