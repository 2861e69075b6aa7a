#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "config/configTesting.h"
#include "testing.h"

namespace {

using list = std::vector<std::string>;

enum class listName { classPath, bootClassPath, skipPath };

struct step {
    listName to;
    const char* path;
};

// Adds a copy of path to the launcher's list of that name.
void add(javaVm& vm, listName to, const char* path) {
    char* owned = duplicateString(path);
    switch (to) {
    case listName::classPath:
        vm.addClassPath(owned);
        break;
    case listName::bootClassPath:
        vm.addBootClassPath(owned);
        break;
    case listName::skipPath:
        vm.addSkipPath(owned);
        break;
    }
}

struct pathCase {
    const char* name;
    std::vector<step> steps;
    list classPath, bootClassPath, skipPath;
};

TEST(Settings, PathListsKeepEachOtherOut) {
    constexpr auto cp = listName::classPath;
    constexpr auto boot = listName::bootClassPath;
    constexpr auto skip = listName::skipPath;
    const char* a = "C:\\app\\a.jar";
    const char* upperA = "C:\\APP\\A.JAR";
    const char* b = "C:\\app\\b.jar";
    const pathCase cases[] = {
        {"boot path in other case moves it", {{cp, a}, {boot, upperA}}, {}, {upperA}, {}},
        {"boot path keeps it out later", {{boot, a}, {cp, upperA}}, {}, {a}, {}},
        {"skip path keeps it out of both", {{skip, a}, {cp, a}, {boot, upperA}}, {}, {}, {a}},
        {"skip removes only the first entry",
         {{cp, a}, {cp, a}, {skip, upperA}},
         {a},
         {},
         {upperA}},
        {"boot removes only the first entry", {{cp, a}, {cp, a}, {boot, a}}, {a}, {a}, {}},
        {"boot lists repeat", {{boot, a}, {boot, a}}, {}, {a, a}, {}},
        {"skip takes it out of the boot path",
         {{cp, b}, {boot, a}, {skip, upperA}},
         {b},
         {},
         {upperA}},
        {"other paths stay in order", {{cp, a}, {cp, b}, {boot, a}, {cp, a}}, {b}, {a}, {}},
        // Only ASCII letters fold: E9 and C9 are different paths.
        {"bytes from 0x80 do not fold",
         {{cp, "C:\\\xe9.jar"}, {boot, "C:\\\xc9.jar"}},
         {"C:\\\xe9.jar"},
         {"C:\\\xc9.jar"},
         {}},
    };
    for (const pathCase& c : cases) {
        testVm vm;
        for (const step& s : c.steps) {
            add(vm, s.to, s.path);
        }
        EXPECT_EQ(entries(vm.classPath), c.classPath) << c.name;
        EXPECT_EQ(entries(vm.bootClassPath), c.bootClassPath) << c.name;
        EXPECT_EQ(entries(vm.skipPath), c.skipPath) << c.name;
    }
}

TEST(Settings, PathsMatchInTheOtherCaseAtEveryLength) {
    // Paths are hashed a word at a time: every length up to three words
    // ends at another place in a word.
    for (std::size_t length = 1; length <= 24; ++length) {
        std::string lower, upper;
        for (std::size_t i = 0; i < length; ++i) {
            lower += static_cast<char>('a' + i % 26);
            upper += static_cast<char>('A' + i % 26);
        }
        testVm vm;
        add(vm, listName::classPath, lower.c_str());
        add(vm, listName::classPath, "/other");
        add(vm, listName::skipPath, upper.c_str());
        EXPECT_EQ(entries(vm.classPath), list{"/other"}) << length;
    }
    // Bytes that differ only as the letters' case bit does, but are no
    // letters, stay different paths.
    testVm vm;
    for (const char* path : {"/@.jar", "/`.jar", "/[.jar", "/{.jar"}) {
        add(vm, listName::classPath, path);
    }
    add(vm, listName::skipPath, "/`.jar");
    add(vm, listName::skipPath, "/[.jar");
    EXPECT_EQ(entries(vm.classPath), (list{"/@.jar", "/{.jar"}));
}

// The exclusion rules in their plainest form: lists searched from the front.
struct plainLists {
    list classPath, bootClassPath, skipPath;

