// runQuietly exists on POSIX only: the desktop's tools run through it.
#if !defined(_WIN32)
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "config/strings.h"
#include "platform/platform.h"

namespace {

// Runs the system's shell with one command, as runQuietly runs a program.
bool runShell(const char* command, int timeoutMillis) {
    std::vector<std::string> words = {"sh", "-c", command};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);
    return platform::runQuietly("/bin/sh", static_cast<int>(words.size()), argv.data(),
                                timeoutMillis);
}

TEST(RunQuietly, TrueOnlyForExitCodeZero) {
    EXPECT_TRUE(runShell("exit 0", 30000));
    EXPECT_FALSE(runShell("exit 3", 30000));
    std::string program = "no-such-program";
    char* argv[] = {&program[0], nullptr};
    EXPECT_FALSE(platform::runQuietly(program.c_str(), 1, argv, 30000));
}

TEST(RunQuietly, ReadsNothingAndIsKilledAtTheTimeout) {
    EXPECT_TRUE(runShell("if read line; then exit 1; else exit 0; fi", 30000));
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(runShell("while :; do :; done", 300));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// A process started with SIGCHLD ignored has its children reaped by the
// kernel; the exit code must still be told.
TEST(RunQuietly, TellsTheExitCodeWhenSigchldWasIgnored) {
    struct sigaction before;
    for (int flags : {0, SA_NOCLDWAIT}) {
        struct sigaction ignore {};
        ignore.sa_handler = flags == 0 ? SIG_IGN : SIG_DFL;
        ignore.sa_flags = flags;
        sigemptyset(&ignore.sa_mask);
        ASSERT_EQ(sigaction(SIGCHLD, &ignore, &before), 0);
        EXPECT_TRUE(runShell("exit 0", 30000)) << flags;
        EXPECT_FALSE(runShell("exit 3", 30000)) << flags;
        sigaction(SIGCHLD, &before, nullptr);
    }
}

}  // namespace
#endif
