/*
 * Opens or exports packages to unnamed modules by calling the runtime's module classes through
 * JNI. applyModuleAccess splits each entry into its two names and passes them to a single
 * moduleCalls object, which looks up the boot layer, classes and method IDs once and reuses them
 * for both lists. Runtimes below version 9 leave before that object is built, because the module
 * classes do not exist there. An entry that does not fit only changes its trace line, while a
 * failed JNI call ends the whole run over the lists.
 */
#include "vmhost/moduleAccess.h"

#include <cstring>
#include <initializer_list>

#include "driver/process.h"
#include "platform/quoteArgument.h"
#include "vmhost/jniCalls.h"

namespace {

// The classes and methods the entries need, looked up once. Modules is the
// runtime's internal class that its own launcher uses; JNI calls are not
// held to module encapsulation.
class moduleCalls {
public:
    // Each lookup is checked before its result feeds the next one, since most JNI functions must
    // not be called with a null class or a pending exception.
    explicit moduleCalls(JNIEnv* env) : env_(env) {
        jclass layer = required(env, env->FindClass("java/lang/ModuleLayer"));
        jmethodID boot =
            required(env, env->GetStaticMethodID(layer, "boot", "()Ljava/lang/ModuleLayer;"));
        bootLayer_ = required(env, env->CallStaticObjectMethod(layer, boot));
        findModule_ = required(
            env, env->GetMethodID(layer, "findModule", "(Ljava/lang/String;)Ljava/util/Optional;"));
        jclass optional = required(env, env->FindClass("java/util/Optional"));
        orElse_ = required(
            env, env->GetMethodID(optional, "orElse", "(Ljava/lang/Object;)Ljava/lang/Object;"));
        jclass module = required(env, env->FindClass("java/lang/Module"));
        getPackages_ = required(env, env->GetMethodID(module, "getPackages", "()Ljava/util/Set;"));
        jclass set = required(env, env->FindClass("java/util/Set"));
        contains_ = required(env, env->GetMethodID(set, "contains", "(Ljava/lang/Object;)Z"));
        modules_ = required(env, env->FindClass("jdk/internal/module/Modules"));
        const char* signature = "(Ljava/lang/Module;Ljava/lang/String;)V";
        addOpens_ =
            required(env, env->GetStaticMethodID(modules_, "addOpensToAllUnnamed", signature));
        addExports_ =
            required(env, env->GetStaticMethodID(modules_, "addExportsToAllUnnamed", signature));
        stringClass_ = required(env, env->FindClass("java/lang/String"));
        fromBytes_ =
            required(env, env->GetMethodID(stringClass_, "<init>", "([BLjava/lang/String;)V"));
        utf8_ = required(env, env->NewStringUTF("UTF-8"));
        // These classes were needed only to find method IDs, which stay valid without the local
        // references. modules_ and stringClass_ are kept because later calls pass the classes
        // themselves.
        for (jobject unused : {static_cast<jobject>(layer), static_cast<jobject>(optional),
                               static_cast<jobject>(module), static_cast<jobject>(set)}) {
            env->DeleteLocalRef(unused);
        }
    }

    // Applies one entry; whether its module and package exist here.
    bool apply(const char* moduleName, const char* packageName, bool open) {
        jstring name = utf8String(moduleName);
        jobject found = required(env_, env_->CallObjectMethod(bootLayer_, findModule_, name));
        env_->DeleteLocalRef(name);
        // orElse(null) turns an empty Optional into a null reference. Null is thus an ordinary
        // answer meaning "no such module", so only a pending exception counts as failure here.
        jobject module = env_->CallObjectMethod(found, orElse_, nullptr);
        checkJavaException(env_);
        env_->DeleteLocalRef(found);
        if (module == nullptr) return false;
        jobject packages = required(env_, env_->CallObjectMethod(module, getPackages_));
        jstring package = utf8String(packageName);
        bool present = env_->CallBooleanMethod(packages, contains_, package) == JNI_TRUE;
        checkJavaException(env_);
        env_->DeleteLocalRef(packages);
        // The module is changed only when its own package set holds the name; otherwise it is left
        // as it was and the caller gets false.
        if (present) {
            env_->CallStaticVoidMethod(modules_, open ? addOpens_ : addExports_, module, package);
            checkJavaException(env_);
        }
        // No return to Java frees local references between entries, so each round drops its own to
        // keep a long list from piling them up.
        env_->DeleteLocalRef(package);
        env_->DeleteLocalRef(module);
        return present;
    }

private:
    // A String of UTF-8 bytes (the manifest's encoding); NewStringUTF takes
    // modified UTF-8, which differs for some characters.
    jstring utf8String(const char* text) {
        jsize length = static_cast<jsize>(std::strlen(text));
        jbyteArray bytes = required(env_, env_->NewByteArray(length));
        env_->SetByteArrayRegion(bytes, 0, length, reinterpret_cast<const jbyte*>(text));
        checkJavaException(env_);
        // DeleteLocalRef is among the few JNI functions allowed while an exception is pending, so
        // the array can be released before the new String is checked.
        jobject made = env_->NewObject(stringClass_, fromBytes_, bytes, utf8_);
        env_->DeleteLocalRef(bytes);
        return static_cast<jstring>(required(env_, made));
    }

