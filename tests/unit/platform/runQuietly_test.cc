#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <signal.h>
#endif

#include "config/strings.h"
#include "platform/platform.h"

namespace {

// Runs the system's shell with one command, as runQuietly runs a program.
bool runShell(const char* command, int timeoutMillis) {
#if defined(_WIN32)
    ownedText shell(platform::environmentValue("ComSpec"));
    std::vector<std::string> words = {"cmd", "/c", command};
    std::string program = shell ? shell.get() : "C:\\windows\\system32\\cmd.exe";
#else
    std::vector<std::string> words = {"sh", "-c", command};
    std::string program = "/bin/sh";
#endif
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);
    return platform::runQuietly(program.c_str(), static_cast<int>(words.size()), argv.data(),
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
#if defined(_WIN32)
    // Standard input is the null device: a read ends at once, with nothing.
    EXPECT_TRUE(runShell("set /p line= & if not defined line (exit 0) else (exit 1)", 30000));
    const char* forever = "for /l %i in (0,0,1) do @rem";
#else
    EXPECT_TRUE(runShell("if read line; then exit 1; else exit 0; fi", 30000));
    const char* forever = "while :; do :; done";
#endif
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(runShell(forever, 300));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

#if !defined(_WIN32)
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
#endif

}  // namespace
