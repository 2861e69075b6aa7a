// Creating the Java VM, registering the natives and running main.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "config/strings.h"
#include "desktop/fileAssociation.h"
#include "driver/catalogue.h"
#include "driver/exitHook.h"
#include "driver/process.h"
#include "platform/platform.h"
#include "platform/quoteArgument.h"
#include "vmhost/javaMain.h"
#include "vmhost/javaRelease.h"
#include "vmhost/javaSearch.h"
#include "vmhost/jniCalls.h"
#include "vmhost/jniVm.h"
#include "vmhost/moduleAccess.h"
#include "vmhost/splashScreen.h"
#include "vmhost/vmOptions.h"

namespace {

// Turns the launcher's byte strings into Java strings. The bytes are in the
// platform's code page, which the runtime names in "sun.jnu.encoding" (the
// property its own launcher decodes arguments with); String(byte[]) alone
// would use file.encoding, which is UTF-8 on JDK 18 and later.
class javaStrings {
public:
    explicit javaStrings(JNIEnv* env) : env_(env) {
        stringClass_ = required(env, env->FindClass("java/lang/String"));
        encoding_ = systemProperty(env, "sun.jnu.encoding");
        if (encoding_ != nullptr) {
            constructor_ =
                required(env, env->GetMethodID(stringClass_, "<init>", "([BLjava/lang/String;)V"));
        } else {
            constructor_ = required(env, env->GetMethodID(stringClass_, "<init>", "([B)V"));
        }
    }

    jclass stringClass() const { return stringClass_; }

    // newJavaString: a new local reference to a String of text's bytes.
    jstring make(const char* text) const {
        jsize length = static_cast<jsize>(std::strlen(text));
        jbyteArray bytes = required(env_, env_->NewByteArray(length));
        env_->SetByteArrayRegion(bytes, 0, length, reinterpret_cast<const jbyte*>(text));
        checkJavaException(env_);
        jobject made = encoding_ != nullptr
                           ? env_->NewObject(stringClass_, constructor_, bytes, encoding_)
                           : env_->NewObject(stringClass_, constructor_, bytes);
        env_->DeleteLocalRef(bytes);
        return static_cast<jstring>(required(env_, made));
    }

private:
    JNIEnv* env_;
    jclass stringClass_ = nullptr;
    jstring encoding_ = nullptr;
    jmethodID constructor_ = nullptr;
};

// While tracing: label, a blank and text in double quotes, quoted as on a
// Windows command line, so that an empty text and one with blanks show as
// such.
void traceQuoted(const char* label, const char* text) {
    if (!debugFlag) return;
    ownedText quoted(platform::quoteArgument(text));
    trace("%s %s", label, quoted.get());
}

// The VM's initialisation arguments of JNI 1.1, which jni.h no longer
// declares: JNI_GetDefaultJavaVMInitArgs still fills in javaStackSize for
// them, the VM's default stack for a thread, and the JDK's launcher sizes
// the VM's main thread with it.
struct jdk11InitArgs {
    jint version;
    char** properties;
    jint checkSource;
    jint nativeStackSize;
    jint javaStackSize;
    jint minHeapSize;
    jint maxHeapSize;
    jint verifyMode;
    char* classpath;
    jint(JNICALL* vfprintf)(std::FILE* stream, const char* format, va_list arguments);
    void(JNICALL* exit)(jint code);
    void(JNICALL* abort)();
    jint enableClassGC;
    jint enableVerboseGC;
    jint disableAsyncGC;
    jint verbose;
    jboolean debugging;
    jint debugPort;
};

// The default stack size of the VM library at path (loaded already), 0
// when it names none or has no JNI_GetDefaultJavaVMInitArgs.
std::size_t vmDefaultStackSize(const char* path) {
    ownedText home(javaHomeOfLibrary(path));
    void* library = platform::loadLibrary(path, home.get());
    void* entry = library != nullptr ? platform::findSymbol(library, "JNI_GetDefaultJavaVMInitArgs")
                                     : nullptr;
    if (entry == nullptr) return 0;
    jdk11InitArgs arguments{};
    arguments.version = JNI_VERSION_1_1;
    reinterpret_cast<jint(JNICALL*)(void*)>(entry)(&arguments);  // the answer is in the fields
    return arguments.javaStackSize > 0 ? static_cast<std::size_t>(arguments.javaStackSize) : 0;
}

// The cache whose recording options the VM being created was given.
classCache* recordingCache = nullptr;

// The VM refused the recording options: the launch runs again, in place of
// this process, without them, once that is noted in the cache folder.
void recordingRefused() {
    if (recordingCache->noteRefusal()) platform::replaceProcess(savedArgv[0], savedArgv);
}

// As the JDK's launcher does from Java 9: the options in JDK_JAVA_OPTIONS
// come before all others, announced on standard error when announce.
void addJdkJavaOptions(const char* library, stringArray& vmParams, bool announce) {
    ownedText text(platform::environmentValue("JDK_JAVA_OPTIONS"));
    if (!text) return;
    ownedText home(javaHomeOfLibrary(library));
    if (home && readJavaFeatureVersion(home.get()) < 9) return;
    ownedText note(concatStrings("NOTE: Picked up JDK_JAVA_OPTIONS: ", text.get()));
    ownedText line(concatStrings(note.get(), "\n"));
    if (announce) platform::writeOutput(true, line.get());
    stringArray options;
    splitOptionText(text.get(), options);
    for (int i = 0; i < vmParams.size(); ++i) options.add(vmParams.take(i));
    vmParams = std::move(options);
}

// The making mode of the class cache, for a dynamic archive: the VM loads
// each class the application's run recorded, from the loader that loaded
// it there, without initialising it; the VM writes them at its end.
void loadRecordedClasses(JNIEnv* env, const std::string& record) {
    jclass classType = env->FindClass("java/lang/Class");
    jclass loaderType = env->FindClass("java/lang/ClassLoader");
    if (classType == nullptr || loaderType == nullptr) return env->ExceptionClear();
    jmethodID forName = env->GetStaticMethodID(
        classType, "forName", "(Ljava/lang/String;ZLjava/lang/ClassLoader;)Ljava/lang/Class;");
    jmethodID systemLoader =
        env->GetStaticMethodID(loaderType, "getSystemClassLoader", "()Ljava/lang/ClassLoader;");
    if (forName == nullptr || systemLoader == nullptr) return env->ExceptionClear();
    jobject loader = env->CallStaticObjectMethod(loaderType, systemLoader);
    if (env->ExceptionCheck()) return env->ExceptionClear();
    std::size_t start = 0;
    while (start < record.size()) {
        std::size_t end = record.find('\n', start);
        if (end == std::string::npos) end = record.size();
        // "name id: ..." names a class of a built-in loader; comments,
        // "@" lines and classes of other loaders ("source:") are left.
        std::string line = record.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line[0] == '#' || line[0] == '@' ||
            line.find(" source:") != std::string::npos)
            continue;
        std::string name = line.substr(0, line.find(' '));
        std::replace(name.begin(), name.end(), '/', '.');
        jstring javaName = env->NewStringUTF(name.c_str());
        if (javaName == nullptr) {
            env->ExceptionClear();
            continue;
        }
        jobject found =
            env->CallStaticObjectMethod(classType, forName, javaName, JNI_FALSE, loader);
        env->ExceptionClear();
        env->DeleteLocalRef(javaName);
        if (found != nullptr) env->DeleteLocalRef(found);
    }
}

