// The dialogs on POSIX systems, shown by the desktop's dialog program
// (zenity, else kdialog), and the browser opened on an address.
#include "platform/platform.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/childProcess-posix.h"
#include "platform/fileDescriptor-posix.h"

extern char** environ;

namespace platform {

namespace {

// Runs a dialog program found on PATH with the arguments args (args[0] is
// its name), its standard output read into output, and waits for it to
// end; its exit code, or -1 when it could not run or its end could not be
// told.
int runDialog(const std::vector<std::string>& args, std::string& output) {
    ownedText program(findProgramOnPath(args[0].c_str()));
    if (!program) return -1;
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return -1;
    fileDescriptor readEnd(ends[0]);
    fileDescriptor writeEnd(ends[1]);
    // The toolkit's complaints (no session bus, no settings store) are not
    // the launcher's output.
    childDescriptors descriptors;
    descriptors.standard[0] = nullDevice;
    descriptors.standard[1] = writeEnd.get();
    descriptors.standard[2] = nullDevice;
    pid_t child = -1;
    bool started = spawnChild(program.get(), argv.data(), environ, descriptors, false, child);
    writeEnd.reset();
    if (!started) return -1;
    char buffer[4096];
    for (;;) {
        ssize_t got = read(readEnd.get(), buffer, sizeof buffer);
        if (got > 0) {
            output.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    int status = 0;
    if (!waitForChild(child, status)) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The dialog program of the user's desktop: zenity, else kdialog; null when
// there is no display or neither is installed.
const char* dialogProgram() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((x == nullptr || *x == 0) && (wayland == nullptr || *wayland == 0)) return nullptr;
    for (const char* name : {"zenity", "kdialog"}) {
        ownedText found(findProgramOnPath(name));
        if (found) return name;
    }
    return nullptr;
}

std::string withoutLineEnd(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace

bool showRuntimeBox(const runtimeBoxTexts& texts, bool offerChoice, runtimeBoxAnswer& answer) {
    const char* dialog = dialogProgram();
    if (dialog == nullptr) return false;
    std::string output;
    if (std::strcmp(dialog, "zenity") == 0) {
        // An extra button prints its label; the others print nothing.
        std::vector<std::string> args = {"zenity",
                                         "--error",
                                         "--no-markup",
                                         std::string("--title=") + texts.caption,
                                         std::string("--text=") + texts.text,
                                         std::string("--ok-label=") + texts.closeLabel,
                                         std::string("--extra-button=") + texts.openLabel};
        if (offerChoice) args.push_back(std::string("--extra-button=") + texts.chooseLabel);
        if (runDialog(args, output) < 0 && output.empty()) return false;
        output = withoutLineEnd(output);
        answer = output == texts.openLabel                    ? runtimeBoxAnswer::openAddress
                 : offerChoice && output == texts.chooseLabel ? runtimeBoxAnswer::chooseRuntime
                                                              : runtimeBoxAnswer::close;
        return true;
    }
    // kdialog answers by its exit code: 0 for yes, 1 for no, 2 for cancel.
    std::vector<std::string> args = {"kdialog", "--title", texts.caption};
    if (offerChoice) {
        args.insert(args.end(),
                    {"--warningyesnocancel", texts.text, "--yes-label", texts.openLabel,
                     "--no-label", texts.chooseLabel, "--cancel-label", texts.closeLabel});
    } else {
        args.insert(args.end(), {"--warningcontinuecancel", texts.text, "--continue-label",
                                 texts.openLabel, "--cancel-label", texts.closeLabel});
    }
    int code = runDialog(args, output);
    if (code < 0) return false;
    answer = code == 0                  ? runtimeBoxAnswer::openAddress
             : code == 1 && offerChoice ? runtimeBoxAnswer::chooseRuntime
                                        : runtimeBoxAnswer::close;
    return true;
}

bool canChooseFolder() { return dialogProgram() != nullptr; }

char* chooseFolder(const char* title) {
    const char* dialog = dialogProgram();
    if (dialog == nullptr) return nullptr;
    std::vector<std::string> args =
        std::strcmp(dialog, "zenity") == 0
            ? std::vector<std::string>{"zenity", "--file-selection", "--directory",
                                       std::string("--title=") + title}
            : std::vector<std::string>{"kdialog", "--title", title, "--getexistingdirectory", "."};
    std::string output;
    if (runDialog(args, output) != 0) return nullptr;
    output = withoutLineEnd(output);
    if (output.empty() || output[0] != '/') return nullptr;
    return duplicateString(output.c_str());
}

bool openAddress(const char* address) {
    // Each opener gets the address as its one argument, never through a
    // shell.
    const std::vector<std::vector<std::string>> openers = {{"xdg-open", address},
                                                           {"gio", "open", address}};
    for (const std::vector<std::string>& opener : openers) {
        ownedText program(findProgramOnPath(opener[0].c_str()));
        if (!program) continue;
        std::vector<char*> argv;
        for (const std::string& arg : opener) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        if (startProgram(program.get(), static_cast<int>(opener.size()), argv.data()) ==
            startResult::started)
            return true;
    }
    return false;
}

}  // namespace platform
