// The JNI launch classes: jniVm creates the VM and runs the main class; the
// platform class beside it finds and loads the runtime's VM library.
#pragma once

#include <jni.h>

#include "config/settings.h"
#include "vmhost/classCache.h"

using createJavaVmFunction = jint(JNICALL*)(JavaVM**, void**, void*);

class jniVm : public javaVm {
public:
    // Creates the VM with options built from the settings, has the
    // file-association natives bound (bindLauncherNatives), calls main with appParams and destroys
    // the VM when main has returned. Raises "Main class not defined.", the failures of loadVM and
    // "VM creation failed.".
    void startVM() override;
    // Loads the runtime's VM library (javaPath, or the platform's own
    // discovery when null) and returns its JNI_CreateJavaVM; never null.
    virtual createJavaVmFunction loadVM(const char* javaPathSetting) = 0;
    // Puts the class-data archive the VM wrote in place ("classcache").
    void vmEnded() override;

    JavaVM* javaVM = nullptr;
    JNIEnv* jniEnv = nullptr;

protected:
    // bindJavaVm, with the library's path kept for the class cache.
    createJavaVmFunction bindLibrary(const char* path);

private:
    ownedText vmLibrary;
    classCache cache;

    void runInVm(createJavaVmFunction create);
    static void vmThreadBody(void* self);
};

// Windows: the registry names the runtime.
class jniVmWin32 : public jniVm {
public:
    createJavaVmFunction loadVM(const char* javaPathSetting) override;
};

// Linux: JAVA_HOME, then the java program on PATH, name the runtime.
class jniVmPosix : public jniVm {
public:
    createJavaVmFunction loadVM(const char* javaPathSetting) override;
};

#if defined(_WIN32)
using launcherClass = jniVmWin32;
#else
using launcherClass = jniVmPosix;
#endif

// Loads the VM library at path (it stays loaded for the life of the process:
// the VM runs from it) and returns its JNI_CreateJavaVM. Raises "Unable to
// load the DLL '%s'" (with the bitness message on a second line for a library
// of the other bitness) and "No JNI invocation API in DLL '%s'".
createJavaVmFunction bindJavaVm(const char* path);

// Binds the launcher's natives (those of com.tarvik.glimmet.util.FileAssociation)
// to each class that declares them as the VM prepares it, before any of its
// code runs, through the VM's tool interface; an application without such a
// class pays nothing. A VM without the tool interface has the classes looked
// up at once. A class that lacks the natives has its failure described on
// standard error; the launch goes on.
void bindLauncherNatives(JavaVM* vm, JNIEnv* env);

// The registry's runtime library path (Windows only), or the no-runtime
// failure.
char* findRegistryRuntime();
