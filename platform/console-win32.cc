// Output and the display on Windows: the console (found, attached to, written
// in UTF-16), the VM's own output, the failure box, the application's
// identity and the display's scale.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/systemFunction-win32.h"
#include "platform/wideText-win32.h"

namespace platform {

namespace {

// Whether this is the console program (Zembra.exe): the subsystem field of
// the program's own image header.
bool isConsoleProgram() {
    const auto* base = reinterpret_cast<const unsigned char*>(GetModuleHandleA(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    return nt->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_CUI;
}

}  // namespace

bool hasConsole() {
    char title[128];
    if (GetConsoleTitleA(title, sizeof title) > 0) return true;
    if (!isConsoleProgram()) return false;
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE) return false;
    DWORD type = GetFileType(output);
    return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

void writeOutput(bool toStandardError, const char* utf8) {
    // Whatever the C runtime still holds for the stream goes first, so that
    // lines keep their order.
    std::fflush(toStandardError ? stderr : stdout);
    HANDLE stream = GetStdHandle(toStandardError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (stream == nullptr || stream == INVALID_HANDLE_VALUE) return;
    DWORD mode = 0;
    if (GetConsoleMode(stream, &mode)) {
        // A console shows UTF-16 whatever its code page.
        std::wstring wide = wideText(utf8);
        const wchar_t* rest = wide.data();
        DWORD left = static_cast<DWORD>(wide.size());
        while (left > 0) {
            DWORD done = 0;
            if (!WriteConsoleW(stream, rest, left, &done, nullptr) || done == 0) return;
            rest += done;
            left -= done;
        }
        return;
    }
    // A file or a pipe gets the bytes as they are.
    const char* rest = utf8;
    DWORD left = static_cast<DWORD>(std::strlen(utf8));
    while (left > 0) {
        DWORD done = 0;
        if (!WriteFile(stream, rest, left, &done, nullptr) || done == 0) return;
        rest += done;
        left -= done;
    }
}

void writeVmOutput(void*, const char* text, std::size_t length) {
    writeOutput(true, std::string(text, length).c_str());
}

void showErrorBox(const char* utf8Text, const char* utf8Caption) {
    // user32 (and all that it brings into the process) is loaded only when a
    // box is shown: a launch without a failure box never pays for it.
    HMODULE user = LoadLibraryW(L"user32.dll");
    if (user == nullptr) return;
    using messageBoxFunction = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);
    auto messageBox = reinterpret_cast<messageBoxFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(user, "MessageBoxW")));
    if (messageBox == nullptr) return;
    std::wstring text = wideText(utf8Text);
    std::wstring caption = wideText(utf8Caption);
    messageBox(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
}

bool setApplicationId(const char* id) {
    // shell32 is loaded only for a program that names an identity.
    using setIdFunction = HRESULT(WINAPI*)(PCWSTR);
    auto setId =
        systemFunction<setIdFunction>(L"shell32.dll", "SetCurrentProcessExplicitAppUserModelID");
    return setId != nullptr && SUCCEEDED(setId(wideText(id).c_str()));
}

namespace {

// Points a standard stream that leads nowhere at the console; a stream
// redirected to a file or a pipe stays.
void connectStream(DWORD which, bool input, std::FILE* stream) {
    HANDLE current = GetStdHandle(which);
    if (current != nullptr && current != INVALID_HANDLE_VALUE &&
        GetFileType(current) != FILE_TYPE_UNKNOWN)
        return;
    HANDLE console =
        CreateFileW(input ? L"CONIN$" : L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) return;
    SetStdHandle(which, console);
    // The C runtime's stream follows, for what is printed through it.
    if (std::freopen(input ? "CONIN$" : "CONOUT$", input ? "r" : "w", stream) != nullptr && !input)
        std::setvbuf(stream, nullptr, _IONBF, 0);
}

}  // namespace

bool attachParentConsole() {
    if (GetConsoleWindow() != nullptr) return false;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
    connectStream(STD_INPUT_HANDLE, true, stdin);
    connectStream(STD_OUTPUT_HANDLE, false, stdout);
    connectStream(STD_ERROR_HANDLE, false, stderr);
    return true;
}

bool hasDisplay() { return true; }

float displayScale() {
    // user32 and gdi32 come in only when a splash screen is to be shown.
    HMODULE user = LoadLibraryW(L"user32.dll");
    HMODULE gdi = LoadLibraryW(L"gdi32.dll");
    if (user == nullptr || gdi == nullptr) return 1;
    using getDcFunction = HDC(WINAPI*)(HWND);
    using releaseDcFunction = int(WINAPI*)(HWND, HDC);
    using getDeviceCapsFunction = int(WINAPI*)(HDC, int);
    auto getDc = reinterpret_cast<getDcFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(user, "GetDC")));
    auto releaseDc = reinterpret_cast<releaseDcFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(user, "ReleaseDC")));
    auto getDeviceCaps = reinterpret_cast<getDeviceCapsFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(gdi, "GetDeviceCaps")));
    if (getDc == nullptr || releaseDc == nullptr || getDeviceCaps == nullptr) return 1;
    HDC screen = getDc(nullptr);
    if (screen == nullptr) return 1;
    int pixelsPerInch = getDeviceCaps(screen, LOGPIXELSX);
    releaseDc(nullptr, screen);
    return pixelsPerInch > 96 ? static_cast<float>(pixelsPerInch) / 96 : 1.0f;
}

}  // namespace platform
