#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "config/configTesting.h"
#include "testing.h"

namespace {

using list = std::vector<std::string>;
using tree = std::map<std::string, std::string>;  // relative path -> content

list sorted(list values) {
    std::sort(values.begin(), values.end());
    return values;
}

void writeTree(const temporaryDirectory& dir, const tree& files) {
    for (const auto& [name, content] : files) dir.write(name, content);
}

// Reads the directive file dir/name into vm; returns the failure or "".
std::string run(testVm& vm, const temporaryDirectory& dir, const std::string& name) {
    return failureOf([&] {
        configFile reader(ownedCopy(dir / name), &vm);
        reader.process();
    });
}

TEST(Includes, IncludedFileResolvesAgainstItsOwnDirectory) {
    temporaryDirectory dir;
    writeTree(dir, {
                       {"app/conf/main.config",
                        "vmparam -Dbefore\ninclude ../common.config\nvmparam -Dafter\n"},
                       {"app/common.config", "addpath lib/x.jar\nvmparam -Dcommon\n"},
                   });
    testVm vm;
    EXPECT_EQ(run(vm, dir, "app/conf/main.config"), "");
    EXPECT_EQ(entries(vm.classPath), (list{dir / "app/lib/x.jar"}));
    // The included lines take effect at the place of the include line.
    EXPECT_EQ(entries(vm.vmParams), (list{"-Dbefore", "-Dcommon", "-Dafter"}));
}

TEST(Includes, FailuresStopEveryIncludingText) {
    const struct {
        const char* name;
        tree files;
        std::string failure;  // "open:" and a path relative to the fixture's folder, or "unknown:"
                              // and a name
        list applied;
    } cases[] = {
        {"missing file",
         {{"main.config", "vmparam -Da\ninclude missing.config\nvmparam -Db"}},
         "open:missing.config",
         {"-Da"}},
        {"empty argument names the folder",
         {{"main.config", "vmparam -Da\ninclude\nvmparam -Db"}},
         "open:",
         {"-Da"}},
        {"unknown directive inside",
         {{"main.config", "include sub/inner.config\nvmparam -Dm"},
          {"sub/inner.config", "vmparam -Di1\nbogus\nvmparam -Di2"}},
         "unknown:bogus",
         {"-Di1"}},
        {"missing nested include",
         {{"main.config", "include a.config\nvmparam -Dm"},
          {"a.config", "vmparam -Da\ninclude ../gone/b.config"}},
         "open:../gone/b.config",
         {"-Da"}},
        {"in an includedir list",
         {{"main.config", "includedir d\nvmparam -Dm"}, {"d/only.config", "vmparam -Dd\nnope"}},
         "unknown:nope",
         {"-Dd"}},
    };
    for (const auto& c : cases) {
        temporaryDirectory dir;
        writeTree(dir, c.files);
        std::string expected;
        if (c.failure.rfind("open:", 0) == 0) {
            std::string relative = c.failure.substr(5);
            ownedText path(resolvePath(dir.path().c_str(), relative.c_str()));
            expected = formatted(msg::cannotOpenFile, path.get());
        } else {
            expected = formatted(msg::unknownDirective, c.failure.substr(8));
        }
        testVm vm;
        EXPECT_EQ(run(vm, dir, "main.config"), expected) << c.name;
        EXPECT_EQ(entries(vm.vmParams), c.applied) << c.name;
    }
}

TEST(Includes, IncludeDirectoryAppliesEveryConfigFile) {
    temporaryDirectory dir;
    writeTree(dir,
              {
                  {"main.config",
                   "includedir conf.d\nincludedir missing.d\nincludedir empty.d\nvmparam -Dlast"},
                  {"conf.d/a.config", "vmparam -Da\naddpath a.jar\n"},
                  {"conf.d/b.config", "vmparam -Db\n"},
                  {"conf.d/Upper.CONFIG", "vmparam -Dupper\n"},
                  {"conf.d/notes.config.bak", "vmparam -Dbak\n"},
                  {"conf.d/a.jar", ""},
              });
    dir.mkdir("empty.d");
    // What is no file is skipped, whatever its name.
    dir.mkdir("conf.d/folder.config");
#if !defined(_WIN32)
    ASSERT_EQ(mkfifo((dir / "conf.d/fifo.config").c_str(), 0600), 0);
#endif
    testVm vm;
    EXPECT_EQ(run(vm, dir, "main.config"), "");
    // The file system decides the order of the listed files.
    list params = entries(vm.vmParams);
    ASSERT_EQ(params.size(), 4u);
    EXPECT_EQ(params.back(), "-Dlast");
    params.pop_back();
    EXPECT_EQ(sorted(params), (list{"-Da", "-Db", "-Dupper"}));
    EXPECT_EQ(entries(vm.classPath), (list{dir / "conf.d/a.jar"}));
}

TEST(Includes, ListFilesTakesNamesEndingInTheExtension) {
    temporaryDirectory dir;
    writeTree(dir, {{"lib/A.JAR", ""},
                    {"lib/b.jar", ""},
                    {"lib/c.zip", ""},
                    {"lib/notes.jar.bak", ""},
                    {"lib/jar", ""},
                    {"lib/bjar", ""}});
    dir.mkdir("lib/x.jar");
    stringArray found;
    found.add(duplicateString("kept"));
    listFiles(found, (dir / "lib").c_str(), "jar");
    listFiles(found, (dir / "missing").c_str(), "jar");
    EXPECT_EQ(found[0], std::string("kept"));
    found.remove(0);
    EXPECT_EQ(sorted(entries(found)),
              sorted({dir / "lib/A.JAR", dir / "lib/b.jar", dir / "lib/x.jar"}));
}

TEST(Includes, JarDirectoriesFollowThePathRules) {
    temporaryDirectory dir;
    writeTree(dir, {{"lib/a.jar", ""}, {"lib/b.jar", ""}, {"lib/readme.txt", ""}});
    const list both = {dir / "lib/a.jar", dir / "lib/b.jar"};
    const struct {
        const char* name;
        std::string text;
        list classPath, bootClassPath;
    } cases[] = {
        {"addjars", "addjars lib\naddjars missing", both, {}},
        {"addbootjars moves them", "addjars lib\naddbootjars ./lib/", {}, both},
        {"skip path leaves one out",
         "addskippath lib/A.JAR\naddjars lib\naddbootjars lib",
         {},
         {dir / "lib/b.jar"}},
    };
    for (const auto& c : cases) {
        testVm vm;
        dir.write("main.config", c.text);
        EXPECT_EQ(run(vm, dir, "main.config"), "") << c.name;
        EXPECT_EQ(sorted(entries(vm.classPath)), c.classPath) << c.name;
        EXPECT_EQ(sorted(entries(vm.bootClassPath)), c.bootClassPath) << c.name;
    }
}

TEST(Includes, ThousandsOfJars) {
    temporaryDirectory dir;
    list expected;
    for (int i = 0; i < 3000; ++i) {
        std::string name = "lib/archive-" + std::to_string(i) + ".jar";
        expected.push_back(dir.write(name, ""));
    }
    dir.write("main.config", "addjars lib");
    testVm vm;
    EXPECT_EQ(run(vm, dir, "main.config"), "");
    EXPECT_EQ(sorted(entries(vm.classPath)), sorted(expected));
}

TEST(Includes, ChainsHundredsDeep) {
    // Each level lies in the other of two folders, so every nested reader
    // must resolve against its own file's directory.
    temporaryDirectory dir;
    const int depth = 400;
    list expected;
    for (int i = 0; i < depth; ++i) {
        std::string here = i % 2 == 0 ? "x" : "y";
        std::string there = i % 2 == 0 ? "y" : "x";
        std::string next =
            i + 1 < depth ? "include ../" + there + "/level" + std::to_string(i + 1) + ".config\n"
                          : "mainclass deep.Main\n";
        dir.write(here + "/level" + std::to_string(i) + ".config",
                  "addparam " + std::to_string(i) + "\n" + next);
        expected.push_back(std::to_string(i));
    }
    testVm vm;
    EXPECT_EQ(run(vm, dir, "x/level0.config"), "");
    EXPECT_EQ(entries(vm.appParams), expected);
    EXPECT_STREQ(vm.mainClass, "deep/Main");
}

TEST(Includes, ChainsEndAtTheDepthLimit) {
    // Level i adds the argument i and includes level i + 1; the top file is
    // level 0, so level maxIncludeDepth is the deepest that is read.
    temporaryDirectory dir;
    const int levels = maxIncludeDepth + 2;
    auto name = [](int level) { return "level" + std::to_string(level) + ".config"; };
    list expected;
    for (int i = 0; i < levels; ++i) {
        dir.write(name(i), "addparam " + std::to_string(i) + "\ninclude " + name(i + 1) + "\n");
        if (i <= maxIncludeDepth) expected.push_back(std::to_string(i));
    }
    testVm vm;
    EXPECT_EQ(run(vm, dir, name(0)),
              formatted(msg::includeTooDeep, dir / name(maxIncludeDepth + 1)));
    EXPECT_EQ(entries(vm.appParams), expected);
}

TEST(Includes, CyclesFailNamingTheFile) {
    const struct {
        const char* name;
        tree files;
        const char* top;
        const char* cycle;  // "" for none
        list appParams;
    } cases[] = {
        {"itself",
         {{"main.config", "addparam m\ninclude main.config\naddparam after"}},
         "main.config",
         "main.config",
         {"m"}},
        {"itself spelled another way",
         {{"main.config", "addparam m\ninclude sub/.././main.config"}},
         "main.config",
         "main.config",
         {"m"}},
        {"through another file",
         {{"a.config", "addparam a\ninclude sub/b.config"},
          {"sub/b.config", "addparam b\ninclude ./../a.config"}},
         "a.config",
         "a.config",
         {"a", "b"}},
        {"includedir of its own folder",
         {{"conf/main.config", "addparam m\nincludedir ."}},
         "conf/main.config",
         "conf/main.config",
         {"m"}},
        {"includedir of the including folder",
         {{"main.config", "addparam m\nincludedir ."}},
         "main.config",
         "main.config",
         {"m"}},
        {"includedir back up",
         {{"a.config", "includedir sub"},
          {"sub/b.config", "include c.config"},
          {"sub/c.config", "include ../a.config"}},
         "a.config",
         "a.config",
         {}},
#if defined(_WIN32)
        {"other letter case",
         {{"main.config", "include MAIN.CONFIG"}},
         "main.config",
         "MAIN.CONFIG",
         {}},
#endif
        // The same file read twice, one after the other, is no cycle.
        {"diamond",
         {{"main.config", "include b.config\ninclude c.config\ninclude d.config"},
          {"b.config", "include d.config"},
          {"c.config", "include d.config"},
          {"d.config", "addparam d"}},
         "main.config",
         "",
         {"d", "d", "d"}},
    };
    for (const auto& c : cases) {
        temporaryDirectory dir;
        writeTree(dir, c.files);
        testVm vm;
        const std::string expected =
            *c.cycle != 0 ? formatted(msg::includeCycle, dir / c.cycle) : "";
        EXPECT_EQ(run(vm, dir, c.top), expected) << c.name;
        EXPECT_EQ(entries(vm.appParams), c.appParams) << c.name;
    }
}

}  // namespace
