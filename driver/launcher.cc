#include "driver/launcher.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "driver/catalogue.h"
#include "driver/launch.h"
#include "driver/process.h"
#include "driver/runtimeOffer.h"
#include "platform/platform.h"
#include "vmhost/classCache.h"
#include "vmhost/javaSearch.h"
#include "vmhost/jniVm.h"

void restartProgram() {
    switch (platform::startProgram(savedArgv[0], savedArgc, savedArgv)) {
    case platform::startResult::started:
        std::exit(0);
    case platform::startResult::tooLong:
        // Ending quietly would lose the restart without a word.
        raiseFailure(msg::restartTooLong);
    case platform::startResult::failed:
        break;
    }
}

// The directive file beside the program. A Windows program's path loses its
// last four characters (normally ".exe"); a POSIX program has no extension
// to drop.
static char* defaultConfigPath(const char* program) {
    std::size_t length = std::strlen(program);
    if (platform::nativePathStyle == pathStyle::windows) length = length > 4 ? length - 4 : 0;
    ownedText stem(duplicateBytes(program, length));
    return concatStrings(stem.get(), ".config");
}

int runLauncher(int argc, char** argv) {
    platform::guardTempFiles();
    // The making mode is for this process alone: neither the VM nor a
    // program it starts sees the variable.
    recordToMake = platform::environmentValue(makingModeVariable);
    platform::removeEnvironmentValue(makingModeVariable);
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
            launch(launcher, defaultConfigPath(savedArgv[0]), duplicateString(savedArgv[0]),
                   savedArgc, savedArgv);
            exitCode = launcher.exitCode;
            restart = launcher.shouldRestart();
        }
        if (restart) restartProgram();
        return exitCode;
    } catch (const noRuntimeFailure& failure) {
        offerRuntime(failure);
    } catch (launchException& failure) {
        // The making mode runs unseen: nobody is there to read a failure.
        if (recordToMake != nullptr) return failureExitCode;
        showFailure(failure.release());
    } catch (const std::bad_alloc&) {
        showFailure(msg::outOfMemory);
    } catch (const std::length_error&) {
        // A text or list longer than the standard library can hold: memory
        // for it could not be had either.
        showFailure(msg::outOfMemory);
    }
}
