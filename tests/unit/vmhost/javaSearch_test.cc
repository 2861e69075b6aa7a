#include "vmhost/javaSearch.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "config/strings.h"
#include "driver/catalogue.h"
#include "testing.h"
#include "vmhost/vmhostTesting.h"

namespace {

// Libraries with their kinds, and release files with their versions, as data.
class fakeFiles : public runtimeFiles {
public:
    void library(const std::string& path, libraryKind kind) { libraries[path] = kind; }
    void release(const std::string& home, int version) { releases[home] = version; }

    bool isFile(const std::string& path) override {
        looked.push_back(path);
        return libraries.count(path) != 0;
    }
    // As readJavaFeatureVersion, a home read with or without a separator
    // at its end.
    int releaseVersion(const std::string& home) override {
        std::string key = home;
        while (!key.empty() && (key.back() == '/' || key.back() == '\\')) key.pop_back();
        auto found = releases.find(key);
        return found == releases.end() ? 0 : found->second;
    }
    libraryKind kindOf(const std::string& path) override {
        auto found = libraries.find(path);
        return found == libraries.end() ? libraryKind{} : found->second;
    }

    std::map<std::string, libraryKind> libraries;
    std::map<std::string, int> releases;
    std::vector<std::string> looked;
};

searchContext windows32(int minimum = 0, int maximum = 0) {
    return {pathStyle::windows, pe32, "i386", {minimum, maximum}};
}

searchContext posix64(int minimum = 0, int maximum = 0) {
    return {pathStyle::posix, elf64, "amd64", {minimum, maximum}};
}

runtimeCandidate home(runtimePlace place, const std::string& path, int keyVersion = 0) {
    return {place, path, path, "", keyVersion};
}

std::vector<runtimeVerdict> verdicts(const runtimeChoice& choice) {
    std::vector<runtimeVerdict> all;
    for (const judgedRuntime& judged : choice.judged) all.push_back(judged.verdict);
    return all;
}

std::vector<std::string> libraries(const runtimeChoice& choice) {
    std::vector<std::string> all;
    for (const judgedRuntime& judged : choice.judged) all.push_back(judged.library);
    return all;
}

using V = runtimeVerdict;

TEST(chooseRuntime, runtimeBesideTheProgramWinsWheneverAcceptable) {
    fakeFiles files;
    files.library("C:\\App\\jre\\bin\\server\\jvm.dll", pe32);
    files.release("C:\\App\\jre", 11);
    files.library("C:\\Java\\jdk-21\\bin\\server\\jvm.dll", pe32);
    files.release("C:\\Java\\jdk-21", 21);
    std::vector<runtimeCandidate> candidates = {
        home(runtimePlace::besideProgram, "C:\\App\\runtime"),
        home(runtimePlace::besideProgram, "C:\\App\\jre"),
        home(runtimePlace::javaSoftKey, "C:\\Java\\jdk-21", 21),
    };
    runtimeChoice choice = chooseRuntime(candidates, windows32(), files);
    EXPECT_EQ(choice.chosen, 1);
    EXPECT_EQ(verdicts(choice), (std::vector<V>{V::noLibrary, V::chosen, V::passedOver}));

    // Outside the bounds it loses like any other.
    choice = chooseRuntime(candidates, windows32(17), files);
    EXPECT_EQ(choice.chosen, 2);
    EXPECT_EQ(verdicts(choice), (std::vector<V>{V::noLibrary, V::tooOld, V::chosen}));
}

TEST(chooseRuntime, highestVersionWinsAndTiesGoToTheEarliest) {
    fakeFiles files;
    for (const char* jdk : {"C:\\a", "C:\\b", "C:\\c", "C:\\d"}) {
        files.library(std::string(jdk) + "\\bin\\server\\jvm.dll", pe32);
    }
    files.release("C:\\a", 11);
    files.release("C:\\b", 17);
    files.release("C:\\c", 17);
    files.release("C:\\d", 8);
    std::vector<runtimeCandidate> candidates = {
        home(runtimePlace::oldKey, "C:\\a"), home(runtimePlace::javaSoftKey, "C:\\b"),
        home(runtimePlace::vendorKey, "C:\\c"), home(runtimePlace::javaHome, "C:\\d")};
    runtimeChoice choice = chooseRuntime(candidates, windows32(), files);
    EXPECT_EQ(choice.chosen, 1);
    EXPECT_EQ(choice.judged[1].library, "C:\\b\\bin\\server\\jvm.dll");

    // Bounds choose between them.
    EXPECT_EQ(chooseRuntime(candidates, windows32(0, 11), files).chosen, 0);
    EXPECT_EQ(chooseRuntime(candidates, windows32(8, 8), files).chosen, 3);
    choice = chooseRuntime(candidates, windows32(18), files);
    EXPECT_EQ(choice.chosen, -1);
    EXPECT_EQ(verdicts(choice), (std::vector<V>{V::tooOld, V::tooOld, V::tooOld, V::tooOld}));
    choice = chooseRuntime(candidates, windows32(0, 7), files);
    EXPECT_EQ(verdicts(choice), (std::vector<V>{V::tooNew, V::tooNew, V::tooNew, V::tooNew}));
}

TEST(chooseRuntime, versionFromTheReleaseFileElseTheKeyName) {
    fakeFiles files;
    files.library("C:\\x\\bin\\server\\jvm.dll", pe32);
    files.library("C:\\y\\bin\\server\\jvm.dll", pe32);
    files.library("C:\\z\\bin\\server\\jvm.dll", pe32);
    files.release("C:\\x", 21);
    std::vector<runtimeCandidate> candidates = {home(runtimePlace::javaSoftKey, "C:\\x", 11),
                                                home(runtimePlace::javaSoftKey, "C:\\y", 17),
                                                home(runtimePlace::javaHome, "C:\\z")};
    runtimeChoice choice = chooseRuntime(candidates, windows32(), files);
    EXPECT_EQ(choice.judged[0].version, 21);
    EXPECT_EQ(choice.judged[1].version, 17);
    EXPECT_EQ(choice.judged[2].version, 0);
    // Without bounds an unknown version is acceptable but ranks lowest;
    // with bounds it is skipped.
    EXPECT_EQ(verdicts(choice), (std::vector<V>{V::chosen, V::passedOver, V::passedOver}));
    choice = chooseRuntime(candidates, windows32(8), files);
    EXPECT_EQ(choice.judged[2].verdict, V::unknownVersion);
}

TEST(chooseRuntime, bitnessAndMachineAreCheckedBeforeLoading) {
    fakeFiles files;
    files.library("C:\\j64\\bin\\server\\jvm.dll", pe64);
    files.library("C:\\arm\\bin\\server\\jvm.dll", peArm64);
    files.library("C:\\j32\\bin\\server\\jvm.dll", pe32);
    files.library("C:\\junk\\bin\\server\\jvm.dll", libraryKind{});
    std::vector<runtimeCandidate> candidates = {home(runtimePlace::javaSoftKey, "C:\\j64", 21),
                                                home(runtimePlace::javaSoftKey, "C:\\arm", 21),
                                                home(runtimePlace::javaSoftKey, "C:\\j32", 8),
                                                home(runtimePlace::javaSoftKey, "C:\\junk", 25)};
    runtimeChoice choice = chooseRuntime(candidates, windows32(), files);
    EXPECT_EQ(verdicts(choice),
              (std::vector<V>{V::otherBitness, V::otherBitness, V::chosen, V::notALibrary}));

    searchContext program64 = {pathStyle::windows, pe64, "amd64", {}};
    choice = chooseRuntime(candidates, program64, files);
    EXPECT_EQ(verdicts(choice),
              (std::vector<V>{V::chosen, V::otherMachine, V::otherBitness, V::notALibrary}));
}

TEST(chooseRuntime, windowsLayoutsOfAHome) {
    fakeFiles files;
    // A 32-bit Java 8 runtime keeps its VM in bin\client; a JDK 8 in its jre.
    files.library("C:\\jre8\\bin\\client\\jvm.dll", pe32);
    files.library("C:\\jdk8\\jre\\bin\\server\\jvm.dll", pe32);
    files.library("C:\\both\\bin\\server\\jvm.dll", pe32);
    files.library("C:\\both\\bin\\client\\jvm.dll", pe32);
    files.library("D:\\elsewhere\\jvm.dll", pe32);
    std::vector<runtimeCandidate> candidates = {
        home(runtimePlace::javaSoftKey, "C:\\jre8"),
        home(runtimePlace::javaSoftKey, "C:\\jdk8"),
        // JAVA_HOME is often set with a separator at the end.
        home(runtimePlace::javaHome, "C:\\both\\"),
        // The library a key names is taken as it is; a missing one sends
        // the search to the home.
        {runtimePlace::oldKey, "k", "C:\\jre8", "D:\\elsewhere\\jvm.dll", 8},
        {runtimePlace::oldKey, "k", "C:\\jre8", "D:\\gone\\jvm.dll", 8},
        home(runtimePlace::pathProgram, "C:\\none"),
    };
    runtimeChoice choice = chooseRuntime(candidates, windows32(), files);
    EXPECT_EQ(libraries(choice),
              (std::vector<std::string>{"C:\\jre8\\bin\\client\\jvm.dll",
                                        "C:\\jdk8\\jre\\bin\\server\\jvm.dll",
                                        "C:\\both\\bin\\server\\jvm.dll", "D:\\elsewhere\\jvm.dll",
                                        "C:\\jre8\\bin\\client\\jvm.dll", ""}));
}

TEST(chooseRuntime, posixLayoutsOfAHome) {
    fakeFiles files;
    files.library("/usr/lib/jvm/java-17/lib/server/libjvm.so", elf64);
    files.library("/usr/lib/jvm/java-8/jre/lib/amd64/server/libjvm.so", elf64);
    files.library("/opt/jre8/lib/amd64/server/libjvm.so", elf64);
    files.library("/opt/i386/lib/server/libjvm.so", elf32);
    files.release("/usr/lib/jvm/java-17", 17);
    files.release("/usr/lib/jvm/java-8", 8);
    std::vector<runtimeCandidate> candidates = {
        home(runtimePlace::javaHome, "/usr/lib/jvm/java-17/"),
        home(runtimePlace::systemFolder, "/usr/lib/jvm/java-8"),
        home(runtimePlace::systemFolder, "/opt/jre8"),
        home(runtimePlace::systemFolder, "/opt/i386"),
        home(runtimePlace::systemFolder, "C:\\no"),
    };
    runtimeChoice choice = chooseRuntime(candidates, posix64(), files);
    EXPECT_EQ(libraries(choice),
              (std::vector<std::string>{"/usr/lib/jvm/java-17/lib/server/libjvm.so",
                                        "/usr/lib/jvm/java-8/jre/lib/amd64/server/libjvm.so",
                                        "/opt/jre8/lib/amd64/server/libjvm.so",
                                        "/opt/i386/lib/server/libjvm.so", ""}));
    EXPECT_EQ(verdicts(choice), (std::vector<V>{V::chosen, V::passedOver, V::passedOver,
                                                V::otherBitness, V::noLibrary}));
    EXPECT_EQ(chooseRuntime(candidates, posix64(0, 8), files).chosen, 1);
}

// A library named without its home (RuntimeLib alone) has its version read
// from the home above it.
TEST(chooseRuntime, homeAboveALibraryNamedAlone) {
    fakeFiles files;
    files.library("C:\\Java\\jdk-17\\bin\\server\\jvm.dll", pe32);
    files.release("C:\\Java\\jdk-17", 17);
    runtimeChoice choice = chooseRuntime(
        {{runtimePlace::oldKey, "k", "", "C:\\Java\\jdk-17\\bin\\server\\jvm.dll", 0}},
        windows32(11), files);
    EXPECT_EQ(choice.chosen, 0);
    EXPECT_EQ(choice.judged[0].version, 17);
}

bool english() { return std::string(coreRow().code) == "en"; }

TEST(pickRuntime, failureNamesTheBoundsBeforeTheNoRuntimeMessage) {
    fakeFiles files;
    files.library("C:\\a\\bin\\server\\jvm.dll", pe32);
    files.release("C:\\a", 8);
    std::vector<runtimeCandidate> candidates = {home(runtimePlace::javaHome, "C:\\a")};
    const std::string noRuntime = messageText(msg::noRuntime);
    const struct {
        int minimum, maximum;
        const char* english;
        const char* spanish;
    } cases[] = {
        {17, 0, "This application needs Java 17 or later.",
         "Esta aplicación necesita Java 17 o posterior."},
        {0, 7, "This application needs Java 7 or earlier.",
         "Esta aplicación necesita Java 7 o anterior."},
        {11, 17, "This application needs Java 11 to 17.", "Esta aplicación necesita Java 11 a 17."},
        {11, 11, "This application needs Java 11.", "Esta aplicación necesita Java 11."},
    };
    for (const auto& c : cases) {
        std::string expected = std::string(english() ? c.english : c.spanish) + "\n" + noRuntime;
        EXPECT_EQ(failureOf([&] {
                      delete[] pickRuntime(candidates, windows32(c.minimum, c.maximum), files);
                  }),
                  expected);
    }
    // Without bounds the message is the one of old.
    EXPECT_EQ(failureOf([&] { delete[] pickRuntime({}, windows32(), files); }), noRuntime);
    ownedText chosen(pickRuntime(candidates, windows32(8), files));
    EXPECT_STREQ(chosen.get(), "C:\\a\\bin\\server\\jvm.dll");
}

TEST(checkJavaPath, bitnessAndBoundsOfTheNamedLibrary) {
    fakeFiles files;
    files.library("C:\\j64\\bin\\server\\jvm.dll", pe64);
    files.library("C:\\j32\\bin\\server\\jvm.dll", pe32);
    files.release("C:\\j32", 11);
    std::string wrongBits =
        failureOf([&] { checkJavaPath("C:\\j64\\bin\\server\\jvm.dll", windows32(), files); });
    EXPECT_EQ(wrongBits, english()
                             ? "The library 'C:\\j64\\bin\\server\\jvm.dll' is a 64-bit Java "
                               "runtime and this program is 32-bit."
                             : "La biblioteca 'C:\\j64\\bin\\server\\jvm.dll' es un módulo de "
                               "ejecución de Java de 64 bits y este programa es de 32 bits.");
    searchContext program64 = {pathStyle::windows, pe64, "amd64", {}};
    EXPECT_NE(failureOf([&] {
                  checkJavaPath("C:\\j32\\bin\\server\\jvm.dll", program64, files);
              }).find("C:\\j32\\bin\\server\\jvm.dll"),
              std::string::npos);

    EXPECT_EQ(
        failureOf([&] { checkJavaPath("C:\\j32\\bin\\server\\jvm.dll", windows32(8, 11), files); }),
        "");
    EXPECT_EQ(
        failureOf([&] { checkJavaPath("C:\\j32\\bin\\server\\jvm.dll", windows32(17), files); }),
        english() ? "This application needs Java 17 or later."
                  : "Esta aplicación necesita Java 17 o posterior.");
    // javapath names its runtime: one whose version cannot be told is taken.
    searchContext bounded64 = {pathStyle::windows, pe64, "amd64", {17, 0}};
    EXPECT_EQ(failureOf([&] { checkJavaPath("C:\\j64\\bin\\server\\jvm.dll", bounded64, files); }),
              "");
    // A library that cannot be read is left to loading, which says so.
    EXPECT_EQ(failureOf([&] { checkJavaPath("C:\\gone\\jvm.dll", windows32(17), files); }), "");
}

TEST(describeJudged, oneLineWithPlaceLibraryVersionBitnessAndVerdict) {
    fakeFiles files;
    files.library("C:\\j\\bin\\server\\jvm.dll", pe64);
    runtimeChoice choice = chooseRuntime(
        {home(runtimePlace::javaHome, "C:\\j", 0), home(runtimePlace::pathProgram, "C:\\k")},
        windows32(), files);
    EXPECT_EQ(describeJudged(choice.judged[0]),
              "Java runtime candidate (JAVA_HOME C:\\j): library C:\\j\\bin\\server\\jvm.dll, "
              "version unknown, 64-bit PE 0x8664: skipped: other bitness than the program");
    EXPECT_EQ(describeJudged(choice.judged[1]),
              "Java runtime candidate (PATH C:\\k): library none, version unknown: skipped: no VM "
              "library");
}

TEST(addProgramRuntimes, runtimeThenJreBesideTheProgram) {
    std::vector<runtimeCandidate> list;
    addProgramRuntimes(list, "C:\\Apps\\My App\\App.exe", pathStyle::windows);
    addProgramRuntimes(list, "/opt/app/bin/app", pathStyle::posix);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].home, "C:\\Apps\\My App\\runtime");
    EXPECT_EQ(list[1].home, "C:\\Apps\\My App\\jre");
    EXPECT_EQ(list[2].home, "/opt/app/bin/runtime");
    EXPECT_EQ(list[3].home, "/opt/app/bin/jre");
    for (const runtimeCandidate& candidate : list)
        EXPECT_EQ(candidate.place, runtimePlace::besideProgram);
}

}  // namespace
