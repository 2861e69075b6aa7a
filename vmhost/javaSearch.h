// The search for the best Java runtime, for a directive file that asks for
// one (searchjava, minjava, maxjava): the candidate homes in the order the
// places are searched, a verdict on each, and the choice among the
// acceptable ones. The platform files gather the candidates; everything that
// decides is here, and works the same with either path style on any host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/settings.h"
#include "config/strings.h"
#include "driver/catalogue.h"
#include "vmhost/libraryKind.h"

// Where a candidate was found, in the order the places are searched.
enum class runtimePlace {
    besideProgram,  // runtime, then jre, in the program's folder
    oldKey,         // JavaSoft\Java Runtime Environment, CurrentVersion
    javaSoftKey,    // JavaSoft\JDK, JavaSoft\JRE, JavaSoft\Java Development Kit
    vendorKey,      // the keys vendors' installers write
    javaHome,       // JAVA_HOME
    pathProgram,    // the java program on PATH
    systemFolder,   // the homes under /usr/lib/jvm
    remembered,     // the home the user chose when none was found
};

struct runtimeCandidate {
    runtimePlace place;
    std::string where;    // for the trace: the key, variable or folder
    std::string home;     // the Java home, or empty when only library is known
    std::string library;  // the VM library the place names, or empty
    int keyVersion = 0;   // the version the key's name tells, 0 when none
};

// The lowest and highest acceptable feature versions; 0 where unset.
struct runtimeBounds {
    int minimum = 0;
    int maximum = 0;
    bool set() const { return minimum != 0 || maximum != 0; }
    bool accept(int version) const {
        return version != 0 && (minimum == 0 || version >= minimum) &&
               (maximum == 0 || version <= maximum);
    }
};

enum class runtimeVerdict {
    chosen,
    passedOver,      // acceptable, but another one was chosen
    noLibrary,       // no VM library in the home
    notALibrary,     // the library's header is neither PE nor ELF
    otherBitness,    // 64-bit library for a 32-bit program, or the reverse
    otherMachine,    // the same bitness, another processor
    unknownVersion,  // bounds are set and the version cannot be told
    tooOld,
    tooNew,
};

// The file system as the search sees it; the tests hand in their own.
class runtimeFiles {
public:
    virtual ~runtimeFiles() = default;
    virtual bool isFile(const std::string& path) = 0;
    virtual int releaseVersion(const std::string& home) = 0;
    virtual libraryKind kindOf(const std::string& library) = 0;
};

// The real files, through the platform layer.
class diskRuntimeFiles : public runtimeFiles {
public:
    bool isFile(const std::string& path) override;
    int releaseVersion(const std::string& home) override;
    libraryKind kindOf(const std::string& library) override;
};

struct searchContext {
    pathStyle style;
    libraryKind program;
    const char* jreArchitecture;  // the <arch> of jre/lib/<arch>/server
    runtimeBounds bounds;
};

// One candidate as judged: its library (empty when none was found), version
// (0 when unknown), kind and verdict.
struct judgedRuntime {
    runtimeCandidate candidate;
    std::string library;
    int version = 0;
    libraryKind kind;
    runtimeVerdict verdict = runtimeVerdict::noLibrary;
};

// Judges every candidate in order and chooses: the first acceptable one
// beside the program, else the highest version, ties to the earliest. The
// result holds every candidate; chosen is its index, or -1.
struct runtimeChoice {
    std::vector<judgedRuntime> judged;
    int chosen = -1;
};
runtimeChoice chooseRuntime(const std::vector<runtimeCandidate>& candidates,
                            const searchContext& context, runtimeFiles& files);

// The trace line of one judged candidate (no line end).
std::string describeJudged(const judgedRuntime& judged);

// The candidates of the places every platform has: the runtime folders
// beside the program (runtime, then jre), and JAVA_HOME and the java program
// on PATH, appended to list in that order. JAVA_HOME and PATH come after the
// registry on Windows, so each has its own function.
void addProgramRuntimes(std::vector<runtimeCandidate>& list, const char* programPath,
                        pathStyle style);
void addEnvironmentRuntimes(std::vector<runtimeCandidate>& list);

// The failure of a launch that finds no runtime: the no-runtime message,
// after the bounds' message when they are set, naming address (the
// javadownload directive's) or, when it is null, the usual page. The entry
// point offers the user a way out (see driver/runtimeOffer.h).
class noRuntimeFailure : public launchException {
public:
    noRuntimeFailure(runtimeBounds bounds, const char* address);
    runtimeBounds bounds;
    std::string address;  // the page to download a runtime from
};

// The library of the Java home home (the user's choice or the one
// remembered), judged as the search judges a candidate against bounds and
// traced; caller-owned, or null when the home does not fit.
char* libraryOfChosenHome(const char* home, runtimeBounds bounds);
// The Java home remembered for this user and the program file programFile
// (caller-owned), or null; a settings file that cannot be read counts as
// none, and so does a null programFile.
char* rememberedJavaHome(const char* programFile);
// Remembers home as this user's choice for the program file: writes the
// settings file. False when it cannot be written.
bool rememberJavaHome(const char* programFile, const char* home);

// The launch's side of the search, for a directive file with searchjava,
// minjava or maxjava. checkJavaPath judges the javapath library (traced) and
// raises the bitness or version message when it does not fit; a library that
// cannot be read is left to loading, and one whose version cannot be told is
// taken as named. pickRuntime judges the candidates,
// traces one line each, and returns the chosen library (caller-owned), or
// raises the no-runtime message, preceded by the bounds when they are set.
void checkJavaPath(const char* javaPath, const searchContext& context, runtimeFiles& files);
char* pickRuntime(const std::vector<runtimeCandidate>& candidates, const searchContext& context,
                  runtimeFiles& files);

// Raises "Unable to load the DLL '<path>'" for a library that did not
// load; when its header shows the other bitness than this program's, the
// bitness message follows on a second line.
[[noreturn]] void raiseLoadFailure(const char* path);

// The context of this program: its path style, kind and jre architecture.
searchContext nativeSearchContext(runtimeBounds bounds);

// The library to load, caller-owned, by the settings of launcher (the
// search, its bounds, bundled and the program's file and path) and javaPath
// (the javapath setting, or null). Without javaPath, first the home the user
// chose earlier, when it still fits. Under the search, on the real disk:
// javaPath when it is set (checked), else the one chosen among the
// candidates gather returns for the program's path; raises as checkJavaPath
// and pickRuntime do. Without the search: javaPath as it is, else for a
// bundle (the directives came from the program's own archive) the first
// acceptable runtime folder beside the program, else the one installed
// names.
char* runtimeToLoad(const javaVm& launcher, const char* javaPath,
                    std::vector<runtimeCandidate> (*gather)(const char* programPath),
                    char* (*installed)());
