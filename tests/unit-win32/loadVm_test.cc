#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "desktop/desktopTesting.h"
#include "driver/catalogue.h"
#include "testing.h"
#include "vmhost/jniVm.h"
#include "win32Testing.h"

namespace {

const char* const runtimes = "SOFTWARE\\JavaSoft\\Java Runtime Environment";

std::string formatted(messageId id, const char* argument) {
    char line[4096];
    std::snprintf(line, sizeof line, messageText(id), argument);
    return line;
}

// HKEY_LOCAL_MACHINE redirected to a scratch key, so that the tests write
// the runtime's registry entries without touching the machine's.
class RuntimeLookup : public testing::Test {
protected:
    scratchKey machine{HKEY_LOCAL_MACHINE};
    jniVmWin32 vm;

    std::string loadFailure(const char* javaPath) {
        return failureOf([&] { vm.loadVM(javaPath); });
    }
    void installRuntime(const char* version, const char* library) {
        machine.setText(runtimes, "CurrentVersion", version);
        machine.setText((std::string(runtimes) + "\\" + version).c_str(), "RuntimeLib", library);
    }
};

TEST_F(RuntimeLookup, JavaPathWinsAndIsNeverReplacedByTheRegistry) {
    installRuntime("1.8", "kernel32.dll");
    const char* missing = "Z:\\zembra-no-such-directory\\jvm.dll";
    capturedTrace trace;
    EXPECT_EQ(loadFailure(missing), formatted(msg::cannotLoadDll, missing));
    EXPECT_EQ(loadFailure("kernel32.dll"), formatted(msg::noJniApi, "kernel32.dll"));
    EXPECT_EQ(trace.output(), "");  // the registry was not read
}

TEST_F(RuntimeLookup, EveryRegistryGapIsTheNoRuntimeMessage) {
    const std::string noRuntime = messageText(msg::noRuntime);
    EXPECT_EQ(loadFailure(nullptr), noRuntime);  // no JavaSoft key at all
    machine.setText(runtimes, "Other", "x");
    EXPECT_EQ(loadFailure(nullptr), noRuntime);  // no CurrentVersion
    machine.setText(runtimes, "CurrentVersion", "1.8");
    EXPECT_EQ(loadFailure(nullptr), noRuntime);  // no subkey of that name
    machine.setText((std::string(runtimes) + "\\1.8").c_str(), "JavaHome", "C:\\jre");
    EXPECT_EQ(loadFailure(nullptr), noRuntime);  // no RuntimeLib
    machine.setText(runtimes, "CurrentVersion", "");
    EXPECT_EQ(loadFailure(nullptr), noRuntime);  // an empty version names the key itself
}

TEST_F(RuntimeLookup, RegistryPathIsLoadedAndTracedOnce) {
    const char* missing = "Z:\\zembra-no-such-directory\\bin\\client\\jvm.dll";
    installRuntime("1.8", missing);
    capturedTrace trace;
    EXPECT_EQ(loadFailure(nullptr), formatted(msg::cannotLoadDll, missing));
    EXPECT_EQ(trace.output(), formatted(msg::registryReportsVm, missing));

    installRuntime("17", "kernel32.dll");
    EXPECT_EQ(loadFailure(nullptr), formatted(msg::noJniApi, "kernel32.dll"));
    ownedText found(findRegistryRuntime());
    EXPECT_STREQ(found.get(), "kernel32.dll");
}

}  // namespace
