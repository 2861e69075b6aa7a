#include "driver/commandLine.h"

#include <cstring>

#include "config/settings.h"
#include "driver/catalogue.h"
#include "driver/process.h"
#include "platform/platform.h"

std::unique_ptr<configFile> scanCommandLine(javaVm& launcher, int argc, char** argv,
                                            ownedText& configPath) {
    std::unique_ptr<configFile> reader;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "+GUI") == 0) {
            guiFlag = 1;
        } else if (std::strcmp(argument, "+SHELL") == 0) {
            shellFlag = 1;
        } else if (std::strcmp(argument, "+DEBUG") == 0) {
            debugFlag = 1;
        } else if (std::strcmp(argument, "+CONSOLE") == 0) {
            // At once, so that the trace and the failures of the launch
            // reach the console too.
            platform::attachParentConsole();
        } else if (std::strcmp(argument, "+CONFIG") == 0) {
            if (i + 1 >= argc) raiseFailure(msg::configNeedsPath);
            // The next argument is the path, whatever it looks like. Only the
            // last "+CONFIG" counts: an earlier reader goes unapplied.
            configPath.reset(resolvePath(nullptr, argv[++i]));
            reader.reset();
            reader = std::make_unique<configFile>(duplicateString(configPath.get()), &launcher);
        } else {
            launcher.addAppParam(duplicateString(argument));
        }
    }
    return reader;
}
