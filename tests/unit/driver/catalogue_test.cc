#include "driver/catalogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "testing.h"

namespace {

// Every message of the launcher, with the number of %s that its callers
// fill in (raiseFailure with an argument, the trace lines): the contract
// that both languages' texts must keep.
const struct {
    const char* name;
    const messageId& id;
    int arguments;
} messages[] = {
    {"noJniApi", msg::noJniApi, 1},
    {"cannotOpenTempFile", msg::cannotOpenTempFile, 0},
    {"restartTooLong", msg::restartTooLong, 0},
    {"registeringExtension", msg::registeringExtension, 2},
    {"cannotLoadDll", msg::cannotLoadDll, 1},
    {"cannotCreateKey", msg::cannotCreateKey, 0},
    {"exceptionTrace", msg::exceptionTrace, 1},
    {"checkingExtension", msg::checkingExtension, 1},
    {"cannotOpenFile", msg::cannotOpenFile, 1},
    {"failureCaption", msg::failureCaption, 0},
    {"registryReportsVm", msg::registryReportsVm, 1},
    {"noSuchKey", msg::noSuchKey, 0},
    {"cannotReadString", msg::cannotReadString, 0},
    {"cannotCreateTempFile", msg::cannotCreateTempFile, 0},
    {"noTempPath", msg::noTempPath, 0},
    {"unknownDirective", msg::unknownDirective, 1},
    {"includeCycle", msg::includeCycle, 1},
    {"includeTooDeep", msg::includeTooDeep, 1},
    {"noMainClass", msg::noMainClass, 0},
    {"zipTooSmall", msg::zipTooSmall, 0},
    {"arrayIndex", msg::arrayIndex, 0},
    {"needsJavaOrLater", msg::needsJavaOrLater, 1},
    {"needsJavaOrEarlier", msg::needsJavaOrEarlier, 1},
    {"needsJava", msg::needsJava, 1},
    {"javaRangeTo", msg::javaRangeTo, 1},
    {"libraryIs64Bit", msg::libraryIs64Bit, 1},
    {"libraryIs32Bit", msg::libraryIs32Bit, 1},
    {"badJavaVersion", msg::badJavaVersion, 1},
    {"configNeedsPath", msg::configNeedsPath, 0},
    {"vmCreationFailed", msg::vmCreationFailed, 0},
    {"vmCreationFailedWith", msg::vmCreationFailedWith, 1},
    {"outOfMemory", msg::outOfMemory, 0},
    {"noRuntime", msg::noRuntime, 0},
    {"removeIndex", msg::removeIndex, 0},
    {"uncaughtException", msg::uncaughtException, 1},
    {"badSocketPort", msg::badSocketPort, 1},
};

// The number of "%s" in text, or -1 when a '%' starts anything else (the
// text is a printf format).
int countFormats(const char* text) {
    int count = 0;
    for (const char* p = std::strchr(text, '%'); p != nullptr; p = std::strchr(p + 2, '%')) {
        if (p[1] != 's') return -1;
        ++count;
    }
    return count;
}

TEST(Catalogue, EveryMessageHasBothLanguagesWithTheArgumentsItsCallersGive) {
    for (const auto& m : messages) {
        const messageTable* rows = m.id.catalogue;
        ASSERT_TRUE(rows == win32Catalogue || rows == coreCatalogue) << m.name;
        EXPECT_NE(std::strcmp(rows[0].code, rows[1].code), 0);
        for (int row = 0; row < 2; ++row) {
            EXPECT_TRUE(std::strcmp(rows[row].code, "es") == 0 ||
                        std::strcmp(rows[row].code, "en") == 0)
                << rows[row].code;
            const char* text = rows[row].texts[m.id.number];
            ASSERT_NE(text, nullptr) << m.name << " " << rows[row].code;
            EXPECT_NE(*text, 0) << m.name << " " << rows[row].code;
            EXPECT_EQ(countFormats(text), m.arguments) << m.name << " " << rows[row].code;
        }
    }
}

TEST(Catalogue, NoTwoMessagesShareANumber) {
    for (const auto& a : messages) {
        for (const auto& b : messages) {
            if (&a != &b) {
                EXPECT_FALSE(a.id.catalogue == b.id.catalogue && a.id.number == b.id.number)
                    << a.name << " and " << b.name;
            }
        }
    }
}

TEST(Catalogue, LanguageTable) {
    // Windows' primary language identifiers (LANG_SPANISH, LANG_ENGLISH) of
    // the two catalogue languages; a code the table lacks has none.
    EXPECT_EQ(languageIdForCode("es"), 0x0A);
    EXPECT_EQ(languageIdForCode("en"), 0x09);
    EXPECT_EQ(languageIdForCode("xx"), 0);
}

TEST(LaunchException, FormattedMessagesAreCutAt4095) {
    std::string longPath(5000, 'p');
    std::string text = failureOf([&] { raiseFailure(msg::cannotOpenFile, longPath.c_str()); });
    EXPECT_EQ(text.size(), 4095u);
    const std::string format = messageText(msg::cannotOpenFile);
    const std::string prefix = format.substr(0, format.find("%s"));
    EXPECT_EQ(text.substr(0, prefix.size()), prefix);
    EXPECT_EQ(text.substr(prefix.size()), std::string(4095 - prefix.size(), 'p'));
    std::string shortText = failureOf([] { raiseFailure(msg::unknownDirective, "MainClass"); });
    EXPECT_TRUE(shortText == "Unrecognized directive 'MainClass'" ||
                shortText == "Directiva 'MainClass' desconocida")
        << shortText;
}

TEST(Catalogue, FirstUseIsSafeOnManyThreads) {
    std::vector<std::thread> threads;
    std::vector<const messageTable*> seen(8);
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&seen, i] { seen[i] = &coreRow(); });
    }
    for (std::thread& t : threads) t.join();
    for (const messageTable* row : seen) EXPECT_EQ(row, &coreRow());
}

}  // namespace
