// A thin layer over the Win32 ANSI registry functions. The answering
// operations (find, compare, write or delete) never raise; those that
// compare, write or delete trace it while tracing is on. Three operations
// raise instead (open, create, read a text), each the outcome of its call
// turned into its failure: their callers (the registry's runtime and the
// file associations) walk a chain of keys that ends at the first gap, and
// one guard around the walk answers for every gap.
#pragma once

#include <windows.h>

#include <cstdint>

#include "config/strings.h"
#include "platform/ownedHandle.h"

// Whether key is one of the predefined root keys, which are never closed.
inline bool isPredefinedKey(HKEY key) {
    return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE ||
           key == HKEY_USERS || key == HKEY_PERFORMANCE_DATA || key == HKEY_CURRENT_CONFIG ||
           key == HKEY_DYN_DATA;
}

struct registryKeyTraits {
    using type = HKEY;
    static HKEY none() { return nullptr; }
    static bool valid(HKEY key) { return key != nullptr; }
    static bool close(HKEY key) {
        return isPredefinedKey(key) || RegCloseKey(key) == ERROR_SUCCESS;
    }
};
// Closes a key handle that openRegistryKey or createRegistryKey returned,
// when it goes. Predefined root keys are never closed.
using registryKey = platform::ownedHandle<registryKeyTraits>;

// RegOpenKeyA; raises "No such registry key".
registryKey openRegistryKey(HKEY parent, const char* subkey);
// RegCreateKeyA, creating every missing level; raises "Cannot create registry key".
registryKey createRegistryKey(HKEY parent, const char* subkey);
// The value's data as a new NUL-terminated text, whatever its type; raises
// "Cannot locate registry string value".
char* queryRegistryString(HKEY key, const char* valueName);

// Non-raising reads for searching: the key (holding null when it is
// missing), the value's text (null when missing), and the names of the
// key's subkeys in the order the registry lists them.
registryKey findRegistryKey(HKEY parent, const char* subkey);
char* findRegistryString(HKEY key, const char* valueName);
void registrySubkeyNames(HKEY key, stringArray& names);

// REG_SZ equal to expected, byte for byte.
bool checkRegistryString(HKEY key, const char* valueName, const char* expected);
// REG_DWORD of four bytes equal to expected.
bool checkRegistryDword(HKEY key, const char* valueName, std::uint32_t expected);
bool setRegistryString(HKEY key, const char* valueName, const char* text);
bool setRegistryDword(HKEY key, const char* valueName, std::uint32_t number);
// Deletes a value of the key parent\subkey; true when it is gone (or was
// never there).
bool deleteRegistryValue(HKEY parent, const char* subkey, const char* valueName);
// Deletes the key when it has neither values nor subkeys; true when it is
// gone (or was never there), false when it holds something or cannot be
// deleted.
bool deleteEmptyRegistryKey(HKEY parent, const char* subkey);
