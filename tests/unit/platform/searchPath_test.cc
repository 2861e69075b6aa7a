#include "platform/searchPath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> foldersOf(const char* value) {
    stringArray folders;
    platform::searchPathFolders(value, folders);
    std::vector<std::string> result;
    for (int i = 0; i < folders.size(); ++i) result.emplace_back(folders[i]);
    return result;
}

TEST(SearchPathFolders, QuotesProtectSemicolonsAndGo) {
    struct {
        const char* value;
        std::vector<std::string> folders;
    } cases[] = {
        {"", {}},
        {";;", {}},
        {"C:\\a;C:\\b", {"C:\\a", "C:\\b"}},
        {"C:\\a;;C:\\b;", {"C:\\a", "C:\\b"}},
        {"\"C:\\h2a;b\\bin\"", {"C:\\h2a;b\\bin"}},
        {"C:\\x;\"C:\\h2a;b\\bin\";C:\\y", {"C:\\x", "C:\\h2a;b\\bin", "C:\\y"}},
        {"C:\\\"a;b\"\\bin", {"C:\\a;b\\bin"}},
        {"\"C:\\Program Files\\Java\\bin\"", {"C:\\Program Files\\Java\\bin"}},
        {"\"\";C:\\a", {"C:\\a"}},
        {"C:\\a;\"C:\\open;end", {"C:\\a", "C:\\open;end"}},
    };
    for (const auto& test : cases) EXPECT_EQ(foldersOf(test.value), test.folders) << test.value;
}

}  // namespace