struct vmThreadContext {
    jniVm* launcher;
    createJavaVmFunction create;
    std::exception_ptr failure;
};

}  // namespace

createJavaVmFunction bindJavaVm(const char* path) {
    ownedText home(javaHomeOfLibrary(path));
    void* library = platform::loadLibrary(path, home.get());
    if (library == nullptr) raiseLoadFailure(path);
    void* entry = platform::findSymbol(library, "JNI_CreateJavaVM");
    if (entry == nullptr) raiseFailure(msg::noJniApi, path);
    return reinterpret_cast<createJavaVmFunction>(entry);
}

createJavaVmFunction jniVm::bindLibrary(const char* path) {
    vmLibrary.reset(duplicateString(path));
    return bindJavaVm(path);
}

void jniVm::vmEnded() { cache.finish(exitCode); }

void jniVm::startVM() {
    if (mainClass == nullptr) raiseFailure(msg::noMainClass);
    createJavaVmFunction create = nullptr;
    try {
        create = loadVM(javaPath);
    } catch (const noRuntimeFailure& failure) {
        // Only the settings know which page the application names.
        throw noRuntimeFailure(failure.bounds, javaDownload);
    }
    const bool makingMode = recordToMake != nullptr;
    // Before the thread's stack is sized: an -Xss there counts, as for java.
    addJdkJavaOptions(vmLibrary.get(), vmParams, !makingMode);
    // The making mode of the class cache runs unseen.
    if (!makingMode) showSplashScreen(*this, vmLibrary.get());
    vmThreadContext context{this, create, nullptr};
    // As the JDK's launcher does, the VM is asked for its default only
    // without -Xss.
    std::size_t stackSize = vmThreadStackSize(vmParams);
    if (stackSize == 0) stackSize = vmDefaultStackSize(vmLibrary.get());
    platform::runOnVmThread(vmThreadBody, &context, stackSize);
    if (context.failure) std::rethrow_exception(context.failure);
}

