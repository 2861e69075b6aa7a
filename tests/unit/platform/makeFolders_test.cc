#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "testing.h"

namespace {

#if defined(_WIN32)
const char separator = '\\';
#else
const char separator = '/';
#endif

}  // namespace

// Every missing folder is made; a folder already there is taken as it is;
// a file, or a file on the way, is no folder.
TEST(MakeFolders, MakesWhatIsMissingAndRefusesFiles) {
    temporaryDirectory top;
    top.write("file", "x");
    const std::string s(1, separator);
    struct {
        std::string path;
        bool folder;
    } cases[] = {
        {top / "a", true},
        {top / ("b" + s + "c" + s + "d"), true},
        {top / ("e" + s + "f" + s), true},
        {top.path(), true},
        {top / "file", false},
        {top / ("file" + s + "below"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(platform::makeFolders(c.path.c_str()), c.folder);
        EXPECT_EQ(platform::pathExists(c.path.c_str()) && !platform::isFile(c.path.c_str()),
                  c.folder);
        // Asked again, the same answer.
        EXPECT_EQ(platform::makeFolders(c.path.c_str()), c.folder);
    }
}
