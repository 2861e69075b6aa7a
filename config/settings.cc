// The launch settings of javaVm and the rules that keep the three path lists
// apart. Paths are the same entry when they are equal with the ASCII letters
// folded (compareNoCase); nothing else is normalised here.
#include "driver/launcher.h"

void javaVm::setJavaPath(char* path) {
    delete[] javaPath;
    javaPath = path;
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
    if (bootClassPath.find(entry.get(), compareNoCase) >= 0) return;
    if (skipPath.find(entry.get(), compareNoCase) >= 0) return;
    classPath.add(entry.release());
}

void javaVm::addBootClassPath(char* path) {
    ownedText entry(path);
    int index = classPath.find(entry.get(), compareNoCase);
    if (index >= 0) classPath.remove(index);
    if (skipPath.find(entry.get(), compareNoCase) >= 0) return;
    bootClassPath.add(entry.release());
}

void javaVm::addSkipPath(char* path) {
    ownedText entry(path);
    int index = classPath.find(entry.get(), compareNoCase);
    if (index >= 0) classPath.remove(index);
    index = bootClassPath.find(entry.get(), compareNoCase);
    if (index >= 0) bootClassPath.remove(index);
    skipPath.add(entry.release());
}

void javaVm::addVmParam(char* option) { vmParams.add(option); }

void javaVm::addAppParam(char* argument) { appParams.add(argument); }

void javaVm::clearParams() {
    while (appParams.size() > 0) appParams.remove(0);
}

void javaVm::addTempFile(const char* path) { tempFiles.add(duplicateString(path)); }