void jniVm::vmThreadBody(void* argument) {
    auto* context = static_cast<vmThreadContext*>(argument);
    try {
        context->launcher->runInVm(context->create);
    } catch (...) {
        context->failure = std::current_exception();
    }
}

void jniVm::runInVm(createJavaVmFunction create) {
    // The composed options belong to this list and go with it on every path.
    stringArray composed;
    std::vector<JavaVMOption> options;
    options.push_back({const_cast<char*>("exit"), reinterpret_cast<void*>(&exitHook)});
    options.push_back({const_cast<char*>("abort"), reinterpret_cast<void*>(&abortHook)});
    options.push_back({const_cast<char*>("vfprintf"), reinterpret_cast<void*>(&vmOutputHook)});
    const bool makingMode = recordToMake != nullptr;
    stringArray cacheOptions;
    if (useClassCache) cache.prepare(*this, vmLibrary.get(), cacheOptions);
    // The making mode has nothing to do but make the archive; it never
    // restarts the application.
    if (makingMode && !cache.making()) return;
    if (makingMode) restartCode = 0;
    if (javaPath != nullptr) {
        traceQuoted("javapath", javaPath);
        trace(" ");
    }
    trace("options");
    auto addOption = [&](char* option) {
        options.push_back({option, nullptr});
        traceQuoted("", option);
    };
    auto addComposed = [&](const char* prefix, const stringArray& list) {
        if (list.size() == 0) return;
        addOption(composed[composed.add(joinPath(prefix, list))]);
    };
    addComposed("-Djava.class.path=", classPath.entries());
    addComposed("-Xbootclasspath/p:", bootClassPath.entries());
    for (int i = 0; i < cacheOptions.size(); ++i) addOption(cacheOptions[i]);
    addOption(composed[composed.add(javaCommandOption(mainClass, appParams))]);
    addOption(const_cast<char*>(javaLauncherOption));
    for (int i = 0; i < vmParams.size(); ++i) addOption(vmParams[i]);
    traceQuoted(" mainclass", mainClass);
    currentLauncher = this;
#if !defined(_WIN32)
    setDesktopApplication(mainClass, socketPort != 0);
#endif

    JavaVMInitArgs initArguments;
    initArguments.version = JNI_VERSION_1_2;
    initArguments.nOptions = static_cast<jint>(options.size());
    initArguments.options = options.data();
    initArguments.ignoreUnrecognized = JNI_FALSE;
    if (cache.recording()) {
        recordingCache = &cache;
        holdVmCreationOutput(&recordingRefused);
    }
    beginVmCreation();
    if (create(&javaVM, reinterpret_cast<void**>(&jniEnv), &initArguments) != JNI_OK) {
        if (makingMode) return cache.finish(mainFailureExitCode);
        raiseVmCreationFailure();
    }
    endVmCreation();
    std::vector<JavaVMOption>().swap(options);
    if (makingMode) {
        loadRecordedClasses(jniEnv, cache.recordedClasses());
        javaVM->DestroyJavaVM();
        return vmEnded();
    }

    JNIEnv* env = jniEnv;
    bool failed = false;
    try {
        bindLauncherNatives(javaVM, env);

        javaStrings strings(env);
        jobjectArray arguments =
            required(env, env->NewObjectArray(appParams.size(), strings.stringClass(), nullptr));
        trace(" arguments");
        for (int i = 0; i < appParams.size(); ++i) {
            traceQuoted("", appParams[i]);
            jstring argument = strings.make(appParams[i]);
            env->SetObjectArrayElement(arguments, i, argument);
            checkJavaException(env);
            env->DeleteLocalRef(argument);
        }
        trace("\n");

        int featureVersion = javaFeatureVersion(env);
        applyModuleAccess(env, featureVersion, opens, exports);
        jclass mainType = required(env, env->FindClass(mainClass));
        callMain(env, mainType, arguments, featureVersion);
        exitCode = hookExitCode;
    } catch (const jniException& failure) {
        // As the JDK's launcher does: the exception goes to the thread's
        // uncaught-exception handler, and the launch ends with 1 once the
        // application's other threads have ended.
        failed = true;
        jthrowable throwable =
            failure.throwable != nullptr ? failure.throwable : env->ExceptionOccurred();
        env->ExceptionClear();
        if (throwable != nullptr) {
            ownedText description(failuresInBox() ? describeThrowable(env, throwable) : nullptr);
            dispatchUncaught(env, throwable);
            if (description) showExceptionBox(description.get());
        }
    }
    javaVM->DestroyJavaVM();
    vmEnded();
    if (failed) {
        exitCode = mainFailureExitCode;
        mainFailed = true;
    }
}