    static bool holds(const list& entries, const std::string& path) {
        for (const std::string& entry : entries) {
            if (compareNoCase(entry.c_str(), path.c_str()) == 0) return true;
        }
        return false;
    }
    static void removeFirst(list& entries, const std::string& path) {
        for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
            if (compareNoCase(entry->c_str(), path.c_str()) == 0) {
                entries.erase(entry);
                return;
            }
        }
    }
    void add(listName to, const std::string& path) {
        switch (to) {
        case listName::classPath:
            if (!holds(bootClassPath, path) && !holds(skipPath, path)) classPath.push_back(path);
            break;
        case listName::bootClassPath:
            removeFirst(classPath, path);
            if (!holds(skipPath, path)) bootClassPath.push_back(path);
            break;
        case listName::skipPath:
            removeFirst(classPath, path);
            removeFirst(bootClassPath, path);
            skipPath.push_back(path);
            break;
        }
    }
};

TEST(Settings, PathListsFollowThePlainRulesInAnyOrder) {
    // Thousands of steps over a few dozen paths, each in two spellings, so
    // that entries repeat and are removed in every order; the lists are
    // compared now and then (a look between removals closes their gaps)
    // and at the end.
    std::vector<std::string> paths;
    for (int i = 0; i < 30; ++i) {
        paths.push_back("C:\\lib\\archive" + std::to_string(i) + ".jar");
        paths.push_back("c:\\LIB\\Archive" + std::to_string(i) + ".JAR");
    }
    std::mt19937 random(20261218);
    for (int round = 0; round < 40; ++round) {
        testVm vm;
        plainLists expected;
        auto same = [&](int step) {
            ASSERT_EQ(entries(vm.classPath), expected.classPath) << round << "/" << step;
            ASSERT_EQ(entries(vm.bootClassPath), expected.bootClassPath) << round << "/" << step;
            ASSERT_EQ(entries(vm.skipPath), expected.skipPath) << round << "/" << step;
        };
        for (int step = 0; step < 500; ++step) {
            const std::uint32_t choice = random() % 100;
            const std::string& path = paths[random() % paths.size()];
            if (choice < 4) {
                same(step);
                continue;
            }
            const listName to = choice < 70   ? listName::classPath
                                : choice < 95 ? listName::bootClassPath
                                              : listName::skipPath;
            expected.add(to, path);
            add(vm, to, path.c_str());
        }
        same(500);
    }
}

TEST(Directives, ApplyTheSettings) {
    testVm vm;
    vm.addAppParam(duplicateString("from-command-line"));
    applyText(vm, appConfig,
              "mainclass com.example.First\n"
              "mainclass com.example.app.Main\n"
              "javapath jre/bin/server/jvm.dll\n"
              "addparam dropped\n"
              "clearparams ignored argument\n"
              "addparam one two\n"
              "vmparam -Xmx64m\n"
              "restartcode 5\n"
              "restartcode 77\n"
              "socket 4711\n"
              "socket 08080x\n"
              "addpath\n"
              "addbootpath boot/b.jar\n"
              "addskippath ./skip.jar\n");
    EXPECT_STREQ(vm.mainClass, "com/example/app/Main");
    EXPECT_EQ(entries(vm.appParams), (list{"one two"}));
    EXPECT_EQ(vm.restartCode, 77);
    EXPECT_EQ(vm.socketPort, 8080);
    EXPECT_EQ(entries(vm.vmParams),
              (list{"-Xmx64m", "-Dtarvik.socket=4711", "-Dtarvik.socket=08080x"}));
#if defined(_WIN32)
    EXPECT_STREQ(vm.javaPath, "C:\\app\\conf\\jre\\bin\\server\\jvm.dll");
    EXPECT_EQ(entries(vm.classPath), (list{"C:\\app\\conf"}));
    EXPECT_EQ(entries(vm.bootClassPath), (list{"C:\\app\\conf\\boot\\b.jar"}));
    EXPECT_EQ(entries(vm.skipPath), (list{"C:\\app\\conf\\skip.jar"}));
#else
    EXPECT_STREQ(vm.javaPath, "/app/conf/jre/bin/server/jvm.dll");
    EXPECT_EQ(entries(vm.classPath), (list{"/app/conf"}));
    EXPECT_EQ(entries(vm.bootClassPath), (list{"/app/conf/boot/b.jar"}));
    EXPECT_EQ(entries(vm.skipPath), (list{"/app/conf/skip.jar"}));
#endif
}

