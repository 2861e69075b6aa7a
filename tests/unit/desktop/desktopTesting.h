// Helpers shared by the tests of the file associations: tracing captured
// from standard output, a chosen program path, and a stand-in JNIEnv that
// serves the string functions the natives use.
#pragma once

#include <gtest/gtest.h>
#include <jni.h>

#include <map>
#include <string>
#include <vector>

#include "config/strings.h"
#include "driver/process.h"

// Turns tracing on and collects what is written to standard output until
// output() is called or the object goes.
class capturedTrace {
public:
    capturedTrace() {
        debugFlag = 1;
        testing::internal::CaptureStdout();
    }
    ~capturedTrace() {
        if (capturing_) output();
    }
    capturedTrace(const capturedTrace&) = delete;
    capturedTrace& operator=(const capturedTrace&) = delete;
    std::string output() {
        capturing_ = false;
        debugFlag = 0;
        return testing::internal::GetCapturedStdout();
    }

private:
    bool capturing_ = true;
};

// executablePath set to path while the object lives.
class programAt {
public:
    explicit programAt(const char* path) : saved_(executablePath) {
        executablePath = duplicateString(path);
    }
    ~programAt() {
        delete[] executablePath;
        executablePath = saved_;
    }
    programAt(const programAt&) = delete;
    programAt& operator=(const programAt&) = delete;

private:
    char* saved_;
};

// A Java string of the stand-in VM.
struct fakeString : _jstring {
    explicit fakeString(std::string text, bool unavailable = false)
        : bytes(std::move(text)), fails(unavailable) {}
    std::string bytes;
    bool fails;  // GetStringUTFChars answers null, with an error pending
};

// A JNIEnv whose string functions hand out copies of fakeString bytes and
// record what was acquired, released and cleared.
class fakeJni {
public:
    fakeJni() {
        table_.GetStringUTFChars = &getChars;
        table_.ReleaseStringUTFChars = &releaseChars;
        table_.ExceptionClear = &clearException;
        env_.functions = &table_;
        current() = this;
    }
    ~fakeJni() { current() = nullptr; }
    fakeJni(const fakeJni&) = delete;
    fakeJni& operator=(const fakeJni&) = delete;

    JNIEnv* env() { return &env_; }

    // checkAssociation0 and addAssociation0, called through the tables the
    // VM registers, with the calling convention the VM uses.
    bool check(JNINativeMethod* natives, jstring a, jstring b, jstring c, jstring d) {
        using native = jboolean(JNICALL*)(JNIEnv*, jobject, jstring, jstring, jstring, jstring);
        return reinterpret_cast<native>(natives[0].fnPtr)(env(), nullptr, a, b, c, d) == JNI_TRUE;
    }
    void add(JNINativeMethod* natives, jstring a, jstring b, jstring c, jstring d) {
        using native = void(JNICALL*)(JNIEnv*, jobject, jstring, jstring, jstring, jstring);
        reinterpret_cast<native>(natives[1].fnPtr)(env(), nullptr, a, b, c, d);
    }

    // removeAssociation0, from its own table.
    void remove(JNINativeMethod* natives, jstring a, jstring b) {
        using native = void(JNICALL*)(JNIEnv*, jobject, jstring, jstring);
        reinterpret_cast<native>(natives[0].fnPtr)(env(), nullptr, a, b);
    }

    // Pointers handed out and not yet released, by string.
    std::map<jstring, const char*> held;
    std::vector<std::string> mistakes;  // releases that did not match
    bool pendingError = false;
    int acquired = 0;

private:
    static fakeJni*& current() {
        static fakeJni* instance = nullptr;
        return instance;
    }
    static const char* JNICALL getChars(JNIEnv*, jstring string, jboolean* isCopy) {
        fakeJni& self = *current();
        if (self.pendingError) self.mistakes.push_back("string fetched with an error pending");
        auto* fake = static_cast<fakeString*>(string);
        if (fake->fails) {
            self.pendingError = true;
            return nullptr;
        }
        if (isCopy != nullptr) *isCopy = JNI_TRUE;
        char* copy = duplicateString(fake->bytes.c_str());
        self.held[string] = copy;
        ++self.acquired;
        return copy;
    }
    static void JNICALL releaseChars(JNIEnv*, jstring string, const char* chars) {
        fakeJni& self = *current();
        auto found = self.held.find(string);
        if (found == self.held.end() || found->second != chars) {
            self.mistakes.push_back("release of a pointer not handed out for that string");
            return;
        }
        delete[] found->second;
        self.held.erase(found);
    }
    static void JNICALL clearException(JNIEnv*) { current()->pendingError = false; }

    JNINativeInterface_ table_{};
    JNIEnv env_{};
};
