#include "tools/toolSystem.h"

#include <csignal>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/childProcess-posix.h"
#include "platform/childSignal-posix.h"
#include "platform/fileDescriptor-posix.h"
#include "tools/bundle.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

sigset_t heldBefore;

using platform::fileDescriptor;

}  // namespace

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

bool nativeFromUtf8(const std::string& utf8, std::string& native) {
    native = utf8;
    return true;
}

std::FILE* createExclusive(const fs::path& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* stream = fdopen(fd, "wb");
    if (!stream) {
        close(fd);
    }
    return stream;
}

bool createPrivateFolder(const fs::path& path) { return mkdir(path.c_str(), 0700) == 0; }

void removeFromHandler(const fs::path::value_type* path, bool folder) {
    if (folder) {
        rmdir(path);
    } else {
        unlink(path);
    }
}

void catchInterruptions(void (*handler)(int)) {
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        if (std::signal(signalNumber, handler) == SIG_IGN) {
            std::signal(signalNumber, SIG_IGN);
        }
    }
}

void holdInterruptions() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    sigprocmask(SIG_BLOCK, &held, &heldBefore);
}

void releaseInterruptions() { sigprocmask(SIG_SETMASK, &heldBefore, nullptr); }

bool isRunnable(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error) && access(path.c_str(), X_OK) == 0;
}

const char* secretSource() { return "/dev/fd/3"; }

int runWithSecret(const fs::path& program, const std::vector<std::string>& args,
                  const std::string& secret, const fs::path& log) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        throw bundleError("cannot make a pipe for '" + program.string() + "'");
    }
    fileDescriptor readEnd(ends[0]), writeEnd(ends[1]);
    // The secret is short (the caller bounds it), so it fits in the pipe's
    // buffer and is written whole before the child starts.
    if (!secret.empty() && write(writeEnd.get(), secret.data(), secret.size()) !=
                               static_cast<ssize_t>(secret.size())) {
        throw bundleError("cannot hand the password to '" + program.string() + "'");
    }
    writeEnd.reset();
    fileDescriptor output(open(log.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (output.get() < 0) {
        throw bundleError("cannot create '" + log.string() + "'");
    }
    // The password on descriptor 3, the log on 1 and 2; the bundler's other
    // descriptors are left as they are.
    platform::childDescriptors descriptors;
    descriptors.standard[0] = platform::nullDevice;
    descriptors.standard[1] = output.get();
    descriptors.standard[2] = output.get();
    descriptors.fourth = readEnd.get();
    descriptors.closeOthers = false;
    std::vector<std::string> all = {program.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : all) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    platform::restoreChildSignal();
    pid_t child = 0;
    if (!platform::spawnChild(program.c_str(), argv.data(), environ, descriptors, false, child)) {
        throw bundleError("cannot start '" + program.string() + "'");
    }
    int status = 0;
    if (!platform::waitForChild(child, status)) {
        throw bundleError("cannot wait for '" + program.string() + "' to end");
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
