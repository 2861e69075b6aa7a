#include "vmhost/javaSearch.h"

#include "config/javaVersion.h"
#include "config/userFiles.h"
#include "driver/catalogue.h"
#include "driver/process.h"
#include "platform/platform.h"
#include "vmhost/javaRelease.h"

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

char separatorOf(pathStyle style) { return style == pathStyle::windows ? '\\' : '/'; }

// home joined with a relative path in the style's separators; separators at
// the end of home (JAVA_HOME is often set with one) are dropped first.
std::string joined(const std::string& home, const char* relative, pathStyle style) {
    std::string path = home;
    while (path.size() > 1 && isSeparator(path.back())) path.pop_back();
    path += separatorOf(style);
    for (const char* c = relative; *c != 0; ++c) path += *c == '/' ? separatorOf(style) : *c;
    return path;
}

// The folder that holds path's last component, or "" when it has none.
std::string folderOf(const std::string& path) {
    std::size_t end = path.size();
    while (end > 0 && isSeparator(path[end - 1])) --end;
    while (end > 0 && !isSeparator(path[end - 1])) --end;
    while (end > 1 && isSeparator(path[end - 1])) --end;
    return path.substr(0, end);
}

// The library a home holds, in the order the layouts are tried.
const char* const windowsLayouts[] = {"bin/server/jvm.dll", "bin/client/jvm.dll",
                                      "jre/bin/server/jvm.dll", "jre/bin/client/jvm.dll"};

std::vector<std::string> librariesOfHome(const std::string& home, const searchContext& context) {
    std::vector<std::string> paths;
    if (context.style == pathStyle::windows) {
        for (const char* layout : windowsLayouts)
            paths.push_back(joined(home, layout, context.style));
    } else {
        std::string arch = context.jreArchitecture;
        paths.push_back(joined(home, "lib/server/libjvm.so", context.style));
        paths.push_back(
            joined(home, ("jre/lib/" + arch + "/server/libjvm.so").c_str(), context.style));
        paths.push_back(joined(home, ("lib/" + arch + "/server/libjvm.so").c_str(), context.style));
    }
    return paths;
}

// The message id with argument filled in by the catalogue's formatter, as a
// piece of a longer message.
std::string formatted(messageId id, const std::string& argument) {
    ownedText text(formatMessage(id, argument.c_str()));
    return text.get();
}

// "This application needs Java 17 or later." and its kin.
std::string boundsMessage(const runtimeBounds& bounds) {
    const std::string low = std::to_string(bounds.minimum);
    const std::string high = std::to_string(bounds.maximum);
    if (bounds.maximum == 0) return formatted(msg::needsJavaOrLater, low);
    if (bounds.minimum == 0) return formatted(msg::needsJavaOrEarlier, high);
    if (bounds.minimum == bounds.maximum) return formatted(msg::needsJava, low);
    return formatted(msg::needsJava, low + " " + formatted(msg::javaRangeTo, high));
}

const char* placeName(runtimePlace place) {
    switch (place) {
    case runtimePlace::besideProgram:
        return "beside the program";
    case runtimePlace::oldKey:
        return "registry";
    case runtimePlace::javaSoftKey:
        return "registry";
    case runtimePlace::vendorKey:
        return "vendor registry";
    case runtimePlace::javaHome:
        return "JAVA_HOME";
    case runtimePlace::pathProgram:
        return "PATH";
    case runtimePlace::systemFolder:
        return "system folder";
    case runtimePlace::remembered:
        return "the user's choice";
    }
    return "";
}

const char* verdictText(runtimeVerdict verdict) {
    switch (verdict) {
    case runtimeVerdict::chosen:
        return "chosen";
    case runtimeVerdict::passedOver:
        return "skipped: another runtime was chosen";
    case runtimeVerdict::noLibrary:
        return "skipped: no VM library";
    case runtimeVerdict::notALibrary:
        return "skipped: not a library";
    case runtimeVerdict::otherBitness:
        return "skipped: other bitness than the program";
    case runtimeVerdict::otherMachine:
        return "skipped: built for another processor";
    case runtimeVerdict::unknownVersion:
        return "skipped: version unknown";
    case runtimeVerdict::tooOld:
        return "skipped: below minjava";
    case runtimeVerdict::tooNew:
        return "skipped: above maxjava";
    }
    return "";
}

