// Finding and loading the Java runtime's VM library on Windows: the
// javapath directive names it, or the registry entries that the Java
// runtime's installer writes do. With searchjava, minjava or maxjava the
// registry is one of the places the search gathers candidates from.
#include <windows.h>

#include <vector>

#include "config/javaVersion.h"
#include "config/strings.h"
#include "desktop/registry.h"
#include "driver/catalogue.h"
#include "driver/process.h"
#include "platform/platform.h"
#include "vmhost/javaSearch.h"
#include "vmhost/jniVm.h"

char* findRegistryRuntime() {
    try {
        registryKey software = openRegistryKey(HKEY_LOCAL_MACHINE, "SOFTWARE");
        registryKey javaSoft = openRegistryKey(software.get(), "JavaSoft");
        registryKey runtimes = openRegistryKey(javaSoft.get(), "Java Runtime Environment");
        ownedText version(queryRegistryString(runtimes.get(), "CurrentVersion"));
        registryKey current = openRegistryKey(runtimes.get(), version.get());
        version.reset();
        ownedText library(queryRegistryString(current.get(), "RuntimeLib"));
        trace(messageText(msg::registryReportsVm), library.get());
        return library.release();
    } catch (const launchException&) {
        // Whichever key or value is missing, the user learns only that no
        // runtime was found.
    }
    throw noRuntimeFailure({}, nullptr);
}

namespace {

// Everything is read in the program's own registry view: a 32-bit program
// sees the 32-bit view, where the runtimes it can load register.
const char* const softwareRoot = "HKLM\\SOFTWARE\\";

// The version a key's name tells: "17.0.9", "1.8" or "zulu-17".
int versionOfKeyName(const char* name) {
    while (*name != 0 && (*name < '0' || *name > '9')) ++name;
    return featureVersionOf(name);
}

std::string textOr(char* owned) {
    ownedText text(owned);
    return text ? std::string(text.get()) : std::string();
}

// JavaSoft\Java Runtime Environment's CurrentVersion, as without the search.
void addOldKey(std::vector<runtimeCandidate>& list, HKEY software) {
    const char* path = "JavaSoft\\Java Runtime Environment";
    registryKey runtimes = findRegistryKey(software, path);
    ownedText version(findRegistryString(runtimes.get(), "CurrentVersion"));
    if (!version) return;
    registryKey current = findRegistryKey(runtimes.get(), version.get());
    std::string where = std::string(softwareRoot) + path + "\\" + version.get();
    list.push_back(
        {runtimePlace::oldKey, where, textOr(findRegistryString(current.get(), "JavaHome")),
         textOr(findRegistryString(current.get(), "RuntimeLib")), versionOfKeyName(version.get())});
}

// Every version under the JavaSoft keys of Java 9 and later, and of the
// Java 8 JDK.
void addJavaSoftKeys(std::vector<runtimeCandidate>& list, HKEY software) {
    for (const char* path : {"JavaSoft\\JDK", "JavaSoft\\JRE", "JavaSoft\\Java Development Kit"}) {
        registryKey kind = findRegistryKey(software, path);
        stringArray versions;
        registrySubkeyNames(kind.get(), versions);
        for (int i = 0; i < versions.size(); ++i) {
            registryKey version = findRegistryKey(kind.get(), versions[i]);
            std::string where = std::string(softwareRoot) + path + "\\" + versions[i];
            list.push_back({runtimePlace::javaSoftKey, where,
                            textOr(findRegistryString(version.get(), "JavaHome")),
                            textOr(findRegistryString(version.get(), "RuntimeLib")),
                            versionOfKeyName(versions[i])});
        }
    }
}

// How a vendor's installer records its homes: under root, optionally a level
// of kinds (JDK, JRE), then one subkey per version, then below, whose value
// names the home.
struct vendorLayout {
    const char* root;
    bool kindLevel;
    const char* below;
    const char* value;
};

const vendorLayout vendorLayouts[] = {
    {"Eclipse Adoptium", true, "hotspot\\MSI", "Path"},
    {"AdoptOpenJDK", true, "hotspot\\MSI", "Path"},
    {"Eclipse Foundation", true, "hotspot\\MSI", "Path"},
    {"Microsoft\\JDK", false, "hotspot\\MSI", "Path"},
    {"Azul Systems\\Zulu", false, "", "InstallationPath"},
    {"BellSoft\\Liberica", false, "", "InstallationPath"},
};

void addVersions(std::vector<runtimeCandidate>& list, HKEY parent, const std::string& parentPath,
                 const vendorLayout& layout) {
    stringArray versions;
    registrySubkeyNames(parent, versions);
    for (int i = 0; i < versions.size(); ++i) {
        std::string path = versions[i];
        if (layout.below[0] != 0) path = path + "\\" + layout.below;
        registryKey key = findRegistryKey(parent, path.c_str());
        if (key.get() == nullptr) continue;
        std::string where = parentPath + "\\" + path;
        list.push_back({runtimePlace::vendorKey, where,
                        textOr(findRegistryString(key.get(), layout.value)), "",
                        versionOfKeyName(versions[i])});
    }
}

void addVendorKeys(std::vector<runtimeCandidate>& list, HKEY software) {
    for (const vendorLayout& layout : vendorLayouts) {
        registryKey root = findRegistryKey(software, layout.root);
        if (root.get() == nullptr) continue;
        std::string rootPath = std::string(softwareRoot) + layout.root;
        if (!layout.kindLevel) {
            addVersions(list, root.get(), rootPath, layout);
            continue;
        }
        stringArray kinds;
        registrySubkeyNames(root.get(), kinds);
        for (int i = 0; i < kinds.size(); ++i) {
            registryKey kind = findRegistryKey(root.get(), kinds[i]);
            addVersions(list, kind.get(), rootPath + "\\" + kinds[i], layout);
        }
    }
}

// The candidates in the order of the places.
std::vector<runtimeCandidate> gatherRuntimes(const char* programPath) {
    std::vector<runtimeCandidate> candidates;
    addProgramRuntimes(candidates, programPath, pathStyle::windows);
    registryKey software = findRegistryKey(HKEY_LOCAL_MACHINE, "SOFTWARE");
    addOldKey(candidates, software.get());
    addJavaSoftKeys(candidates, software.get());
    addVendorKeys(candidates, software.get());
    addEnvironmentRuntimes(candidates);
    return candidates;
}

}  // namespace

createJavaVmFunction jniVmWin32::loadVM(const char* javaPathSetting) {
    ownedText library(runtimeToLoad(*this, javaPathSetting, gatherRuntimes, findRegistryRuntime));
    return bindLibrary(library.get());
}
