// Finding and loading the Java runtime's VM library on Linux: JAVA_HOME or
// the java program on PATH; with searchjava, minjava or maxjava, the best of
// those, the runtime folders beside the program and the homes under
// /usr/lib/jvm.
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "driver/catalogue.h"
#include "driver/process.h"
#include "platform/platform.h"
#include "vmhost/javaSearch.h"
#include "vmhost/jniVm.h"

namespace {

#if defined(__x86_64__)
constexpr const char* jreArchitecture = "amd64";
#elif defined(__i386__)
constexpr const char* jreArchitecture = "i386";
#elif defined(__aarch64__)
constexpr const char* jreArchitecture = "aarch64";
#else
constexpr const char* jreArchitecture = "";
#endif

// The VM library of a Java home: a JDK 9+ layout, else the older JRE one.
char* libraryOfHome(const std::string& home) {
    for (const std::string& candidate :
         {home + "/lib/server/libjvm.so",
          home + "/jre/lib/" + jreArchitecture + "/server/libjvm.so"}) {
        if (platform::isFile(candidate.c_str())) return duplicateString(candidate.c_str());
    }
    return nullptr;
}

// JAVA_HOME first, then the home of the java program found on PATH.
char* findInstalledRuntime() {
    ownedText javaHome(platform::environmentValue("JAVA_HOME"));
    if (javaHome) {
        if (char* library = libraryOfHome(javaHome.get())) return library;
    }
    ownedText java(platform::findProgramOnPath("java"));
    if (java) {
        std::string home = java.get();  // <home>/bin/java, links resolved
        for (int level = 0; level < 2; ++level) {
            std::size_t slash = home.rfind('/');
            if (slash != std::string::npos) home.erase(slash);
        }
        if (char* library = libraryOfHome(home)) return library;
    }
    throw noRuntimeFailure({}, nullptr);
}

// Every home under the system's folder of runtimes, in name order.
void addSystemRuntimes(std::vector<runtimeCandidate>& list, const char* folder) {
    std::vector<std::string> homes;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code kindError;
        if (entry->is_directory(kindError)) homes.push_back(entry->path().string());
    }
    std::sort(homes.begin(), homes.end());
    for (const std::string& home : homes) {
        list.push_back({runtimePlace::systemFolder, home, home, "", 0});
    }
}

// The candidates in the order of the places.
std::vector<runtimeCandidate> gatherRuntimes(const char* programPath) {
    std::vector<runtimeCandidate> candidates;
    addProgramRuntimes(candidates, programPath, pathStyle::posix);
    addEnvironmentRuntimes(candidates);
    addSystemRuntimes(candidates, "/usr/lib/jvm");
    return candidates;
}

}  // namespace

createJavaVmFunction jniVmPosix::loadVM(const char* javaPathSetting) {
    auto installed = []() -> char* {
        char* library = findInstalledRuntime();
        trace("Found Java VM library at %s\n", library);
        return library;
    };
    ownedText library(runtimeToLoad(*this, javaPathSetting, gatherRuntimes, installed));
    return bindLibrary(library.get());
}
