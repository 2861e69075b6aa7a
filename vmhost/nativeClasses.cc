// Binding the launcher's natives to the application's classes that declare
// them. The classes are named in one table; each is bound when the VM
// prepares it, so that an application without such a class costs nothing:
// looking a missing class up would make the class loader open every entry
// of the class path.
#include <jvmti.h>

#include <cstring>

#include "desktop/commandListener.h"
#include "desktop/fileAssociation.h"
#include "vmhost/jniVm.h"

namespace {

struct nativeClass {
    const char* name;       // as FindClass takes it
    const char* signature;  // as the tool interface reports it
    JNINativeMethod* methods;
    jint count;
    // A class may lack these natives without a word: they came later.
    bool optional;
};

const nativeClass nativeClasses[] = {
    {"com/tarvik/glimmet/util/FileAssociation", "Lcom/tarvik/glimmet/util/FileAssociation;",
     associationNatives, 2, false},
    {"com/tarvik/glimmet/util/FileAssociation", "Lcom/tarvik/glimmet/util/FileAssociation;",
     associationRemoveNatives, 1, true},
#if defined(_WIN32)
    // Linux tells a connection's owner from Java; Windows needs the system's
    // process tokens.
    {"com/tarvik/glimmet/util/CommandListener", "Lcom/tarvik/glimmet/util/CommandListener;",
     commandListenerNatives, 1, false},
#endif
};

// A class of that name that does not declare the natives gets them not;
// the VM's description of the failure goes to standard error (unless the
// natives are optional), and the application goes on (calling such a
// native then fails in Java).
void bind(JNIEnv* env, jclass type, const nativeClass& natives) {
    if (env->RegisterNatives(type, natives.methods, natives.count) != JNI_OK ||
        env->ExceptionCheck()) {
        if (!natives.optional) env->ExceptionDescribe();
        env->ExceptionClear();
    }
}

// Runs once for every class the VM prepares, before any of its code runs.
void JNICALL classPrepared(jvmtiEnv* tools, JNIEnv* env, jthread, jclass type) {
    char* signature = nullptr;
    if (tools->GetClassSignature(type, &signature, nullptr) != JVMTI_ERROR_NONE ||
        signature == nullptr)
        return;
    for (const nativeClass& natives : nativeClasses) {
        if (std::strcmp(signature, natives.signature) == 0) bind(env, type, natives);
    }
    tools->Deallocate(reinterpret_cast<unsigned char*>(signature));
}

bool bindOnPrepare(JavaVM* vm) {
    jvmtiEnv* tools = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&tools), JVMTI_VERSION_1_0) != JNI_OK ||
        tools == nullptr)
        return false;
    jvmtiEventCallbacks callbacks;
    std::memset(&callbacks, 0, sizeof callbacks);
    callbacks.ClassPrepare = classPrepared;
    return tools->SetEventCallbacks(&callbacks, static_cast<jint>(sizeof callbacks)) ==
               JVMTI_ERROR_NONE &&
           tools->SetEventNotificationMode(JVMTI_ENABLE, JVMTI_EVENT_CLASS_PREPARE, nullptr) ==
               JVMTI_ERROR_NONE;
}

}  // namespace

void bindLauncherNatives(JavaVM* vm, JNIEnv* env) {
    if (bindOnPrepare(vm)) return;
    // A VM without the tool interface: each class is looked up at once.
    for (const nativeClass& natives : nativeClasses) {
        jclass type = env->FindClass(natives.name);
        if (type == nullptr) {
            env->ExceptionClear();  // an application without the class
            continue;
        }
        bind(env, type, natives);
        env->DeleteLocalRef(type);
    }
}