// The verdict on a library's kind: fine (chosen for now), or why not.
runtimeVerdict verdictOnKind(const libraryKind& kind, const libraryKind& program) {
    if (kind.fileFormat == libraryKind::format::unknown) return runtimeVerdict::notALibrary;
    if (kind.bits != program.bits) return runtimeVerdict::otherBitness;
    if (!(kind == program)) return runtimeVerdict::otherMachine;
    return runtimeVerdict::chosen;
}

runtimeVerdict verdictOnVersion(int version, const runtimeBounds& bounds) {
    if (!bounds.set()) return runtimeVerdict::chosen;
    if (version == 0) return runtimeVerdict::unknownVersion;
    if (bounds.minimum != 0 && version < bounds.minimum) return runtimeVerdict::tooOld;
    if (bounds.maximum != 0 && version > bounds.maximum) return runtimeVerdict::tooNew;
    return runtimeVerdict::chosen;
}

judgedRuntime judge(const runtimeCandidate& candidate, const searchContext& context,
                    runtimeFiles& files) {
    judgedRuntime result;
    result.candidate = candidate;
    if (!candidate.library.empty() && files.isFile(candidate.library)) {
        result.library = candidate.library;
    } else if (!candidate.home.empty()) {
        for (const std::string& path : librariesOfHome(candidate.home, context)) {
            if (files.isFile(path)) {
                result.library = path;
                break;
            }
        }
    }
    if (result.library.empty()) {
        result.verdict = runtimeVerdict::noLibrary;
        return result;
    }
    std::string home = candidate.home;
    if (home.empty()) {
        ownedText above(javaHomeOfLibrary(result.library.c_str()));
        if (above) home = above.get();
    }
    if (!home.empty()) result.version = files.releaseVersion(home);
    if (result.version == 0) result.version = candidate.keyVersion;
    result.kind = files.kindOf(result.library);
    result.verdict = verdictOnKind(result.kind, context.program);
    if (result.verdict == runtimeVerdict::chosen) {
        result.verdict = verdictOnVersion(result.version, context.bounds);
    }
    return result;
}

std::string kindText(const libraryKind& kind) {
    if (kind.fileFormat == libraryKind::format::unknown) return "unreadable";
    char machine[16];
    std::snprintf(machine, sizeof machine, "0x%04x", static_cast<unsigned>(kind.machine));
    std::string text = kind.bits != 0 ? std::to_string(kind.bits) + "-bit" : "unknown bitness";
    return text + (kind.fileFormat == libraryKind::format::pe ? " PE " : " ELF ") + machine;
}

// Library, version, kind and verdict, as the trace shows them.
std::string judgedDetails(const judgedRuntime& judged) {
    std::string line = "library ";
    line += judged.library.empty() ? std::string("none") : judged.library;
    line += ", version ";
    line += judged.version != 0 ? std::to_string(judged.version) : std::string("unknown");
    if (!judged.library.empty()) line += ", " + kindText(judged.kind);
    line += ": ";
    line += verdictText(judged.verdict);
    return line;
}

}  // namespace

bool diskRuntimeFiles::isFile(const std::string& path) { return platform::isFile(path.c_str()); }

int diskRuntimeFiles::releaseVersion(const std::string& home) {
    return readJavaFeatureVersion(home.c_str());
}

libraryKind diskRuntimeFiles::kindOf(const std::string& library) {
    return libraryKindOf(library.c_str());
}

runtimeChoice chooseRuntime(const std::vector<runtimeCandidate>& candidates,
                            const searchContext& context, runtimeFiles& files) {
    runtimeChoice choice;
    for (const runtimeCandidate& candidate : candidates) {
        choice.judged.push_back(judge(candidate, context, files));
        const judgedRuntime& latest = choice.judged.back();
        if (latest.verdict != runtimeVerdict::chosen) continue;
        int index = static_cast<int>(choice.judged.size()) - 1;
        if (choice.chosen < 0) {
            choice.chosen = index;
            continue;
        }
        const judgedRuntime& best = choice.judged[static_cast<std::size_t>(choice.chosen)];
        // The application's own runtime wins whenever it is acceptable.
        bool bestBeside = best.candidate.place == runtimePlace::besideProgram;
        bool latestBeside = latest.candidate.place == runtimePlace::besideProgram;
        if (bestBeside) continue;
        if (latestBeside || latest.version > best.version) choice.chosen = index;
    }
    for (std::size_t i = 0; i < choice.judged.size(); ++i) {
        judgedRuntime& judged = choice.judged[i];
        if (judged.verdict == runtimeVerdict::chosen && static_cast<int>(i) != choice.chosen) {
            judged.verdict = runtimeVerdict::passedOver;
        }
    }
    return choice;
}

