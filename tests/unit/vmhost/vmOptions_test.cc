#include "vmhost/vmOptions.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

stringArray listOf(std::initializer_list<const char*> texts) {
    stringArray list;
    for (const char* text : texts) list.add(duplicateString(text));
    return list;
}

TEST(VmOptions, StackSizeOfTheLastXss) {
    struct row {
        std::initializer_list<const char*> options;
        std::size_t expected;
    };
    const std::size_t k = 1024, m = k * k;
    const row rows[] = {
        {{}, 0},
        {{"-Xmx64m", "-Dx=-Xss9m"}, 0},
        {{"-Xss256m"}, 256 * m},
        {{"-Xss4096"}, 4096},
        {{"-Xss512k", "-Xmx1g"}, 512 * k},
        {{"-Xss2M"}, 2 * m},
        {{"-Xss1G"}, 1024 * m},
        {{"-Xss256m", "-Xss1m"}, 1 * m},  // the last one counts, as in the VM
        {{"-Xss256m", "-Xss"}, 0},        // the last one is no size: the VM refuses it
        {{"-Xss12q"}, 0},
        {{"-Xss1mb"}, 0},
        {{"-Xss-1m"}, 0},
        {{"-Xss2g"}, 0},  // more than the VM takes
        {{"-Xss1t"}, 0},
        {{"-Xss99999999999999999999999"}, 0},
    };
    for (const row& r : rows) {
        stringArray options = listOf(r.options);
        EXPECT_EQ(requestedStackSize(options), r.expected)
            << (options.size() ? options[options.size() - 1] : "");
    }
}

TEST(VmOptions, TheVmThreadHasAtLeast64KiBWithXss) {
    struct row {
        std::initializer_list<const char*> options;
        std::size_t expected;
    };
    const std::size_t k = 1024;
    const row rows[] = {
        {{}, 0},  // the VM's default then
        {{"-Xss1k"}, 64 * k},
        {{"-Xss65535"}, 64 * k},
        {{"-Xss64k"}, 64 * k},
        {{"-Xss65537"}, 65537},
        {{"-Xss2m"}, 2048 * k},
        {{"-Xss0"}, 0},
    };
    for (const row& r : rows) {
        stringArray options = listOf(r.options);
        EXPECT_EQ(vmThreadStackSize(options), r.expected)
            << (options.size() ? options[options.size() - 1] : "");
    }
}

TEST(VmOptions, JavaCommandNamesTheClassWithDotsAndTheArguments) {
    stringArray none;
    ownedText bare(javaCommandOption("Main", none));
    EXPECT_STREQ(bare.get(), "-Dsun.java.command=Main");
    stringArray arguments = listOf({"doc one.txt", "", "-x"});
    ownedText full(javaCommandOption("com/example/App$Inner", arguments));
    EXPECT_STREQ(full.get(), "-Dsun.java.command=com.example.App$Inner doc one.txt  -x");
}

TEST(VmOptions, ClassPathOptionJoinsTheEntriesInOrder) {
    const std::string separator = classPathSeparator;
    const struct {
        std::initializer_list<const char*> entries;
        std::string expected;
    } rows[] = {
        {{}, "-Djava.class.path="},
        {{"/app/a.jar"}, "-Djava.class.path=/app/a.jar"},
        {{"/app/a.jar", "", "/b b/C.JAR"},
         "-Djava.class.path=/app/a.jar" + separator + separator + "/b b/C.JAR"},
    };
    for (const auto& r : rows) {
        ownedText option(joinPath("-Djava.class.path=", listOf(r.entries)));
        EXPECT_EQ(option.get(), r.expected);
    }
}

TEST(VmOptions, OptionTextSplitsAtBlanksOutsideQuotes) {
    const struct {
        const char* text;
        std::vector<std::string> words;
    } rows[] = {
        {"", {}},
        {" \t\n ", {}},
        {"-Xmx1g  -Da=b\t-Dc", {"-Xmx1g", "-Da=b", "-Dc"}},
        {"-Dname=\"two words\" -Dx='it\"s'", {"-Dname=two words", "-Dx=it\"s"}},
        {"\"\" -Dq", {"", "-Dq"}},
        {"-Dopen=\"no end", {"-Dopen=no end"}},
    };
    for (const auto& r : rows) {
        stringArray words;
        splitOptionText(r.text, words);
        std::vector<std::string> texts;
        for (int i = 0; i < words.size(); ++i) texts.push_back(words[i]);
        EXPECT_EQ(texts, r.words) << r.text;
    }
}

}  // namespace