TEST(Directives, ArgumentsReachMainLeadparamFirstThenTheCommandLineThenAddparam) {
    const struct {
        const char* text;
        list expected;
    } cases[] = {
        {"", {"cmd1", "-J-Xmx1m", "cmd2"}},
        {"leadparam --main\nleadparam g.Main\naddparam tail\nleadparam --conf x\n",
         {"--main", "g.Main", "--conf x", "cmd1", "-J-Xmx1m", "cmd2", "tail"}},
        {"leadparam \n", {"", "cmd1", "-J-Xmx1m", "cmd2"}},
        // clearparams drops every argument so far, leading ones among them.
        {"leadparam dropped\naddparam dropped\nclearparams\nleadparam a\naddparam b\n", {"a", "b"}},
    };
    for (const auto& c : cases) {
        testVm vm;
        for (const char* argument : {"cmd1", "-J-Xmx1m", "cmd2"})
            vm.addAppParam(duplicateString(argument));
        applyText(vm, appConfig, c.text);
        vm.placeLeadParams();
        EXPECT_EQ(entries(vm.appParams), c.expected) << c.text;
        EXPECT_EQ(vm.leadParams.size(), 0) << c.text;
    }
    // A leading "-J-" argument is a VM option, as addparam's is.
    testVm vm;
    applyText(vm, appConfig, "leadparam -J-Dlead=1\nleadparam x\n");
    vm.placeLeadParams();
    vm.moveVmArgs();
    EXPECT_EQ(entries(vm.appParams), (list{"x"}));
    EXPECT_EQ(entries(vm.vmParams), (list{"-Dlead=1"}));
}

TEST(Directives, JavaSearchAndItsBounds) {
    {
        testVm vm;
        applyText(vm, appConfig, "mainclass a.B\n");
        EXPECT_FALSE(vm.searchJava);
        EXPECT_EQ(vm.minJava, 0);
        EXPECT_EQ(vm.maxJava, 0);
    }
    const struct {
        const char* text;
        int minimum, maximum;
    } cases[] = {
        {"searchjava\n", 0, 0},
        {"minjava 1.8\n", 8, 0},
        {"maxjava 17\n", 0, 17},
        {"minjava 11\nmaxjava 21\nminjava 17\n", 17, 21},
    };
    for (const auto& c : cases) {
        testVm vm;
        applyText(vm, appConfig, c.text);
        EXPECT_TRUE(vm.searchJava) << c.text;
        EXPECT_EQ(vm.minJava, c.minimum) << c.text;
        EXPECT_EQ(vm.maxJava, c.maximum) << c.text;
    }
    for (const char* bad : {"minjava", "maxjava seventeen", "minjava 17 or later"}) {
        testVm vm;
        std::string argument = std::strchr(bad, ' ') ? std::strchr(bad, ' ') + 1 : "";
        EXPECT_EQ(
            failureOf([&] { applyText(vm, appConfig, std::string(bad) + "\nvmparam -Dnot\n"); }),
            formatted(msg::badJavaVersion, argument))
            << bad;
        EXPECT_EQ(vm.vmParams.size(), 0) << bad;
    }
}