std::string describeJudged(const judgedRuntime& judged) {
    return std::string("Java runtime candidate (") + placeName(judged.candidate.place) + " " +
           judged.candidate.where + "): " + judgedDetails(judged);
}

void addProgramRuntimes(std::vector<runtimeCandidate>& list, const char* programPath,
                        pathStyle style) {
    if (programPath == nullptr) return;
    std::string folder = folderOf(programPath);
    if (folder.empty()) return;
    for (const char* name : {"runtime", "jre"}) {
        std::string home = joined(folder, name, style);
        list.push_back({runtimePlace::besideProgram, home, home, "", 0});
    }
}

void addEnvironmentRuntimes(std::vector<runtimeCandidate>& list) {
    ownedText javaHome(platform::environmentValue("JAVA_HOME"));
    if (javaHome) list.push_back({runtimePlace::javaHome, javaHome.get(), javaHome.get(), "", 0});
#if defined(_WIN32)
    const char* javaProgram = "java.exe";
#else
    const char* javaProgram = "java";
#endif
    ownedText java(platform::findProgramOnPath(javaProgram));
    if (java) {
        // <home>/bin/java: the home is the folder above bin.
        std::string home = folderOf(folderOf(java.get()));
        if (!home.empty()) list.push_back({runtimePlace::pathProgram, java.get(), home, "", 0});
    }
}

void checkJavaPath(const char* javaPath, const searchContext& context, runtimeFiles& files) {
    judgedRuntime judged;
    judged.library = javaPath;
    judged.kind = files.kindOf(judged.library);
    ownedText home(javaHomeOfLibrary(javaPath));
    if (home) judged.version = files.releaseVersion(home.get());
    if (judged.kind.fileFormat == libraryKind::format::unknown) {
        // Missing or unreadable: loading it tells the user so.
        trace("javapath: library %s is not a readable library\n", javaPath);
        return;
    }
    judged.verdict = verdictOnKind(judged.kind, context.program);
    if (judged.verdict == runtimeVerdict::chosen) {
        judged.verdict = verdictOnVersion(judged.version, context.bounds);
    }
    trace("javapath: %s\n", judgedDetails(judged).c_str());
    switch (judged.verdict) {
    case runtimeVerdict::otherBitness:
        raiseFailure(judged.kind.bits == 64 ? msg::libraryIs64Bit : msg::libraryIs32Bit, javaPath);
    case runtimeVerdict::tooOld:
    case runtimeVerdict::tooNew:
        throw launchException(duplicateString(boundsMessage(context.bounds).c_str()));
    default:
        return;
    }
}

void raiseLoadFailure(const char* path) {
    libraryKind kind = libraryKindOf(path);
    if (kind.fileFormat != libraryKind::format::unknown && kind.bits != 0 &&
        kind.bits != programKind().bits) {
        const std::string text =
            formatted(msg::cannotLoadDll, path) + "\n" +
            formatted(kind.bits == 64 ? msg::libraryIs64Bit : msg::libraryIs32Bit, path);
        throw launchException(duplicateString(text.c_str()));
    }
    raiseFailure(msg::cannotLoadDll, path);
}

char* pickRuntime(const std::vector<runtimeCandidate>& candidates, const searchContext& context,
                  runtimeFiles& files) {
    runtimeChoice choice = chooseRuntime(candidates, context, files);
    for (const judgedRuntime& judged : choice.judged) trace("%s\n", describeJudged(judged).c_str());
    if (choice.chosen >= 0) {
        return duplicateString(
            choice.judged[static_cast<std::size_t>(choice.chosen)].library.c_str());
    }
    throw noRuntimeFailure(context.bounds, nullptr);
}

