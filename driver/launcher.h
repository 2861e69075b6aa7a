// The launch object and the process-wide state of one launch.
//
// A process runs one launch. The entry point builds one launcher (the
// platform's jniVm class, see vmhost/jniVm.h), fills it from the command line
// and one directive source, and then either forwards documents to a running
// instance or starts the Java VM.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "config/strings.h"

class javaVm;

// Process-wide state. Everything the exit hook, the natives and the
// catalogue read is written before the VM is created, so no lock is needed.
extern int savedArgc;
extern char** savedArgv;            // savedArgv[0] is the program file's full path
extern char* executablePath;        // savedArgv[0] resolved, owned
extern std::int32_t guiFlag;        // "+GUI": failures in a message box
extern std::int32_t debugFlag;      // "+DEBUG": tracing on
extern std::int32_t shellFlag;      // "+SHELL": forward documents
extern std::int32_t hookExitCode;   // the code the exit hook received
extern javaVm* currentLauncher;     // the launcher that started the VM
extern stringArray exitTempFiles;   // deleted by the exit hook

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

    // Launch settings. Each setter and adder takes ownership of its text.
    void setJavaPath(char* path);
    void setMainClass(char* name);  // '.' becomes '/'
    void addClassPath(char* path);  // unless in bootClassPath or skipPath
    void addBootClassPath(char* path);
    void addSkipPath(char* path);
    void addVmParam(char* option);
    void addAppParam(char* argument);
    void clearParams();
    void setRestartCode(std::int32_t code) { restartCode = code; }
    void setSocketPort(std::int32_t port) { socketPort = port; }
    void addTempFile(const char* path);  // borrowed: a copy is stored

    // True when exitCode equals restartCode and is not 0.
    bool shouldRestart() const;
    // A new list (the caller's) with copies of appParams, in order.
    stringArray copyAppParams() const;
    // Moves every "-J-" argument, without its first two bytes, to vmParams.
    void moveVmArgs();

    std::int32_t exitCode = 0;
    std::int32_t restartCode = 0;
    std::int32_t socketPort = 0;
    stringArray tempFiles;
    char* javaPath = nullptr;
    char* mainClass = nullptr;
    stringArray classPath;
    stringArray bootClassPath;
    stringArray skipPath;
    stringArray vmParams;
    stringArray appParams;

    // How many entries of a path list equal a path: counts keyed by the
    // path with its ASCII letters folded, so that the exclusion rules of a
    // directive file with many thousands of entries stay linear.
    using pathIndex = std::unordered_map<std::string, int>;

private:
    pathIndex classPathIndex_;
    pathIndex bootClassPathIndex_;
    pathIndex skipPathIndex_;
};

// The launch sequence: fills the launcher from the command line and one
// directive source, then forwards documents or starts the VM. Takes over
// configPath (the default directive file) and programFile (a copy of
// savedArgv[0]). Failures leave as a launchException.
void launch(javaVm& launcher, char* configPath, char* programFile, int argc, char** argv);

// Starts the program again with the saved arguments and ends this process
// with 0; returns only when the new process cannot be created.
void restartProgram();

// The entry point's body: returns the process exit code, after a restart
// where one is due. Failures are shown and end the process.
int runLauncher(int argc, char** argv);
