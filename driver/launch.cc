// The launch sequence: the command line, one directive source, the
// executable-path property, then forwarding or the VM.
#include <memory>

#include "config/configFile.h"
#include "config/settings.h"
#include "config/userFiles.h"
#include "driver/archiveComment.h"
#include "driver/commandLine.h"
#include "driver/commandSocket.h"
#include "driver/launch.h"
#include "driver/process.h"
#include "platform/platform.h"
#include "platform/quoteArgument.h"

// While tracing, the one line that names the directive source.
static void traceSource(const char* source, const char* path) {
    if (!debugFlag) return;
    ownedText quoted(platform::quoteArgument(path));
    trace("Directives from %s %s\n", source, quoted.get());
}

void launch(javaVm& launcher, char* configPathText, char* programFileText, int argc, char** argv) {
    ownedText configPath(configPathText);
    ownedText programFile(programFileText);

    debugFlag = 0;
    guiFlag = 0;
    shellFlag = 0;
    launcher.setProgram(duplicateString(programFile.get()), duplicateString(executablePath));

    // A "+CONFIG" file wins; else the comment of an archive appended to the
    // program file, which then heads the class path; else the directive file
    // beside the program.
    std::unique_ptr<configFile> reader = scanCommandLine(launcher, argc, argv, configPath);
    if (reader) {
        traceSource("the +CONFIG file", configPath.get());
    } else {
        ownedText comment(findArchiveComment(programFile.get()));
        if (comment) {
            traceSource("the archive comment of", programFile.get());
            reader = std::make_unique<configFile>(duplicateString(programFile.get()), &launcher,
                                                  comment.release());
            launcher.addClassPath(duplicateString(programFile.get()));
            launcher.bundled = true;
        } else {
            traceSource("the file beside the program,", configPath.get());
            reader = std::make_unique<configFile>(duplicateString(configPath.get()), &launcher);
        }
    }
    reader->process();
    // Before the first window, so that every window of the application
    // groups under it.
    if (launcher.appUserModelId != nullptr) {
        bool set = platform::setApplicationId(launcher.appUserModelId);
        trace("AppUserModelID %s: %s\n", launcher.appUserModelId,
              set ? "set" : "not set (the system has none)");
    }

    launcher.addVmParam(concatStrings("-Dtarvik.executable.path=", executablePath));

    // The making mode of the class cache forwards nothing: it makes the
    // archive only.
    if (recordToMake != nullptr) shellFlag = 0;
    // A forwarding that fails part-way starts the application after all.
    if (shellFlag && !forwardDocuments(launcher)) shellFlag = 0;
    if (!shellFlag) {
        launcher.placeLeadParams();
        // The user's own options come after the directives' and before the
        // "-J-" arguments, so that the last of each kind given wins. A
        // launch that forwards its documents starts no VM and reads none.
        addUserVmOptions(launcher, programFile.get());
        launcher.moveVmArgs();
        launcher.startVM();
    }
}
