// Texts for Windows' wide-character interfaces, shared by the platform
// files and the bundler. The launcher keeps its texts as byte strings in the
// process's ANSI code page (UTF-8 wherever the program's manifest takes
// effect) and calls the ANSI functions; the console, the boxes and dialogs,
// and the paths too long for the ANSI functions get UTF-16.
#pragma once

#include <windows.h>

#include <string>

namespace platform {

// text in codePage (UTF-8 unless told) as UTF-16; empty for an empty text.
// With MB_ERR_INVALID_CHARS among flags, empty too for bytes that are not
// of the code page.
std::wstring wideText(const char* text, UINT codePage = CP_UTF8, DWORD flags = 0);

// UTF-16 text in codePage; empty for an empty text or one that does not
// convert. With WC_NO_BEST_FIT_CHARS among flags and lost given (neither
// for UTF-8), a character that the code page lacks sets *lost instead of
// turning into a look-alike.
std::string narrowText(const wchar_t* text, UINT codePage, DWORD flags = 0, BOOL* lost = nullptr);

// A path in the program's code page as a wide path for the file
// functions. An absolute path that reaches MAX_PATH gets the "\\?\" form,
// with which the wide functions take up to 32,767 characters on every
// Windows and Wine, whatever the system's long-path setting; the ANSI
// functions stop at MAX_PATH there.
std::wstring widePath(const char* path);

}  // namespace platform
