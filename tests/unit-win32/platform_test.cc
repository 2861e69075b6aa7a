#include "platform/platform.h"

// winsock2.h must come before windows.h.
#include <winsock2.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/environment.h"
#include "config/strings.h"
#include "driver/catalogue.h"
#include "testing.h"

namespace {

const char* const dumpVariable = "ZEMBRA_TEST_ARGV_DUMP";

// When this test program is started with ZEMBRA_TEST_ARGV_DUMP naming a
// file, it is the child of a restart test: it writes its own path and the
// argv its C runtime built into that file and ends before any test runs.
// Each entry is written as its length, a blank and its bytes.
const bool childOfARestartTest = [] {
    char target[MAX_PATH];
    DWORD length = GetEnvironmentVariableA(dumpVariable, target, sizeof target);
    if (length == 0 || length >= sizeof target) return false;
    std::ostringstream dump;
    ownedText self(platform::programPath());
    dump << std::strlen(self.get()) << ' ' << self.get();
    for (int i = 0; i < __argc; ++i) dump << std::strlen(__argv[i]) << ' ' << __argv[i];
    const std::string partial = std::string(target) + ".part";
    {
        std::ofstream out(partial, std::ios::binary);
        out << dump.str();
    }
    MoveFileA(partial.c_str(), target);  // the parent sees the whole file or none
    std::_Exit(0);
}();

std::string fileContent(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::vector<std::string> sorted(const stringArray& list) {
    std::vector<std::string> result;
    for (int i = 0; i < list.size(); ++i) result.emplace_back(list[i]);
    std::sort(result.begin(), result.end());
    return result;
}

// Sets an environment variable for the life of the object; the former value
// (or its absence) comes back afterwards.
class environmentSetting {
public:
    environmentSetting(const char* name, const char* value) : name_(name) {
        DWORD needed = GetEnvironmentVariableA(name, nullptr, 0);
        if (needed != 0) {
            saved_.resize(needed);
            GetEnvironmentVariableA(name, &saved_[0], needed);
            saved_.resize(needed - 1);
            hadValue_ = true;
        }
        SetEnvironmentVariableA(name, value);
    }
    ~environmentSetting() {
        SetEnvironmentVariableA(name_.c_str(), hadValue_ ? saved_.c_str() : nullptr);
    }
    environmentSetting(const environmentSetting&) = delete;
    environmentSetting& operator=(const environmentSetting&) = delete;

private:
    std::string name_;
    std::string saved_;
    bool hadValue_ = false;
};

TEST(PlatformWin32, TempFileHoldsExactlyTheBytes) {
    const std::string data("name=value\r\nsecond\0line\r\n\xe9", 25);
    ownedText path;
    ASSERT_EQ(platform::writeTempFile(data.data(), data.size(), path),
              platform::tempFileResult::written);
    char directory[MAX_PATH + 1];
    ASSERT_NE(GetTempPathA(sizeof directory, directory), 0u);
    const std::string full = path.get();
    ASSERT_EQ(full.rfind(directory, 0), 0u) << full;
    const std::string name = full.substr(std::strlen(directory));
    EXPECT_EQ(name.substr(0, 3), "JEn") << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".tmp") << name;
    EXPECT_EQ(name.find('\\'), std::string::npos) << name;
    EXPECT_EQ(fileContent(full), data);

    ownedText empty;
    ASSERT_EQ(platform::writeTempFile("", 0, empty), platform::tempFileResult::written);
    EXPECT_STRNE(empty.get(), path.get());
    EXPECT_EQ(fileContent(empty.get()), "");

    platform::deleteFile(path.get());
    platform::deleteFile(empty.get());
    EXPECT_EQ(GetFileAttributesA(path.get()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA(empty.get()), INVALID_FILE_ATTRIBUTES);
    platform::deleteFile(path.get());  // a missing file is no failure
}

TEST(PlatformWin32, TempFileInAMissingDirectoryFails) {
    // GetTempPathA reports TMP without looking at the disk; the name cannot
    // be created there.
    environmentSetting tmp("TMP", "Z:\\zembra-no-such-directory\\");
    environmentSetting temp("TEMP", "Z:\\zembra-no-such-directory\\");
    ownedText path;
    EXPECT_EQ(platform::writeTempFile("x", 1, path), platform::tempFileResult::cannotCreate);
    EXPECT_FALSE(path);
    // The directive layer turns the outcome into the catalogue's message.
    EXPECT_EQ(failureOf([] { ownedText made(writeTempFile("x")); }),
              messageText(msg::cannotCreateTempFile));
}

// The names that searchDirectory gives, sorted.
std::vector<std::string> searched(const std::string& directory, const char* extension) {
    std::vector<std::string> names;
    platform::searchDirectory(directory.c_str(), extension,
                              [&](const char* name) { names.emplace_back(name); });
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PlatformWin32, SearchDirectoryListsWhatThePatternMatches) {
    temporaryDirectory dir;
    dir.write("A.JAR", "a");
    dir.write("b.jar", "b");
    dir.write("c.zip", "c");
    dir.write("notes.jar.bak", "n");
    dir.mkdir("x.jar");
    EXPECT_EQ(searched(dir.path(), "jar"), (std::vector<std::string>{"A.JAR", "b.jar", "x.jar"}));

    EXPECT_EQ(searched(dir / "missing", "jar"), std::vector<std::string>{});
    EXPECT_EQ(searched(dir.path(), "config"), std::vector<std::string>{});
    // A directory longer than any search buffer: no match, no harm.
    EXPECT_EQ(searched(dir.path() + "\\" + std::string(5000, 'd'), "jar"),
              std::vector<std::string>{});
}

TEST(PlatformWin32, EnvironmentValuesAreReadWhole) {
    // Up to the 32767 characters a Windows variable can hold.
    for (std::size_t length : {1u, 4095u, 4096u, 4097u, 5000u, 32000u}) {
        std::string value(length, 'v');
        value.back() = 'z';
        environmentSetting setting("ZEMBRA_TEST_LONG", value.c_str());
        ownedText read(platform::environmentValue("ZEMBRA_TEST_LONG"));
        ASSERT_NE(read, nullptr) << length;
        EXPECT_TRUE(read.get() == value)
            << length << " bytes set, " << std::strlen(read.get()) << " read";
    }
    environmentSetting setting("ZEMBRA_TEST_CASE", "C:\\Program Files\\x");
    ownedText folded(platform::environmentValue("zembra_test_case"));  // names ignore case
    ASSERT_NE(folded, nullptr);
    EXPECT_STREQ(folded.get(), "C:\\Program Files\\x");
    environmentSetting empty("ZEMBRA_TEST_EMPTY", "");
    EXPECT_EQ(platform::environmentValue("ZEMBRA_TEST_EMPTY"), nullptr);
    EXPECT_EQ(platform::environmentValue("ZEMBRA_TEST_NEVER_SET"), nullptr);
}

TEST(PlatformWin32, EnvironmentEntriesAreTheBlock) {
    environmentSetting setting("ZEMBRA_TEST_ENTRY", "one=two");
    stringArray entries;
    platform::environmentEntries(entries);
    std::vector<std::string> all = sorted(entries);
    EXPECT_NE(std::find(all.begin(), all.end(), "ZEMBRA_TEST_ENTRY=one=two"), all.end());
    for (const std::string& entry : all) EXPECT_NE(entry, "") << "the block's end is no entry";
}

TEST(PlatformWin32, ReadFile) {
    temporaryDirectory dir;
    const std::string path = dir.write("data.bin", std::string("0123456789", 10));
    platform::readFile file(path.c_str());
    ASSERT_TRUE(file.valid());
    platform::readFile second(path.c_str());  // readers share the file
    EXPECT_TRUE(second.valid());
    EXPECT_EQ(file.size(), 10);
    char buffer[16] = {};
    EXPECT_EQ(file.readAt(3, buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "3456");
    EXPECT_EQ(file.readAt(8, buffer, 10), 2u);
    EXPECT_EQ(std::string(buffer, 2), "89");
    EXPECT_EQ(file.readAt(0, buffer, 3), 3u);  // the pointer moves back too
    EXPECT_EQ(std::string(buffer, 3), "012");
    EXPECT_EQ(file.readAt(20, buffer, 4), 0u);
    EXPECT_EQ(file.readAt(-1, buffer, 4), 0u);

    platform::readFile missing((dir / "missing.bin").c_str());
    EXPECT_FALSE(missing.valid());
    EXPECT_EQ(missing.size(), -1);
    EXPECT_EQ(missing.readAt(0, buffer, 4), 0u);
}

TEST(PlatformWin32, ProgramPathAndCurrentDirectory) {
    ownedText program(platform::programPath());
    char expected[MAX_PATH];
    GetModuleFileNameA(nullptr, expected, sizeof expected);
    EXPECT_STREQ(program.get(), expected);
    EXPECT_EQ(program[1], ':');

    ownedText current(platform::currentDirectory());
    char here[MAX_PATH];
    GetCurrentDirectoryA(sizeof here, here);
    EXPECT_STREQ(current.get(), here);
    // Under Wine the Linux tree is drive Z:.
    ownedText resolved(resolvePath(nullptr, "a/b/../c"));
    EXPECT_EQ(std::string(resolved.get()), std::string(here) + "\\a\\c");
}

// Starts this test program with the given arguments (or a copy of it at
// program) and returns the program path and argv that the child reported.
std::vector<std::string> argvOfChild(const std::vector<std::string>& arguments,
                                     const std::string& program) {
    temporaryDirectory dir;
    const std::string dump = dir / "argv.txt";
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    {
        environmentSetting setting(dumpVariable, dump.c_str());
        if (platform::startProgram(program.c_str(), static_cast<int>(argv.size()), argv.data()) !=
            platform::startResult::started) {
            ADD_FAILURE() << "the child could not be started: " << GetLastError();
            return {};
        }
    }
    for (int i = 0; i < 600 && GetFileAttributesA(dump.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) {
        Sleep(50);
    }
    std::string content = fileContent(dump);
    std::vector<std::string> result;
    std::size_t at = 0;
    while (at < content.size()) {
        std::size_t blank = content.find(' ', at);
        std::size_t length = std::stoul(content.substr(at, blank - at));
        result.push_back(content.substr(blank + 1, length));
        at = blank + 1 + length;
    }
    if (result.empty()) ADD_FAILURE() << "the child reported nothing";
    return result;
}

TEST(PlatformWin32, StartedProgramGetsTheSameArgumentsByteForByte) {
    ownedText self(platform::programPath());
    const std::vector<std::string> arguments = {
        self.get(),
        "",
        "two words",
        "tab\there",
        "say \"hi\"",
        "trailing\\",
        "trailing\\\\",
        "\\\"",
        "a\\\\\\\"b",
        "C:\\Program Files\\",
        "\"C:\\quoted dir\\\"",
        "%1",
        "&|<>^",
        "+SHELL",
        "-J-Xmx64m",
        "\\\\server\\share",
        " ",
        "\"\"",
        "caf\xc3\xa9",
    };
    std::vector<std::string> reported = argvOfChild(arguments, self.get());
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported[0], self.get());  // the child's own module path
    EXPECT_EQ(std::vector<std::string>(reported.begin() + 1, reported.end()), arguments);
}

TEST(PlatformWin32, ACommandLineTooLongForCreateProcessIsToldApart) {
    // 10,000 arguments of one letter fit; 10,000 of one letter and a blank
    // need quotes, and the line then cannot be passed on.
    ownedText self(platform::programPath());
    for (const char* argument : {"x", "x "}) {
        std::vector<std::string> arguments(10000, argument);
        arguments.insert(arguments.begin(), self.get());
        std::vector<char*> argv;
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        if (argument[1] == 0) {
            std::vector<std::string> reported = argvOfChild(arguments, self.get());
            ASSERT_FALSE(reported.empty());
            EXPECT_EQ(std::vector<std::string>(reported.begin() + 1, reported.end()), arguments);
        } else {
            EXPECT_EQ(
                platform::startProgram(self.get(), static_cast<int>(argv.size()), argv.data()),
                platform::startResult::tooLong);
        }
    }
}

TEST(PlatformWin32, ModulePathLongerThan255CharactersComesWhole) {
    // A copy of this program whose full path is 258 characters: longer
    // than 255, and still short enough for the ANSI process functions.
    ownedText self(platform::programPath());
    temporaryDirectory dir;
    std::string folder = dir.path();
    while (folder.size() < 180) {
        folder += "\\" + std::string(30, 'd');
        CreateDirectoryA(folder.c_str(), nullptr);
    }
    std::string copy = folder + "\\";
    copy += std::string(258 - copy.size() - 4, 'u') + ".exe";
    ASSERT_EQ(copy.size(), 258u);
    ASSERT_TRUE(CopyFileA(self.get(), copy.c_str(), FALSE)) << GetLastError();
    std::vector<std::string> reported = argvOfChild({copy, "x"}, copy);
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported[0], copy);
    EXPECT_EQ(std::vector<std::string>(reported.begin() + 1, reported.end()),
              (std::vector<std::string>{copy, "x"}));
    // The child may still be ending; its file goes once it has.
    for (int i = 0; i < 100 && !DeleteFileA(copy.c_str()); ++i) Sleep(50);
}

TEST(PlatformWin32, WriteOutputPassesBytesToAFileUnchanged) {
    temporaryDirectory dir;
    const std::string path = dir / "out.txt";
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE savedOut = GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE savedErr = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, file);
    SetStdHandle(STD_ERROR_HANDLE, file);
    platform::writeOutput(false, "Excepci\xc3\xb3n: x\n");
    platform::writeOutput(true, "Can't send message\n");
    platform::writeOutput(false, "\xe9 ANSI byte\n");
    SetStdHandle(STD_OUTPUT_HANDLE, savedOut);
    SetStdHandle(STD_ERROR_HANDLE, savedErr);
    CloseHandle(file);
    EXPECT_EQ(fileContent(path), "Excepci\xc3\xb3n: x\nCan't send message\n\xe9 ANSI byte\n");
}

TEST(PlatformWin32, LibrariesAndSymbols) {
    void* kernel = platform::loadLibrary("kernel32.dll", nullptr);
    ASSERT_NE(kernel, nullptr);
    EXPECT_NE(platform::findSymbol(kernel, "GetTickCount"), nullptr);
    EXPECT_EQ(platform::findSymbol(kernel, "JNI_CreateJavaVM"), nullptr);
    EXPECT_EQ(platform::loadLibrary("Z:\\zembra-no-such-directory\\jvm.dll", "Z:\\"), nullptr);
}

TEST(PlatformWin32, FloatingPointControlWord) {
    auto read = [] {
        unsigned short word;
        __asm__ __volatile__("fnstcw %0" : "=m"(word));
        return word;
    };
    auto load = [](unsigned short word) { __asm__ __volatile__("fldcw %0" : : "m"(word)); };
    const unsigned short original = read();
    // 64-bit precision, rounding toward zero, infinity control set; all
    // exceptions stay masked so nothing traps meanwhile.
    load(0x1F7F);
    platform::setFloatingPointControl();
    const unsigned short result = read();
    load(original);
    EXPECT_EQ(result & 0x0F3F, 0x023F);
    EXPECT_EQ(result & ~0x0F3F, 0x1F7F & ~0x0F3F);  // the other bits stay
}

// A listening socket on 127.0.0.1 with a port the system chose.
class listener {
public:
    listener() {
        socket_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        int length = sizeof address;
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~listener() { closesocket(socket_); }
    listener(const listener&) = delete;
    listener& operator=(const listener&) = delete;
    void listenNow() { listen(socket_, 4); }
    // The bytes of the next connection, up to its end.
    std::string receive() {
        SOCKET client = accept(socket_, nullptr, nullptr);
        std::string bytes;
        char buffer[256];
        int got;
        while ((got = recv(client, buffer, sizeof buffer, 0)) > 0) bytes.append(buffer, got);
        closesocket(client);
        return bytes;
    }
    int port = 0;

private:
    SOCKET socket_;
};

// Receives the next connection of a listener on a thread of its own, since
// the sender waits for the receiver to close the connection.
class receiver {
public:
    explicit receiver(listener& from) : from_(from) {
        thread_ = CreateThread(nullptr, 0, &receiver::run, this, 0, nullptr);
    }
    ~receiver() { CloseHandle(thread_); }
    receiver(const receiver&) = delete;
    receiver& operator=(const receiver&) = delete;
    std::string bytes() {
        WaitForSingleObject(thread_, INFINITE);
        return bytes_;
    }

private:
    static DWORD WINAPI run(void* self) {
        auto* r = static_cast<receiver*>(self);
        r->bytes_ = r->from_.receive();
        return 0;
    }
    listener& from_;
    std::string bytes_;
    HANDLE thread_;
};

TEST(PlatformWin32, SendOverTcp) {
    platform::startSockets();
    {
        listener open;
        open.listenNow();
        const std::string command = "open C:\\Work\\notes \"1\".txt";
        receiver first(open);
        EXPECT_EQ(
            platform::sendOverTcp("127.0.0.1", open.port, command.data(), command.size(), 3000),
            platform::sendResult::sent);
        EXPECT_EQ(first.bytes(), command);
        // Only the low 16 bits of the port count.
        receiver second(open);
        EXPECT_EQ(platform::sendOverTcp("127.0.0.1", open.port + 0x10000, "open x", 6, 3000),
                  platform::sendResult::sent);
        EXPECT_EQ(second.bytes(), "open x");
        // Nobody accepts or reads: the send ends at its time bound, not later.
        DWORD started = GetTickCount();
        EXPECT_EQ(platform::sendOverTcp("127.0.0.1", open.port, "open z", 6, 500),
                  platform::sendResult::timedOut);
        DWORD took = GetTickCount() - started;
        EXPECT_GE(took, 400u);
        EXPECT_LT(took, 2000u);
    }
    {
        listener bound;  // bound, but nobody listens
        EXPECT_EQ(platform::sendOverTcp("127.0.0.1", bound.port, "open y", 6, 3000),
                  platform::sendResult::sendFailed);
    }
    platform::stopSockets();
}

}  // namespace
