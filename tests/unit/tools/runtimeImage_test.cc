#include "tools/runtimeImage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using names = std::vector<std::string>;

TEST(RuntimeImage, ModulesFromJdepsTheUserAndTheDirectives) {
    const struct {
        const char* jdeps;
        names user;
        const char* directives;
        names modules;
    } cases[] = {
        {"java.base\n", {}, "mainclass a.B\n", {"java.base"}},
        {"java.desktop,java.logging\n", {}, "", {"java.base", "java.desktop", "java.logging"}},
        // Warnings above the list are not modules.
        {"Warning: split package: x, y\njava.sql\n", {}, "", {"java.base", "java.sql"}},
        {"", {"java.sql,jdk.zipfs", " java.sql "}, "", {"java.base", "java.sql", "jdk.zipfs"}},
        {"java.base,java.desktop\r\n", {}, "splash s.png\r\n", {"java.base", "java.desktop"}},
        {"java.base\n", {}, "mainclass a.B\r\nsplash s.png", {"java.base", "java.desktop"}},
        {"java.base\n", {}, "splashy x\n#splash x\n", {"java.base"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(imageModules(c.jdeps, c.user, c.directives), c.modules) << c.jdeps;
    }
}

TEST(RuntimeImage, DirectiveWords) {
    EXPECT_TRUE(hasDirective("mainclass a\nsearchjava\n", "searchjava"));
    EXPECT_TRUE(hasDirective("searchjava\r\n", "searchjava"));
    EXPECT_TRUE(hasDirective("minjava\t17", "minjava"));
    EXPECT_FALSE(hasDirective("addparam searchjava\n", "searchjava"));
    EXPECT_FALSE(hasDirective("searchjavas\n", "searchjava"));
    EXPECT_FALSE(hasDirective("", "searchjava"));
}

}  // namespace
