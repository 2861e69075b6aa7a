// The launch settings: javaVm, the base of the launch classes, holds what
// the directives and the command line set, and the rules that keep its
// three path lists apart.
#pragma once

#include <cstdint>

#include "config/pathList.h"
#include "config/strings.h"

// The exit code of a launch whose main failed, as with the JDK's launcher.
constexpr std::int32_t mainFailureExitCode = 1;

// Settings and rules common to every VM. The derived classes add the JNI
// mechanics (jniVm) and the platform's way of finding a runtime.
class javaVm {
public:
    javaVm() = default;
    // Deletes every file named in tempFiles, then releases the settings.
    ~javaVm();
    javaVm(const javaVm&) = delete;
    javaVm& operator=(const javaVm&) = delete;

    // Creates the VM and runs the application's main class.
    virtual void startVM() = 0;
    // The VM has ended (destroyed, or the exit hook runs): puts in place
    // what it left for later launches. Does nothing here.
    virtual void vmEnded() {}

    // Launch settings. Each setter and adder takes ownership of its text.
    void setJavaPath(char* path);
    void setMainClass(char* name);  // '.' becomes '/'
    void addClassPath(char* path);  // unless in bootClassPath or skipPath
    void addBootClassPath(char* path);
    void addSkipPath(char* path);
    void addVmParam(char* option);
    // addopens, addexports: a "module/package" to open or export to the
    // class path's code once the VM runs.
    void addOpens(char* entry) { opens.add(entry); }
    void addExports(char* entry) { exports.add(entry); }
    void addAppParam(char* argument);
    // leadparam: an argument that goes before the command line's.
    void addLeadParam(char* argument);
    // Drops every argument so far: the command line's, addparam's and
    // leadparam's.
    void clearParams();
    void setRestartCode(std::int32_t code) { restartCode = code; }
    void setSocketPort(std::int32_t port) { socketPort = port; }
    // searchjava, minjava and maxjava; a bound implies the search.
    void setSearchJava() { searchJava = true; }
    void setMinJava(int version) {
        searchJava = true;
        minJava = version;
    }
    void setMaxJava(int version) {
        searchJava = true;
        maxJava = version;
    }
    // classcache: folder is the cache folder, or null for the user's own.
    void setClassCache(char* folder);
    // splash: image as given (an entry of the first class path jar), file
    // the same resolved as a path; a later one replaces an earlier.
    void setSplash(char* image, char* file);
    // aotcache: as classcache, and on a runtime that has it the AOT cache.
    void setAotCache(char* folder) {
        setClassCache(folder);
        useAotCache = true;
    }
    void addTempFile(const char* path);  // borrowed: a copy is stored
    // javadownload: the address offered when no runtime fits.
    void setJavaDownload(char* address);
    // appusermodelid: the identity the shell groups the windows by.
    void setAppUserModelId(char* id);
    // The program, as the launch sequence names it: its file as started (the
    // user's files are named after it) and its absolute path (the runtime
    // folders beside it are looked for there).
    void setProgram(char* file, char* path);

    // True when exitCode equals restartCode and is not 0, and main did not
    // fail.
    bool shouldRestart() const;
    // A new list (the caller's) with copies of appParams, in order.
    stringArray copyAppParams() const;
    // Puts leadParams, in order, before appParams (which then holds every
    // argument main gets); leadParams is left empty.
    void placeLeadParams();
    // Moves every "-J-" argument, without its first two bytes, to vmParams.
    void moveVmArgs();

    std::int32_t exitCode = 0;
    // main ended with an exception, or the main class or method could not
    // be found: exitCode is mainFailureExitCode, which never restarts.
    bool mainFailed = false;
    std::int32_t restartCode = 0;
    std::int32_t socketPort = 0;
    bool searchJava = false;
    int minJava = 0;  // feature versions; 0 where unset
    int maxJava = 0;
    bool useClassCache = false;
    bool useAotCache = false;
    char* classCacheFolder = nullptr;
    bool userVmOptions = true;  // uservmoptions: read the user's options file
    char* javaDownload = nullptr;
    char* appUserModelId = nullptr;
    char* splashImage = nullptr;
    char* splashFile = nullptr;
    // The directives came from the archive appended to the program.
    bool bundled = false;
    char* programFile = nullptr;  // null until setProgram
    char* programPath = nullptr;
    stringArray tempFiles;
    char* javaPath = nullptr;
    char* mainClass = nullptr;
    pathList classPath;
    pathList bootClassPath;
    pathList skipPath;
    stringArray vmParams;
    stringArray appParams;
    stringArray leadParams;
    stringArray opens;
    stringArray exports;
};
