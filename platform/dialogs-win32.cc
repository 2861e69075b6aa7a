// The dialogs on Windows: the runtime box (a task dialog), the folder
// choice (the shell's file dialog), and the browser opened on an address.
#include <windows.h>

#include <commctrl.h>
#include <shobjidl.h>

#include <string>

#include "platform/platform.h"
#include "platform/systemFunction-win32.h"
#include "platform/wideText-win32.h"

namespace platform {

namespace {

constexpr int openButton = 100;
constexpr int chooseButton = 101;

}  // namespace

bool showRuntimeBox(const runtimeBoxTexts& texts, bool offerChoice, runtimeBoxAnswer& answer) {
    // The task dialog exists in the common controls of version 6, which
    // the program's manifest asks for.
    using taskDialogFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
    auto taskDialog = systemFunction<taskDialogFunction>(L"comctl32.dll", "TaskDialogIndirect");
    if (taskDialog == nullptr) return false;
    std::wstring text = wideText(texts.text);
    std::wstring caption = wideText(texts.caption);
    std::wstring openLabel = wideText(texts.openLabel);
    std::wstring chooseLabel = wideText(texts.chooseLabel);
    std::wstring closeLabel = wideText(texts.closeLabel);
    const TASKDIALOG_BUTTON buttons[] = {
        {openButton, openLabel.c_str()},
        {chooseButton, chooseLabel.c_str()},
        {IDCLOSE, closeLabel.c_str()},
    };
    const TASKDIALOG_BUTTON closeOnly[] = {{openButton, openLabel.c_str()},
                                           {IDCLOSE, closeLabel.c_str()}};
    TASKDIALOGCONFIG config = {};
    config.cbSize = sizeof config;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
    config.pszWindowTitle = caption.c_str();
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszContent = text.c_str();
    config.pButtons = offerChoice ? buttons : closeOnly;
    config.cButtons = offerChoice ? 3 : 2;
    config.nDefaultButton = openButton;
    int pressed = 0;
    if (FAILED(taskDialog(&config, &pressed, nullptr, nullptr))) return false;
    answer = pressed == openButton     ? runtimeBoxAnswer::openAddress
             : pressed == chooseButton ? runtimeBoxAnswer::chooseRuntime
                                       : runtimeBoxAnswer::close;
    return true;
}

bool canChooseFolder() { return true; }

char* chooseFolder(const char* title) {
    using initializeFunction = HRESULT(WINAPI*)(LPVOID, DWORD);
    using uninitializeFunction = void(WINAPI*)();
    using createFunction = HRESULT(WINAPI*)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*);
    using freeFunction = void(WINAPI*)(LPVOID);
    auto initialize = systemFunction<initializeFunction>(L"ole32.dll", "CoInitializeEx");
    auto uninitialize = systemFunction<uninitializeFunction>(L"ole32.dll", "CoUninitialize");
    auto create = systemFunction<createFunction>(L"ole32.dll", "CoCreateInstance");
    auto release = systemFunction<freeFunction>(L"ole32.dll", "CoTaskMemFree");
    if (!initialize || !uninitialize || !create || !release) return nullptr;
    if (FAILED(initialize(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)))
        return nullptr;
    ownedText chosen;
    IFileOpenDialog* dialog = nullptr;
    if (SUCCEEDED(create(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                         reinterpret_cast<void**>(&dialog)))) {
        DWORD options = 0;
        dialog->GetOptions(&options);
        dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
        dialog->SetTitle(wideText(title).c_str());
        IShellItem* item = nullptr;
        if (SUCCEEDED(dialog->Show(nullptr)) && SUCCEEDED(dialog->GetResult(&item))) {
            PWSTR path = nullptr;
            if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
                // Back to the program's code page, in which every path is kept.
                chosen.reset(duplicateString(narrowText(path, CP_ACP).c_str()));
                release(path);
            }
            item->Release();
        }
        dialog->Release();
    }
    uninitialize();
    return chosen.release();
}

bool openAddress(const char* address) {
    using executeFunction = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
    auto execute = systemFunction<executeFunction>(L"shell32.dll", "ShellExecuteW");
    if (execute == nullptr) return false;
    // The address goes to the shell as the thing to open, never as a
    // command line.
    HINSTANCE result =
        execute(nullptr, L"open", wideText(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace platform
