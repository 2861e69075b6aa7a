// The user's own folders on Windows: the cache and settings folders, the
// private folder and its files (checked by owner and access list), and the
// lock files.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <string>
#include <vector>

#include "platform/kernelHandle-win32.h"
#include "platform/ownedHandle.h"
#include "platform/platform.h"
#include "platform/userSid-win32.h"

namespace platform {

char* userClassCacheFolder() {
    ownedText local(environmentValue("LOCALAPPDATA"));
    if (!local) return nullptr;
    return concatStrings(local.get(), "\\ZembraW\\classcache");
}

char* userSettingsFolder(const char* name) {
    ownedText roaming(environmentValue("APPDATA"));
    if (!roaming) return nullptr;
    ownedText folder(concatStrings(roaming.get(), "\\"));
    return concatStrings(folder.get(), name);
}

namespace {

// Whether sid is one that may write the user's files anyway: the system
// and the administrators.
bool isTrustedSid(PSID sid, PSID user) {
    if (EqualSid(sid, user)) return true;
    return IsWellKnownSid(sid, WinLocalSystemSid) ||
           IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
}

// A security descriptor from LocalAlloc, freed when its owner goes.
struct localMemoryTraits {
    using type = PSECURITY_DESCRIPTOR;
    static PSECURITY_DESCRIPTOR none() { return nullptr; }
    static bool valid(PSECURITY_DESCRIPTOR memory) { return memory != nullptr; }
    static bool close(PSECURITY_DESCRIPTOR memory) { return LocalFree(memory) == nullptr; }
};
using localMemory = ownedHandle<localMemoryTraits>;

// Whether path (a folder when folder, else a file) is no reparse point, is
// owned by the user, and grants write to nobody else.
bool isPrivate(const char* path, bool folder) {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
        ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != folder)
        return false;
    std::vector<unsigned char> user = userSidOf(GetCurrentProcess());
    if (user.empty()) return false;
    PSID owner = nullptr;
    PACL access = nullptr;
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (GetNamedSecurityInfoA(path, SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                              nullptr, &access, nullptr, &raw) != ERROR_SUCCESS)
        return false;
    localMemory descriptor(raw);
    // No access list at all grants everything to everyone.
    if (owner == nullptr || !EqualSid(owner, user.data()) || access == nullptr) return false;
    constexpr DWORD writing = GENERIC_WRITE | GENERIC_ALL | WRITE_DAC | WRITE_OWNER | DELETE |
                              FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                              FILE_WRITE_ATTRIBUTES | FILE_DELETE_CHILD;
    for (DWORD i = 0; i < access->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(access, i, &entry)) return false;
        auto* header = static_cast<ACE_HEADER*>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        if ((allowed->Mask & writing) != 0 &&
            !isTrustedSid(reinterpret_cast<PSID>(&allowed->SidStart), user.data()))
            return false;
    }
    return true;
}

}  // namespace

privateFolderResult privateFolder(const char* folder, ownedText& path) {
    if (!makeFolders(folder)) return privateFolderResult::cannotMake;
    std::vector<unsigned char> user = userSidOf(GetCurrentProcess());
    char* rawSid = nullptr;
    if (user.empty() || !ConvertSidToStringSidA(user.data(), &rawSid))
        return privateFolderResult::cannotMake;
    std::string sid = rawSid;
    LocalFree(rawSid);
    std::string mine = folder;
    while (mine.size() > 3 && (mine.back() == '\\' || mine.back() == '/')) mine.pop_back();
    mine += "\\" + sid;
    // Full access for the user alone, inherited by what is made inside,
    // and none from the folder above.
    std::string sddl = "D:P(A;OICI;FA;;;" + sid + ")";
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &raw,
                                                              nullptr))
        return privateFolderResult::cannotMake;
    localMemory descriptor(raw);
    SECURITY_ATTRIBUTES security = {sizeof security, descriptor.get(), FALSE};
    if (!CreateDirectoryA(mine.c_str(), &security) && GetLastError() != ERROR_ALREADY_EXISTS)
        return privateFolderResult::cannotMake;
    if (!isPrivate(mine.c_str(), true)) return privateFolderResult::notPrivate;
    path.reset(duplicateString(mine.c_str()));
    return privateFolderResult::made;
}

bool isPrivateFile(const char* path) { return isPrivate(path, false); }

fileLock::fileLock(const char* path)
    : handle_(reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE)) {
    kernelHandle file(CreateFileA(path, GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return;
    OVERLAPPED whole{};
    if (!LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                    &whole))
        return;
    handle_ = reinterpret_cast<std::intptr_t>(file.release());
}

fileLock::~fileLock() {
    if (held()) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool fileLock::held() const { return reinterpret_cast<HANDLE>(handle_) != INVALID_HANDLE_VALUE; }

}  // namespace platform
