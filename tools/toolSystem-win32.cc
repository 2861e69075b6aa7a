#include "tools/toolSystem.h"

#include <csignal>
#include <memory>

#include <windows.h>

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <sys/stat.h>

#include "config/strings.h"
#include "platform/childProcess-win32.h"
#include "platform/kernelHandle-win32.h"
#include "platform/quoteArgument.h"
#include "platform/wideText-win32.h"
#include "tools/bundle.h"

namespace fs = std::filesystem;

namespace {

using platform::kernelHandle;

// One argument of a command line, quoted so that the C runtime's parser
// gives it back unchanged. It is quoted in UTF-8, whose quotes and
// backslashes are those of the UTF-16 line it goes into.
std::string quoted(const std::string& utf8) {
    ownedText text(platform::quoteArgument(utf8.c_str()));
    return text.get();
}

}  // namespace

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    int count = 0;
    std::unique_ptr<LPWSTR, decltype(&LocalFree)> wideArgs(
        CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
    if (wideArgs && count == argc) {
        for (int i = 0; i < count; ++i) {
            args[static_cast<std::size_t>(i)] = platform::narrowText(wideArgs.get()[i], CP_UTF8);
        }
    }
    return args;
}

bool nativeFromUtf8(const std::string& utf8, std::string& native) {
    native.clear();
    if (utf8.empty()) {
        return true;
    }
    if (GetACP() == CP_UTF8) {
        // A program whose manifest asks for UTF-8 gets argv in UTF-8.
        native = utf8;
        return true;
    }
    std::wstring text = platform::wideText(utf8.c_str(), CP_UTF8, MB_ERR_INVALID_CHARS);
    if (text.empty()) {
        return false;
    }
    // No best-fit mapping: a character that the code page lacks must not
    // turn into a look-alike that names another file.
    BOOL lost = FALSE;
    std::string converted = platform::narrowText(text.c_str(), CP_ACP, WC_NO_BEST_FIT_CHARS, &lost);
    if (converted.empty() || lost) {
        return false;
    }
    native = converted;
    return true;
}

std::FILE* createExclusive(const fs::path& path) {
    int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* stream = _fdopen(fd, "wb");
    if (!stream) {
        _close(fd);
    }
    return stream;
}

bool createPrivateFolder(const fs::path& path) { return _wmkdir(path.c_str()) == 0; }

void removeFromHandler(const fs::path::value_type* path, bool folder) {
    if (folder) {
        _wrmdir(path);
    } else {
        _wremove(path);
    }
}

void catchInterruptions(void (*handler)(int)) {
    for (int signalNumber : {SIGINT, SIGTERM}) {
        if (std::signal(signalNumber, handler) == SIG_IGN) {
            std::signal(signalNumber, SIG_IGN);
        }
    }
}

// The C runtime delivers Ctrl+C on a thread of its own; nothing to hold.
void holdInterruptions() {}

void releaseInterruptions() {}

bool isRunnable(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

const char* secretSource() { return "-"; }

int runWithSecret(const fs::path& program, const std::vector<std::string>& args,
                  const std::string& secret, const fs::path& log) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    kernelHandle readEnd, writeEnd;
    if (!CreatePipe(readEnd.out(), writeEnd.out(), &inherit, 0) ||
        !SetHandleInformation(writeEnd.get(), HANDLE_FLAG_INHERIT, 0)) {
        throw bundleError("cannot make a pipe for '" + program.string() + "'");
    }
    DWORD written = 0;
    if (!secret.empty() && !WriteFile(writeEnd.get(), secret.data(),
                                      static_cast<DWORD>(secret.size()), &written, nullptr)) {
        throw bundleError("cannot hand the password to '" + program.string() + "'");
    }
    writeEnd.reset();
    kernelHandle output(CreateFileW(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (output.get() == INVALID_HANDLE_VALUE) {
        throw bundleError("cannot create '" + log.string() + "'");
    }
    // The program's path as the system names it, each argument read in the
    // ANSI code page.
    std::string line = quoted(platform::narrowText(program.c_str(), CP_UTF8));
    for (const auto& arg : args) {
        line += " " + quoted(platform::narrowText(platform::wideText(arg.c_str(), CP_ACP).c_str(),
                                                  CP_UTF8));
    }
    const platform::standardHandles streams{readEnd.get(), output.get(), output.get()};
    kernelHandle child;
    if (!platform::createProcess(program.c_str(), platform::wideText(line.c_str()), true,
                                 CREATE_NO_WINDOW, &streams, child)) {
        throw bundleError("cannot start '" + program.string() + "'");
    }
    return static_cast<int>(platform::exitCodeOf(child));
}
