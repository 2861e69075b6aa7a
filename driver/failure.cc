#include "driver/failure.h"

#include <cstdlib>

#include "config/strings.h"
#include "driver/catalogue.h"
#include "driver/process.h"
#include "platform/platform.h"

launchException::launchException(const launchException& other)
    : text_(other.text_ != nullptr ? duplicateString(other.text_) : nullptr) {}

launchException::~launchException() { delete[] text_; }

char* launchException::release() {
    char* text = text_;
    text_ = nullptr;
    return text;
}

void raiseFailure(messageId id) { throw launchException(duplicateString(messageText(id))); }

void raiseFailure(messageId id, const char* argument) {
    throw launchException(formatMessage(id, argument));
}

bool failuresInBox() { return guiFlag || !platform::hasConsole(); }

void showExceptionBox(const char* description) {
    ownedText text(formatMessage(msg::uncaughtException, description));
    platform::showErrorBox(text.get(), messageText(msg::failureCaption));
}

void displayFailure(const char* message) {
    if (!failuresInBox()) {
        platform::writeOutput(false, message);
        platform::writeOutput(false, "\n");
    } else {
        platform::showErrorBox(message, messageText(msg::failureCaption));
    }
}

void showFailure(char* message) {
    displayFailure(message);
    delete[] message;
    std::exit(failureExitCode);
}

void showFailure(messageId id) {
    displayFailure(messageText(id));
    std::exit(failureExitCode);
}
