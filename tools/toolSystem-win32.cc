#include "tools/toolSystem.h"

#include <csignal>
#include <memory>

#include <windows.h>

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <sys/stat.h>

#include "platform/kernelHandle-win32.h"
#include "tools/bundle.h"

namespace fs = std::filesystem;

namespace {

using platform::kernelHandle;

std::wstring wide(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    int length =
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
    return out;
}

// One argument of a command line, quoted so that the C runtime's parser
// gives it back unchanged.
std::wstring quoted(const std::wstring& argument) {
    std::wstring out = L"\"";
    std::size_t slashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        out.append(c == L'"' ? 2 * slashes + 1 : slashes, L'\\');
        slashes = 0;
        out += c;
    }
    out.append(2 * slashes, L'\\');
    return out + L"\"";
}

}  // namespace

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    int count = 0;
    std::unique_ptr<LPWSTR, decltype(&LocalFree)> wideArgs(
        CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
    if (wideArgs && count == argc) {
        for (int i = 0; i < count; ++i) {
            int length = WideCharToMultiByte(CP_UTF8, 0, wideArgs.get()[i], -1, nullptr, 0, nullptr,
                                             nullptr);
            std::string text(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
            WideCharToMultiByte(CP_UTF8, 0, wideArgs.get()[i], -1, text.data(), length, nullptr,
                                nullptr);
            text.resize(text.size() - 1);
            args[static_cast<std::size_t>(i)] = text;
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
    const int size = static_cast<int>(utf8.size());
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (length <= 0) {
        return false;
    }
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, text.data(), length);
    // No best-fit mapping: a character that the code page lacks must not
    // turn into a look-alike that names another file.
    BOOL lost = FALSE;
    int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, nullptr, 0,
                                    nullptr, &lost);
    if (bytes <= 0 || lost) {
        return false;
    }
    native.assign(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, native.data(), bytes,
                        nullptr, nullptr);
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
    std::wstring line = quoted(program.wstring());
    for (const auto& arg : args) {
        line += L" " + quoted(wide(arg));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = readEnd.get();
    startup.hStdOutput = output.get();
    startup.hStdError = output.get();
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &process)) {
        throw bundleError("cannot start '" + program.string() + "'");
    }
    kernelHandle thread(process.hThread), child(process.hProcess);
    WaitForSingleObject(child.get(), INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(child.get(), &code);
    return static_cast<int>(code);
}
