#include "tools/bundleConfig.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing.h"
#include "toolsTesting.h"

namespace fs = std::filesystem;

namespace {

// A path inside a JSON string: Windows' backslashes doubled.
std::string jsonEscaped(std::string path) {
    for (std::size_t at = 0; (at = path.find('\\', at)) != std::string::npos; at += 2) {
        path.insert(at, 1, '\\');
    }
    return path;
}

const std::vector<configKey> keys = {
    {"jar", configValue::path},
    {"output", configValue::path},
    {"productName", configValue::text},
    {"text", configValue::text},
    {"stripNativeCommands", configValue::flag},
};

TEST(bundleConfig, keysAreTheLongOptionsInCamelCase) {
    const struct {
        const char* option;
        const char* key;
    } cases[] = {
        {"--jar", "jar"},
        {"--product-name", "productName"},
        {"--sign-password-file", "signPasswordFile"},
        {"-o", ""},
        {"jar", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(configKeyOf(c.option), c.key) << c.option;
}

TEST(bundleConfig, pathsAreNamedFromTheFilesFolder) {
    temporaryDirectory dir;
    const std::string config = dir.write("project/app.json", R"({
        "jar": "target/app.jar",
        "output": ")" + jsonEscaped(dir / "out") + R"(",
        "productName": "target/Ünïcode \u00e9",
        "text": ""
    })");
    // A relative path is named from the file's folder; a text that looks
    // like one stays as it is.
    const fs::path folder = fs::u8path(config).parent_path();
    std::map<std::string, std::string> expected = {
        {"jar", (folder / "target/app.jar").u8string()},
        {"output", dir / "out"},
        {"productName",
         "target/\xc3\x9cn\xc3\xaf"
         "code \xc3\xa9"},
        {"text", ""},
    };
    EXPECT_EQ(readBundleConfig(config, keys), expected);
    // An empty object sets nothing.
    EXPECT_EQ(readBundleConfig(dir.write("empty.json", "{}"), keys),
              (std::map<std::string, std::string>{}));
}

TEST(bundleConfig, aFlagIsSetByTrueAndLeftOutByFalse) {
    temporaryDirectory dir;
    EXPECT_EQ(readBundleConfig(dir.write("on.json", R"({"stripNativeCommands": true})"), keys),
              (std::map<std::string, std::string>{{"stripNativeCommands", "true"}}));
    EXPECT_EQ(readBundleConfig(
                  dir.write("off.json", R"({"stripNativeCommands": false, "text": "a"})"), keys),
              (std::map<std::string, std::string>{{"text", "a"}}));
}

TEST(bundleConfig, refusesWhatItCannotTake) {
    temporaryDirectory dir;
    const struct {
        const char* content;
        const char* message;  // the start of the message after the file's name
    } cases[] = {
        {R"({"jar": "a.jar", "runtme": "jre"})", " has an unknown key 'runtme'"},
        {R"({"Jar": "a.jar"})", " has an unknown key 'Jar'"},
        {R"({"product-name": "App"})", " has an unknown key 'product-name'"},
        {R"({"jar": 7})", ": the value of 'jar' is not a string"},
        {R"({"text": ["a", "b"]})", ": the value of 'text' is not a string"},
        {R"({"productName": null})", ": the value of 'productName' is not a string"},
        {R"({"output": true})", ": the value of 'output' is not a string"},
        {R"({"stripNativeCommands": "true"})",
         ": the value of 'stripNativeCommands' is not true or false"},
        {R"({"stripNativeCommands": 1})",
         ": the value of 'stripNativeCommands' is not true or false"},
        {R"({"stripNativeCommands": null})",
         ": the value of 'stripNativeCommands' is not true or false"},
        {"jar = a.jar\n", " is not JSON: "},
        {R"({"jar": "a.jar",})", " is not JSON: "},
        {"", " is not JSON: "},
        {"{\"text\": \"\xff\"}", " is not JSON: "},
        {R"(["jar", "a.jar"])", " holds no JSON object"},
        {R"("jar")", " holds no JSON object"},
    };
    for (const auto& c : cases) {
        const std::string config = dir.write("app.json", c.content);
        const std::string prefix = "the config file '" + config + "'" + c.message;
        EXPECT_EQ(refusal([&] { readBundleConfig(config, keys); }).substr(0, prefix.size()), prefix)
            << c.content;
    }
    EXPECT_EQ(refusal([&] { readBundleConfig(dir / "missing.json", keys); }),
              "cannot open the config file '" + (dir / "missing.json") + "'");
}

}  // namespace