namespace {
char* noRuntimeText(runtimeBounds bounds, const char* page) {
    std::string text = page != nullptr ? formatted(msg::noRuntimeFrom, page)
                                       : std::string(messageText(msg::noRuntime));
    if (bounds.set()) text = boundsMessage(bounds) + "\n" + text;
    return duplicateString(text.c_str());
}
}  // namespace

noRuntimeFailure::noRuntimeFailure(runtimeBounds limits, const char* page)
    : launchException(noRuntimeText(limits, page)),
      bounds(limits),
      address(page != nullptr ? page : javaDownloadPage) {}

char* libraryOfChosenHome(const char* home, runtimeBounds bounds) {
    diskRuntimeFiles files;
    runtimeChoice choice = chooseRuntime({{runtimePlace::remembered, home, home, "", 0}},
                                         nativeSearchContext(bounds), files);
    trace("%s\n", describeJudged(choice.judged.front()).c_str());
    if (choice.chosen < 0) return nullptr;
    return duplicateString(choice.judged.front().library.c_str());
}

namespace {
const char* const settingsSuffix = ".settings";
const char* const javaHomeKey = "javahome";

// The path of the program file's settings file (caller-owned), or null
// without a program file or a settings folder.
char* settingsPath(const char* programFile) {
    return programFile != nullptr ? userFilePath(programFile, settingsSuffix) : nullptr;
}
}  // namespace

char* rememberedJavaHome(const char* programFile) {
    ownedText path(settingsPath(programFile));
    if (!path) return nullptr;
    try {
        ownedText text(readUserFile(path.get()));
        return text ? settingsValue(text.get(), javaHomeKey) : nullptr;
    } catch (const launchException& unreadable) {
        // The launcher's own file: a broken one only loses the choice.
        trace("Settings file not read: %s\n", unreadable.text());
        return nullptr;
    }
}

bool rememberJavaHome(const char* programFile, const char* home) {
    ownedText path(settingsPath(programFile));
    if (!path) return false;
    ownedText folder(resolvePath(path.get(), ".."));
    std::string text =
        std::string("# Written by the launcher: the Java runtime chosen by the user\n") +
        javaHomeKey + "=" + home + "\n";
    return platform::makeFolders(folder.get()) &&
           platform::writeWholeFile(path.get(), text.data(), text.size());
}

searchContext nativeSearchContext(runtimeBounds bounds) {
#if defined(__x86_64__)
    const char* arch = "amd64";
#elif defined(__i386__)
    const char* arch = "i386";
#elif defined(__aarch64__)
    const char* arch = "aarch64";
#else
    const char* arch = "";
#endif
    return {platform::nativePathStyle, programKind(), arch, bounds};
}

char* runtimeToLoad(const javaVm& launcher, const char* javaPath,
                    std::vector<runtimeCandidate> (*gather)(const char* programPath),
                    char* (*installed)()) {
    const bool search = launcher.searchJava;
    const runtimeBounds bounds{launcher.minJava, launcher.maxJava};
    if (javaPath == nullptr) {
        ownedText home(rememberedJavaHome(launcher.programFile));
        if (home) {
            if (char* library = libraryOfChosenHome(home.get(), bounds)) return library;
        }
    }
    searchContext context = nativeSearchContext(bounds);
    diskRuntimeFiles files;
    if (!search && javaPath == nullptr && launcher.bundled) {
        std::vector<runtimeCandidate> beside;
        addProgramRuntimes(beside, launcher.programPath, context.style);
        runtimeChoice choice = chooseRuntime(beside, context, files);
        if (choice.chosen >= 0) {
            const judgedRuntime& chosen = choice.judged[static_cast<std::size_t>(choice.chosen)];
            trace("%s\n", describeJudged(chosen).c_str());
            return duplicateString(chosen.library.c_str());
        }
    }
    if (!search) return javaPath != nullptr ? duplicateString(javaPath) : installed();
    if (javaPath != nullptr) {
        checkJavaPath(javaPath, context, files);
        return duplicateString(javaPath);
    }
    return pickRuntime(gather(launcher.programPath), context, files);
}
