#include "desktop/registry.h"

#include <cstring>

#include "config/strings.h"
#include "driver/catalogue.h"
#include "driver/process.h"

namespace {

// RegOpenKeyA and RegCreateKeyA hand back the parent itself for an empty
// subkey path. The caller then holds two owners of one handle, so give it a
// handle of its own to the same key; the key holds null when none can be had.
registryKey ownHandle(HKEY parent, HKEY result) {
    if (result != parent || isPredefinedKey(parent)) return registryKey(result);
    HKEY fresh = nullptr;
    if (RegOpenKeyExA(parent, nullptr, 0, MAXIMUM_ALLOWED, &fresh) != ERROR_SUCCESS) {
        return registryKey(nullptr);
    }
    return registryKey(fresh);
}

// The raising operations: the outcome of the Win32 call, then the failure.
registryKey keyOrFailure(registryKey key, messageId failure) {
    if (!key.valid()) raiseFailure(failure);
    return key;
}

// A value's type and data length in bytes: the first of the two reads.
struct valueShape {
    DWORD type = REG_NONE;
    DWORD length = 0;
};

bool readShape(HKEY key, const char* valueName, valueShape& shape) {
    return RegQueryValueExA(key, valueName, nullptr, &shape.type, nullptr, &shape.length) ==
           ERROR_SUCCESS;
}

// The second read: the data of a value of the given length as a new text,
// with a NUL after the data, or null when the read fails. The first read's
// length can fall short: under the UTF-8 code page the ANSI function may
// report the length of the data in another encoding, and a value can grow
// between the reads. The buffer then grows and the read is done again. The
// byte for the NUL must fit a size (a 32-bit one on 32-bit Windows).
char* readData(HKEY key, const char* valueName, DWORD length) {
    DWORD room = length < 16 ? 16 : length;
    for (;;) {
        if (room == MAXDWORD) return nullptr;
        ownedText data(new char[static_cast<std::size_t>(room) + 1]);
        DWORD got = room;
        LONG status = RegQueryValueExA(key, valueName, nullptr, nullptr,
                                       reinterpret_cast<BYTE*>(data.get()), &got);
        if (status == ERROR_MORE_DATA) {
            // No text value holds 2 GiB; a value that outgrows every
            // buffer is no value to read.
            if (room >= MAXDWORD / 2) return nullptr;
            room = got > room ? got : room * 2;
            continue;
        }
        if (status != ERROR_SUCCESS || got > room) return nullptr;
        data[got] = 0;
        return data.release();
    }
}

}  // namespace

registryKey openRegistryKey(HKEY parent, const char* subkey) {
    HKEY result = nullptr;
    if (RegOpenKeyA(parent, subkey, &result) != ERROR_SUCCESS) raiseFailure(msg::noSuchKey);
    return keyOrFailure(ownHandle(parent, result), msg::noSuchKey);
}

registryKey createRegistryKey(HKEY parent, const char* subkey) {
    HKEY result = nullptr;
    if (RegCreateKeyA(parent, subkey, &result) != ERROR_SUCCESS) raiseFailure(msg::cannotCreateKey);
    return keyOrFailure(ownHandle(parent, result), msg::cannotCreateKey);
}

char* queryRegistryString(HKEY key, const char* valueName) {
    char* text = findRegistryString(key, valueName);
    if (text == nullptr) raiseFailure(msg::cannotReadString);
    return text;
}

registryKey findRegistryKey(HKEY parent, const char* subkey) {
    HKEY result = nullptr;
    if (parent == nullptr || RegOpenKeyExA(parent, subkey, 0, KEY_READ, &result) != ERROR_SUCCESS) {
        return registryKey(nullptr);
    }
    return registryKey(result);
}

char* findRegistryString(HKEY key, const char* valueName) {
    valueShape shape;
    if (key == nullptr || !readShape(key, valueName, shape)) return nullptr;
    return readData(key, valueName, shape.length);
}

void registrySubkeyNames(HKEY key, stringArray& names) {
    if (key == nullptr) return;
    // A key name is at most 255 characters.
    char name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = sizeof name;
        LONG status = RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        // A longer name than a key can have is passed over; any other
        // failure ends the listing.
        if (status == ERROR_MORE_DATA) continue;
        if (status != ERROR_SUCCESS) return;
        names.add(duplicateString(name));
    }
}

bool checkRegistryString(HKEY key, const char* valueName, const char* expected) {
    valueShape shape;
    if (!readShape(key, valueName, shape) || shape.type != REG_SZ) return false;
    ownedText found(readData(key, valueName, shape.length));
    if (!found) return false;
    trace("%s = %s (expecting %s)\n", valueName, found.get(), expected);
    return std::strcmp(found.get(), expected) == 0;
}

bool checkRegistryDword(HKEY key, const char* valueName, std::uint32_t expected) {
    valueShape shape;
    if (!readShape(key, valueName, shape) || shape.type != REG_DWORD) return false;
    // Only four bytes fit the number: any other length answers false before
    // the data is read.
    if (shape.length != sizeof(DWORD)) return false;
    DWORD found = 0;
    DWORD got = shape.length;
    if (RegQueryValueExA(key, valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(&found), &got) !=
            ERROR_SUCCESS ||
        got != sizeof(DWORD)) {
        return false;
    }
    trace("%s = %x (expecting %x)\n", valueName, static_cast<unsigned>(found),
          static_cast<unsigned>(expected));
    return found == expected;
}

bool setRegistryString(HKEY key, const char* valueName, const char* text) {
    trace("setting '%s' to '%s'\n", valueName, text);
    return RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>(std::strlen(text) + 1)) == ERROR_SUCCESS;
}

bool setRegistryDword(HKEY key, const char* valueName, std::uint32_t number) {
    trace("setting '%s' to '%x'\n", valueName, static_cast<unsigned>(number));
    DWORD data = number;
    return RegSetValueExA(key, valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                          sizeof data) == ERROR_SUCCESS;
}

bool deleteRegistryValue(HKEY parent, const char* subkey, const char* valueName) {
    HKEY opened = nullptr;
    LONG status = RegOpenKeyExA(parent, subkey, 0, KEY_SET_VALUE, &opened);
    if (status == ERROR_FILE_NOT_FOUND) return true;
    if (status != ERROR_SUCCESS) return false;
    registryKey key(opened);
    trace("deleting '%s'\n", valueName);
    status = RegDeleteValueA(key.get(), valueName);
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

bool deleteEmptyRegistryKey(HKEY parent, const char* subkey) {
    DWORD subkeys = 0, values = 0;
    {
        registryKey key = findRegistryKey(parent, subkey);
        if (!key.valid()) return true;
        if (RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                             &values, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return false;
    }
    if (subkeys != 0 || values != 0) return false;
    trace("deleting key '%s'\n", subkey);
    return RegDeleteKeyA(parent, subkey) == ERROR_SUCCESS;
}
