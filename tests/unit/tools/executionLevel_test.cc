#include "tools/executionLevel.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/bundle.h"

namespace {

struct levelCase {
    const char* name;
    std::string manifest;
    std::string expected;  // empty: refused
};

TEST(ExecutionLevel, RewritesOnlyTheLevelAttribute) {
    const levelCase cases[] = {
        {"double quotes", R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)",
         R"(<requestedExecutionLevel level="requireAdministrator" uiAccess="false"/>)"},
        {"single quotes, blanks around =, level not first",
         "<requestedExecutionLevel uiAccess='false'\n  level = 'highestAvailable'/>",
         "<requestedExecutionLevel uiAccess='false'\n  level = 'requireAdministrator'/>"},
        // An attribute whose name only ends in "level" is not the level.
        {"another attribute ending in level",
         R"(<requestedExecutionLevel xlevel="a" level="asInvoker"/>)",
         R"(<requestedExecutionLevel xlevel="a" level="requireAdministrator"/>)"},
        {"no element", R"(<assembly><trustInfo/></assembly>)", ""},
        {"element without level", R"(<requestedExecutionLevel uiAccess="false"/>)", ""},
        {"level of the next element only",
         R"(<requestedExecutionLevel uiAccess="false"/><other level="x"/>)", ""},
    };
    for (const levelCase& c : cases) {
        std::string result;
        try {
            result = withExecutionLevel(c.manifest, "requireAdministrator");
        } catch (const bundleError&) {
            result.clear();
        }
        EXPECT_EQ(result, c.expected) << c.name;
    }
}

TEST(ExecutionLevel, KnowsTheThreeLevels) {
    for (const char* level : {"asInvoker", "highestAvailable", "requireAdministrator"})
        EXPECT_TRUE(isExecutionLevel(level)) << level;
    for (const char* level : {"", "asinvoker", "root", "asInvoker "})
        EXPECT_FALSE(isExecutionLevel(level)) << level;
}

}  // namespace
