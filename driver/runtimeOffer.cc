#include "driver/runtimeOffer.h"

#include <cstdlib>
#include <string>

#include "driver/catalogue.h"
#include "driver/process.h"
#include "platform/platform.h"
#include "vmhost/javaSearch.h"

void offerRuntime(const noRuntimeFailure& failure) {
    std::string text = failure.text();
    if (failuresInBox()) {
        const bool canChoose = platform::canChooseFolder();
        for (;;) {
            const platform::runtimeBoxTexts texts = {
                text.c_str(), messageText(msg::failureCaption), messageText(msg::openDownloadPage),
                messageText(msg::chooseRuntime), messageText(msg::closeButton)};
            platform::runtimeBoxAnswer answer = platform::runtimeBoxAnswer::close;
            if (!platform::showRuntimeBox(texts, canChoose, answer)) break;
            if (answer == platform::runtimeBoxAnswer::close) std::exit(failureExitCode);
            if (answer == platform::runtimeBoxAnswer::openAddress) {
                if (!platform::openAddress(failure.address.c_str()))
                    trace("Nothing could open %s\n", failure.address.c_str());
                std::exit(failureExitCode);
            }
            ownedText home(platform::chooseFolder(messageText(msg::chooseRuntimeTitle)));
            if (!home) continue;
            ownedText library(libraryOfChosenHome(home.get(), failure.bounds));
            if (!library) {
                ownedText notFit(formatMessage(msg::notARuntimeFolder, home.get()));
                text = std::string(notFit.get()) + "\n\n" + failure.text();
                continue;
            }
            if (!rememberJavaHome(savedArgv[0], home.get())) {
                trace("The chosen Java home could not be remembered\n");
                break;
            }
            // A fresh launch with the same command line finds the home it
            // remembers before anything else.
            if (platform::startProgram(savedArgv[0], savedArgc, savedArgv) ==
                platform::startResult::started)
                std::exit(0);
            break;
        }
    }
    displayFailure(text.c_str());
    std::exit(failureExitCode);
}
