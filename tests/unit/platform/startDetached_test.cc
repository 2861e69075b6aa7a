#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/strings.h"
#include "platform/platform.h"

namespace {

// Starts the system's shell detached with one command and the variable
// ZEMBRA_TEST_VALUE set; returns what the command wrote to the file out,
// once it is there.
std::string detachedShell(const std::string& command, const std::string& out) {
    std::remove(out.c_str());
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
    EXPECT_TRUE(platform::startDetached(program.c_str(), argv.data(), "ZEMBRA_TEST_VALUE", "a b"));
    // The child writes under another name and moves it in place whole.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!platform::isFile(out.c_str()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream file(out);
    std::stringstream text;
    text << file.rdbuf();
    std::remove(out.c_str());
    return text.str();
}

TEST(StartDetached, TheVariableIsSetForTheChildAlone) {
#if defined(_WIN32)
    std::string text = detachedShell(
        "echo %ZEMBRA_TEST_VALUE%> variable.tmp && move variable.tmp variable.out", "variable.out");
#else
    std::string text =
        detachedShell("echo \"$ZEMBRA_TEST_VALUE\" > variable.tmp && mv variable.tmp variable.out",
                      "variable.out");
    EXPECT_EQ(text, "a b\n");
#endif
    EXPECT_EQ(ownedText(platform::environmentValue("ZEMBRA_TEST_VALUE")), nullptr);
    std::string missing = "no-such-program";
    char* argv[] = {&missing[0], nullptr};
    EXPECT_FALSE(platform::startDetached(missing.c_str(), argv, "ZEMBRA_TEST_VALUE", "x"));
}

#if !defined(_WIN32)
TEST(StartDetached, ANewSessionAtTheLowestPriorityWithNothingOfThisProcesss) {
    // A descriptor of this process's without close-on-exec must not reach
    // the child.
    std::FILE* open = std::fopen("/dev/null", "r");
    ASSERT_NE(open, nullptr);
    std::string text = detachedShell(
        "{ readlink /proc/$$/fd/0; ls /proc/self/fd | tr '\\n' ' '; echo;"
        " test \"$(ps -o sid= -p $$)\" -eq $$ && echo leader; chrt -p $$ | grep -o SCHED_IDLE; }"
        " > detached.tmp 2>&1; mv detached.tmp detached.out",
        "detached.out");
    std::fclose(open);
    // ls's own descriptors: 0, 1 and 2 of the shell, and the listing.
    EXPECT_EQ(text, "/dev/null\n0 1 2 3 \nleader\nSCHED_IDLE\n");
}
#endif

}  // namespace
