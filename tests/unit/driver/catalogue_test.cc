#include "driver/catalogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "testing.h"

namespace {

const int win32Numbers[] = {23,  28,  46,  55,  62,  75,  100, 108,
                            131, 136, 141, 161, 168, 205, 206, 217};
const int coreNumbers[] = {20, 21, 24, 26, 62, 66, 70,  71,  72,  73, 74,
                           75, 76, 85, 89, 90, 91, 106, 112, 113, 120};

int countFormats(const char* text) {
    int count = 0;
    for (const char* p = std::strstr(text, "%s"); p != nullptr; p = std::strstr(p + 2, "%s"))
        ++count;
    return count;
}

TEST(Catalogue, EveryNumberHasMatchingTextsInBothRows) {
    auto check = [](const messageTable(&rows)[2], const int* numbers, std::size_t n) {
        EXPECT_STREQ(rows[0].code, "es");
        EXPECT_STREQ(rows[1].code, "en");
        for (std::size_t i = 0; i < n; ++i) {
            const char* spanish = rows[0].texts[numbers[i]];
            const char* english = rows[1].texts[numbers[i]];
            ASSERT_NE(spanish, nullptr) << numbers[i];
            ASSERT_NE(english, nullptr) << numbers[i];
            EXPECT_EQ(countFormats(spanish), countFormats(english)) << numbers[i];
        }
    };
    check(win32Catalogue, win32Numbers, std::size(win32Numbers));
    check(coreCatalogue, coreNumbers, std::size(coreNumbers));
}

TEST(Catalogue, TextsAreExact) {
    EXPECT_STREQ(win32Catalogue[0].texts[23], "La DLL '%s' no contiene API de invocación a JNI");
    EXPECT_STREQ(win32Catalogue[0].texts[217], "Imposible determinar la vía de acceso temporal");
    EXPECT_STREQ(win32Catalogue[1].texts[136], "Launch Failure");
    EXPECT_STREQ(win32Catalogue[0].texts[136], "Fallo de inicio");
    EXPECT_STREQ(coreCatalogue[0].texts[85], "+CONFIG deber ir seguido de una vía de acceso");
    EXPECT_STREQ(coreCatalogue[1].texts[26], "Main class not defined.");
    const std::string english = coreCatalogue[1].texts[106];
    const std::string spanish = coreCatalogue[0].texts[106];
    const std::string page = "/kettlor/resources/javaruntime.html";
    EXPECT_EQ(english.rfind("Unable to find a Java Runtime. Please download and install a Java "
                            "Runtime from\nhttps://",
                            0),
              0u);
    EXPECT_EQ(spanish.rfind("Imposible encontrar un módulo de ejecución de Java. Por favor, "
                            "descargue e installe uno de https://",
                            0),
              0u);
    EXPECT_EQ(english.substr(english.size() - page.size()), page);
    EXPECT_EQ(spanish.substr(spanish.size() - page.size()), page);
    EXPECT_EQ(spanish.find('\n'), std::string::npos);
}

TEST(Catalogue, LanguageTable) {
    EXPECT_EQ(languageIdForCode("es"), 0x0A);
    EXPECT_EQ(languageIdForCode("en"), 0x09);
    EXPECT_EQ(languageIdForCode("de"), 0x07);
    EXPECT_EQ(languageIdForCode("ne"), 0x61);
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