    JNIEnv* env_;
    // This and the other object and class fields are local references: the object must be used on
    // the thread that built it, within the same native frame.
    jobject bootLayer_;
    jmethodID findModule_;
    jmethodID orElse_;
    jmethodID getPackages_;
    jmethodID contains_;
    jclass modules_;
    jmethodID addOpens_;
    jmethodID addExports_;
    jclass stringClass_;
    jmethodID fromBytes_;
    jstring utf8_;
};

// A caller-owned copy of the length bytes at start.
char* copyOf(const char* start, std::size_t length) {
    char* copy = new char[length + 1];
    std::memcpy(copy, start, length);
    copy[length] = 0;
    return copy;
}

void traceEntry(const char* directive, const char* entry, const char* verdict) {
    if (!debugFlag) return;
    ownedText quoted(platform::quoteArgument(entry));
    trace("%s %s %s\n", directive, quoted.get(), verdict);
}

}  // namespace

// For "java.base/java.lang/" the trailing slash cuts length from 20 to 19, the slash is found at
// 9, and the package takes the remaining 9 characters. "java.base/" fails because no slash is left
// after the trimming, and "a/b/c" fails on its second one.
bool splitModulePackage(const char* entry, ownedText& module, ownedText& package) {
    module.reset();
    package.reset();
    std::size_t length = std::strlen(entry);
    while (length > 0 && entry[length - 1] == '/') --length;
    const char* slash = static_cast<const char*>(std::memchr(entry, '/', length));
    if (slash == nullptr) return false;
    const char* packageStart = slash + 1;
    // Never zero: the last character within length is not a slash, so at least one character
    // follows the separator.
    std::size_t packageLength = length - static_cast<std::size_t>(packageStart - entry);
    if (std::memchr(packageStart, '/', packageLength) != nullptr) return false;
    module.reset(copyOf(entry, static_cast<std::size_t>(slash - entry)));
    package.reset(copyOf(packageStart, packageLength));
    return true;
}

void applyModuleAccess(JNIEnv* env, int featureVersion, const stringArray& opens,
                       const stringArray& exports) {
    if (opens.size() == 0 && exports.size() == 0) return;
    // The entries are references to the caller's arrays, not copies; open selects between the two
    // methods in apply.
    const struct {
        const stringArray& entries;
        const char* directive;
        bool open;
    } lists[] = {{opens, "addopens", true}, {exports, "addexports", false}};
    if (featureVersion < 9) {
        for (const auto& list : lists) {
            for (int i = 0; i < list.entries.size(); ++i)
                traceEntry(list.directive, list.entries[i], "skipped: this runtime has no modules");
        }
        return;
    }
    moduleCalls calls(env);
    for (const auto& list : lists) {
        for (int i = 0; i < list.entries.size(); ++i) {
            ownedText module, package;
            // The short circuit keeps null names away from apply, and gives a malformed entry the
            // same verdict as an absent module or package.
            bool applied = splitModulePackage(list.entries[i], module, package) &&
                           calls.apply(module.get(), package.get(), list.open);
            traceEntry(list.directive, list.entries[i],
                       applied ? "applied" : "skipped: not in this runtime");
        }
    }
}
