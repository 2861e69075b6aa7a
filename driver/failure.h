// The failure type, and the failure display that shows a failure once and
// ends the process.
#pragma once

// A message of the catalogue (driver/catalogue.h).
struct messageId;

// The one failure type: carries one message text, owned by the exception.
class launchException {
public:
    // Takes ownership of text.
    explicit launchException(char* text) : text_(text) {}
    launchException(const launchException& other);
    launchException& operator=(const launchException&) = delete;
    ~launchException();

    const char* text() const { return text_; }
    // Hands the text to the caller; the exception then holds none.
    char* release();

private:
    char* text_;
};

// Raise a failure with a catalogue message: without argument, or a format
// with one %s filled into at most 4095 characters.
[[noreturn]] void raiseFailure(messageId id);
[[noreturn]] void raiseFailure(messageId id, const char* argument);

// Whether failures are shown in a message box ("+GUI", or no console to
// write them on) rather than as a console line.
bool failuresInBox();

// Shows the box that tells a user without a console that the application
// ended with an exception (description: its class and message); returns
// when the user has closed it.
void showExceptionBox(const char* description);

// Shows a failure message once (console line or message box), releases it
// and ends the process with failureExitCode.
[[noreturn]] void showFailure(char* message);
// The same for a catalogue message without argument; it needs no memory of
// its own, so that it can report that memory ran out.
[[noreturn]] void showFailure(messageId id);
// Shows a failure message (borrowed) as showFailure does, and returns.
void displayFailure(const char* message);

constexpr int failureExitCode = -2;
