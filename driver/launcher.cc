#include "driver/launcher.h"

#include <cstdlib>
#include <cstring>

#include "driver/catalogue.h"
#include "driver/exitHook.h"
#include "platform/platform.h"
#include "vmhost/jniVm.h"

int savedArgc = 0;
char** savedArgv = nullptr;
char* executablePath = nullptr;
std::int32_t guiFlag = 0;
std::int32_t debugFlag = 0;
std::int32_t shellFlag = 0;
std::int32_t hookExitCode = 0;
javaVm* currentLauncher = nullptr;
stringArray exitTempFiles;

javaVm::~javaVm() {
    for (int i = 0; i < tempFiles.size(); ++i) platform::deleteFile(tempFiles[i]);
    delete[] javaPath;
    delete[] mainClass;
    // The lists go in reverse order of declaration, appParams first.
}

bool javaVm::shouldRestart() const { return exitCode == restartCode && exitCode != 0; }

stringArray javaVm::copyAppParams() const {
    stringArray copy;
    for (int i = 0; i < appParams.size(); ++i) copy.add(duplicateString(appParams[i]));
    return copy;
}

void javaVm::moveVmArgs() {
    int i = 0;
    while (i < appParams.size()) {
        const char* argument = appParams[i];
        if (std::strncmp(argument, "-J-", 3) == 0) {
            char* option = duplicateString(argument + 2);
            appParams.remove(i);
            addVmParam(option);
        } else {
            ++i;
        }
    }
}

void restartProgram() {
    if (platform::startProgram(savedArgv[0], savedArgc, savedArgv)) std::exit(0);
}

void JNICALL exitHook(jint code) {
    hookExitCode = code;
    for (int i = 0; i < exitTempFiles.size(); ++i) platform::deleteFile(exitTempFiles[i]);
    currentLauncher->exitCode = code;
    if (currentLauncher->shouldRestart()) restartProgram();
    std::exit(code);
}

// The directive file beside the program. A Windows program's path loses its
// last four characters (normally ".exe"); a POSIX program has no extension
// to drop.
static char* defaultConfigPath(const char* program) {
    std::size_t length = std::strlen(program);
    if (platform::nativePathStyle == pathStyle::windows) length = length > 4 ? length - 4 : 0;
    ownedText stem(new char[length + 1]);
    std::memcpy(stem.get(), program, length);
    stem[length] = 0;
    return concatStrings(stem.get(), ".config");
}

int runLauncher(int argc, char** argv) {
    try {
        // The saved vector starts with the program file's full path as the
        // system reports it, not the text the user typed. It and
        // executablePath live until the process ends: the exit hook and the
        // natives may read them on VM threads while the process exits.
        savedArgv = new char*[static_cast<std::size_t>(argc) + 1];
        savedArgv[0] = platform::programPath();
        for (int i = 1; i < argc; ++i) savedArgv[i] = argv[i];
        savedArgv[argc] = nullptr;
        savedArgc = argc;
        executablePath = resolvePath(nullptr, savedArgv[0]);

        std::int32_t exitCode;
        bool restart;
        {
            launcherClass launcher;
            platform::setFloatingPointControl();
            launch(launcher, defaultConfigPath(savedArgv[0]), duplicateString(savedArgv[0]), savedArgc,
                   savedArgv);
            exitCode = launcher.exitCode;
            restart = launcher.shouldRestart();
        }
        if (restart) restartProgram();
        return exitCode;
    } catch (launchException& failure) {
        showFailure(failure.release());
    }
}
