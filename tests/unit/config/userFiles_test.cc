#include "config/userFiles.h"

#include <gtest/gtest.h>

#include <string>

#include "config/configTesting.h"
#include "config/directives.h"

namespace {

TEST(UserFiles, ProgramNameDropsTheFolderAndOnWindowsTheExtension) {
    struct {
        const char* path;
        const char* windows;  // the name on Windows
        const char* posix;    // the name on POSIX
    } cases[] = {
        {"C:\\Apps\\My App.exe", "My App", "C:\\Apps\\My App.exe"},
        {"/opt/app/viewer", "viewer", "viewer"},
        {"/opt/app/viewer.bin", "viewer", "viewer.bin"},
        {"C:\\x\\.hidden", ".hidden", "C:\\x\\.hidden"},
    };
    for (const auto& c : cases) {
        ownedText name(userProgramName(c.path));
        EXPECT_STREQ(name.get(),
                     platform::nativePathStyle == pathStyle::windows ? c.windows : c.posix)
            << c.path;
    }
}

TEST(UserFiles, SettingsValueTakesTheLastLineOfTheKey) {
    struct {
        const char* text;
        const char* value;  // null: none
    } cases[] = {
        {"javahome=/opt/jdk\n", "/opt/jdk"},
        {"# comment\r\n  javahome=/a  \r\njavahome=/b\r\n", "/b"},
        {"javahomes=/x\njava=/y\n", nullptr},
        {"javahome=\n", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        ownedText value(settingsValue(c.text, "javahome"));
        if (c.value == nullptr) {
            EXPECT_EQ(value, nullptr) << c.text;
        } else {
            EXPECT_STREQ(value.get(), c.value) << c.text;
        }
    }
}

TEST(UserFiles, DownloadAddressIsHttpsWithAHostAndNoBreak) {
    for (const char* good :
         {"https://example.org/java", "HTTPS://example.org", "https://h?q=1&b=$(id)"})
        EXPECT_TRUE(isDownloadAddress(good)) << good;
    for (const char* bad :
         {"http://example.org", "https://", "https:///x", "https://a b", "https://a\"b",
          "https://a\tb", "file:///etc/passwd", "https:/x", "\"https://x\""})
        EXPECT_FALSE(isDownloadAddress(bad)) << bad;
}

TEST(UserFiles, AppUserModelIdLengthCountsUtf16Units) {
    EXPECT_EQ(utf16Length("Tarvik.App"), 10u);
    EXPECT_EQ(utf16Length("\xC3\xA9t\xC3\xA9"), 3u);  // é t é
    EXPECT_EQ(utf16Length("\xF0\x9F\x98\x80"), 2u);   // one emoji, a surrogate pair
}

}  // namespace