TEST(Directives, ClassCacheWithItsFolderOrTheUsersOwn) {
    const struct {
        const char* text;
        bool on;
        const char* folder;  // null: the user's cache folder
        bool aot;
    } cases[] = {
        {"mainclass a.B\n", false, nullptr, false},
        {"classcache\n", true, nullptr, false},
        {"classcache \t\n", true, nullptr, false},
#if defined(_WIN32)
        {"classcache cache\n", true, "C:\\app\\conf\\cache", false},
        {"classcache C:\\x\nclasscache ..\\y\n", true, "C:\\app\\y", false},
        {"classcache C:\\x\naotcache C:\\y\n", true, "C:\\y", true},
#else
        {"classcache cache\n", true, "/app/conf/cache", false},
        {"classcache /x\nclasscache ../y\n", true, "/app/y", false},
        {"classcache /x\naotcache /y\n", true, "/y", true},
#endif
        {"classcache /x\nclasscache\n", true, nullptr, false},
        // The AOT cache is asked for by its own directive, which also
        // names the folder; a later classcache keeps the request.
        {"aotcache\n", true, nullptr, true},
        {"aotcache /x\nclasscache\n", true, nullptr, true},
    };
    for (const auto& c : cases) {
        testVm vm;
        applyText(vm, appConfig, c.text);
        EXPECT_EQ(vm.useClassCache, c.on) << c.text;
        EXPECT_EQ(vm.useAotCache, c.aot) << c.text;
        EXPECT_STREQ(vm.classCacheFolder, c.folder) << c.text;
        EXPECT_EQ(vm.vmParams.size(), 0) << c.text;
    }
}

TEST(Directives, RestartCodeWithoutDigitsTurnsRestartOff) {
    testVm vm;
    applyText(vm, appConfig, "restartcode 3\nrestartcode off\n");
    EXPECT_EQ(vm.restartCode, 0);
}

TEST(Directives, ProgramFileCanBeMovedOrDroppedByLaterLines) {
    // The launch sequence puts the program file first on the class path
    // before the archive comment is applied.
    for (const char* line : {"addbootpath ZembraW.exe", "addskippath ZEMBRAW.EXE"}) {
        testVm vm;
        vm.addClassPath(concatStrings(
            appConfigDirectory,
            platform::nativePathStyle == pathStyle::windows ? "\\ZembraW.exe" : "/ZembraW.exe"));
        applyText(vm, appConfig, line);
        EXPECT_EQ(vm.classPath.entries().size(), 0) << line;
    }
}

TEST(Directives, SocketPortOutsideOneTo65535Fails) {
    const struct {
        const char* argument;
        int port;  // 0: the line fails
    } cases[] = {
        {"1", 1},
        {"65535", 65535},
        {" +4711", 4711},
        {"000000000004711", 4711},
        {"8080x", 8080},  // text after the digits is ignored, as before
        {"0", 0},
        {"65536", 0},
        {"70000", 0},       // would wrap to 4464 in 16 bits
        {"4294971760", 0},  // would wrap to 4464 in 32 bits
        {"99999999999999999999", 0},
        {"-4711", 0},
        {"http", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        testVm vm;
        const std::string line = std::string("socket ") + c.argument + "\n";
        const std::string failure = failureOf([&] { applyText(vm, appConfig, line); });
        if (c.port == 0) {
            EXPECT_EQ(failure, std::string("The socket port '") + c.argument +
                                   "' is not a number from 1 to 65535")
                << c.argument;
            EXPECT_EQ(vm.vmParams.size(), 0) << c.argument;
        } else {
            EXPECT_EQ(failure, "") << c.argument;
            EXPECT_EQ(vm.socketPort, c.port) << c.argument;
        }
    }
}

TEST(Directives, NumbersWrapAndStopAtTheFirstNonDigit) {
    const std::int32_t minimum = std::numeric_limits<std::int32_t>::min();
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"42", 42},
        {" \t\v\f+7", 7},
        {"-3", -3},
        {"007", 7},
        {"12abc", 12},
        {"0x10", 0},
        {"abc", 0},
        {"", 0},
        {"- 5", 0},
        {"+-5", 0},
        {"4294967295", -1},
        {"4294967297", 1},
        {"2147483648", minimum},
        {"-2147483648", minimum},
        {"99999999999999999999", 1661992959},
    };
    for (const auto& c : cases) EXPECT_EQ(parseDirectiveNumber(c.text), c.value) << c.text;
}

}  // namespace
