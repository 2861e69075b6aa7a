// The launch settings of javaVm and the rules that keep the three path lists
// apart. Paths are the same entry when they are equal with the ASCII letters
// folded (compareNoCase); nothing else is normalised here. Each path is
// hashed once (pathKey) for the three lists it is looked up in.
#include "config/settings.h"

#include <cstring>

#include "platform/platform.h"

javaVm::~javaVm() {
    for (int i = 0; i < tempFiles.size(); ++i) platform::deleteFile(tempFiles[i]);
    delete[] javaPath;
    delete[] mainClass;
    delete[] classCacheFolder;
    delete[] javaDownload;
    delete[] appUserModelId;
    delete[] splashImage;
    delete[] splashFile;
    delete[] programFile;
    delete[] programPath;
    // The lists go in reverse order of declaration, exports first.
}

bool javaVm::shouldRestart() const {
    return !mainFailed && exitCode == restartCode && exitCode != 0;
}

stringArray javaVm::copyAppParams() const {
    stringArray copy;
    for (int i = 0; i < appParams.size(); ++i) copy.add(duplicateString(appParams[i]));
    return copy;
}

void javaVm::placeLeadParams() {
    if (leadParams.size() == 0) return;
    stringArray all = std::move(leadParams);
    for (int i = 0; i < appParams.size(); ++i) all.add(appParams.take(i));
    appParams = std::move(all);
}

void javaVm::moveVmArgs() {
    // One pass that keeps the other arguments in a new list: removing each
    // "-J-" argument where it stands would move the rest of the list every
    // time.
    stringArray kept;
    for (int i = 0; i < appParams.size(); ++i) {
        const char* argument = appParams[i];
        if (std::strncmp(argument, "-J-", 3) == 0) {
            addVmParam(duplicateString(argument + 2));
        } else {
            kept.add(duplicateString(argument));
        }
    }
    appParams = std::move(kept);
}

void javaVm::setJavaPath(char* path) {
    delete[] javaPath;
    javaPath = path;
}

void javaVm::setJavaDownload(char* address) {
    delete[] javaDownload;
    javaDownload = address;
}

void javaVm::setProgram(char* file, char* path) {
    delete[] programFile;
    delete[] programPath;
    programFile = file;
    programPath = path;
}

void javaVm::setAppUserModelId(char* id) {
    delete[] appUserModelId;
    appUserModelId = id;
}

void javaVm::setMainClass(char* name) {
    for (char* p = name; *p != 0; ++p) {
        if (*p == '.') *p = '/';
    }
    delete[] mainClass;
    mainClass = name;
}

void javaVm::addClassPath(char* path) {
    ownedText entry(path);
    const pathKey key(path);
    if (bootClassPath.holds(key) || skipPath.holds(key)) return;
    classPath.add(entry.release(), key);
}

void javaVm::addBootClassPath(char* path) {
    ownedText entry(path);
    const pathKey key(path);
    classPath.removeFirst(key);
    if (skipPath.holds(key)) return;
    bootClassPath.add(entry.release(), key);
}

void javaVm::addSkipPath(char* path) {
    ownedText entry(path);
    const pathKey key(path);
    classPath.removeFirst(key);
    bootClassPath.removeFirst(key);
    skipPath.add(entry.release(), key);
}

void javaVm::addVmParam(char* option) { vmParams.add(option); }

void javaVm::addAppParam(char* argument) { appParams.add(argument); }

void javaVm::addLeadParam(char* argument) { leadParams.add(argument); }

void javaVm::clearParams() {
    // The same as removing the first entry until none is left, without
    // moving the rest of the list once per entry.
    appParams = stringArray();
    leadParams = stringArray();
}

void javaVm::setClassCache(char* folder) {
    delete[] classCacheFolder;
    classCacheFolder = folder;
    useClassCache = true;
}

void javaVm::setSplash(char* image, char* file) {
    delete[] splashImage;
    delete[] splashFile;
    splashImage = image;
    splashFile = file;
}

void javaVm::addTempFile(const char* path) { tempFiles.add(duplicateString(path)); }
