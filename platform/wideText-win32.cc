#include "platform/wideText-win32.h"

namespace platform {

std::wstring wideText(const char* text, UINT codePage, DWORD flags) {
    int length = MultiByteToWideChar(codePage, flags, text, -1, nullptr, 0);
    if (length <= 1) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, flags, text, -1, &wide[0], length);
    wide.resize(static_cast<std::size_t>(length) - 1);  // without the NUL
    return wide;
}

std::string narrowText(const wchar_t* text, UINT codePage, DWORD flags, BOOL* lost) {
    int length = WideCharToMultiByte(codePage, flags, text, -1, nullptr, 0, nullptr, lost);
    if (length <= 1) return std::string();
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(codePage, flags, text, -1, &narrow[0], length, nullptr, nullptr);
    narrow.resize(static_cast<std::size_t>(length) - 1);  // without the NUL
    return narrow;
}

std::wstring widePath(const char* path) {
    std::wstring wide = wideText(path, CP_ACP);
    if (wide.size() < MAX_PATH) return wide;
    for (wchar_t& c : wide) {
        if (c == L'/') c = L'\\';
    }
    if (wide.size() >= 3 && wide[1] == L':' && wide[2] == L'\\') return L"\\\\?\\" + wide;
    if (wide.compare(0, 2, L"\\\\") == 0 && wide.compare(0, 4, L"\\\\?\\") != 0 &&
        wide.compare(0, 4, L"\\\\.\\") != 0)
        return L"\\\\?\\UNC" + wide.substr(1);
    return wide;
}

}  // namespace platform
