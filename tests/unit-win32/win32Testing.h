// Helpers shared by the tests of the Win32 layer: a scratch registry key
// that stands in for a predefined root, and direct registry reads to check
// what the code under test left behind.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

// A new empty key under HKEY_CURRENT_USER\Software\ZembraTest, deleted with
// everything below it when the object goes. While it lives, the predefined
// root given to the constructor (if any) is redirected to it for this
// process, so that code writing HKEY_CLASSES_ROOT or reading
// HKEY_LOCAL_MACHINE touches only the scratch key.
class scratchKey {
public:
    explicit scratchKey(HKEY redirected = nullptr) : redirected_(redirected) {
        static int counter = 0;
        path_ = "Software\\ZembraTest\\" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(++counter);
        RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
        if (RegCreateKeyA(HKEY_CURRENT_USER, path_.c_str(), &key_) != ERROR_SUCCESS) {
            ADD_FAILURE() << "cannot create " << path_;
            key_ = nullptr;
        }
        if (redirected_ != nullptr && key_ != nullptr) RegOverridePredefKey(redirected_, key_);
    }
    ~scratchKey() {
        if (redirected_ != nullptr) RegOverridePredefKey(redirected_, nullptr);
        if (key_ != nullptr) RegCloseKey(key_);
        RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\ZembraTest");  // when empty
    }
    scratchKey(const scratchKey&) = delete;
    scratchKey& operator=(const scratchKey&) = delete;

    HKEY get() const { return key_; }

    // Writes a value below the scratch key, creating the subkey path.
    void set(const char* subkey, const char* name, DWORD type, const void* data, DWORD length) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyA(key_, subkey, &key), ERROR_SUCCESS) << subkey;
        EXPECT_EQ(RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), length),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    void setText(const char* subkey, const char* name, const std::string& text,
                 DWORD type = REG_SZ) {
        set(subkey, name, type, text.c_str(), static_cast<DWORD>(text.size() + 1));
    }
    void setNumber(const char* subkey, const char* name, DWORD number) {
        set(subkey, name, REG_DWORD, &number, sizeof number);
    }

    // A stored value as "type:data" ("1:text" for REG_SZ without its NUL,
    // "4:8" for REG_DWORD), or "absent".
    std::string value(const char* subkey, const char* name) const {
        HKEY key = nullptr;
        if (RegOpenKeyA(key_, subkey, &key) != ERROR_SUCCESS) return "absent";
        DWORD type = 0, length = 0;
        std::string result = "absent";
        if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &length) == ERROR_SUCCESS) {
            std::string data(length, '\0');
            RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &length);
            if (type == REG_DWORD && length == 4) {
                DWORD number;
                memcpy(&number, data.data(), 4);
                result = "4:" + std::to_string(number);
            } else {
                if (type == REG_SZ && !data.empty() && data.back() == 0) data.pop_back();
                result = std::to_string(type) + ":" + data;
            }
        }
        RegCloseKey(key);
        return result;
    }
    bool has(const char* subkey) const {
        HKEY key = nullptr;
        if (RegOpenKeyA(key_, subkey, &key) != ERROR_SUCCESS) return false;
        RegCloseKey(key);
        return true;
    }
    // How many values and subkeys a key holds, as "values/subkeys".
    std::string counts(const char* subkey) const {
        HKEY key = nullptr;
        if (RegOpenKeyA(key_, subkey, &key) != ERROR_SUCCESS) return "absent";
        DWORD subkeys = 0, values = 0;
        RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                         nullptr, nullptr, nullptr, nullptr);
        RegCloseKey(key);
        return std::to_string(values) + "/" + std::to_string(subkeys);
    }
    void remove(const char* subkey) { RegDeleteTreeA(key_, subkey); }

private:
    HKEY redirected_;
    HKEY key_ = nullptr;
    std::string path_;
};
