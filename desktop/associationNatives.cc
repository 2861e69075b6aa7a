// The natives of com.tarvik.glimmet.util.FileAssociation. They run on the
// application's threads; nothing they meet may reach the VM as a native
// failure, and they throw no Java exception. Called by the VM, they have no
// caller to hand them the launcher's own path: they read executablePath,
// fixed before the VM was created, and pass it on.
#include "desktop/fileAssociation.h"
#include "driver/catalogue.h"
#include "driver/process.h"

namespace {

// The modified UTF-8 bytes of a Java string, released when the object goes.
class utfChars {
public:
    utfChars(JNIEnv* env, jstring string)
        : env_(env),
          string_(string),
          chars_(string != nullptr ? env->GetStringUTFChars(string, nullptr) : nullptr) {
        // The VM could not supply the bytes and left an OutOfMemoryError
        // pending; the native answers for itself instead.
        if (string != nullptr && chars_ == nullptr) env->ExceptionClear();
    }
    ~utfChars() {
        if (chars_ != nullptr) env_->ReleaseStringUTFChars(string_, chars_);
    }
    utfChars(const utfChars&) = delete;
    utfChars& operator=(const utfChars&) = delete;

    // The bytes, or null for a null string or one the VM could not supply.
    const char* get() const { return chars_; }
    // A non-null string whose bytes the VM could not supply.
    bool failed() const { return string_ != nullptr && chars_ == nullptr; }

private:
    JNIEnv* env_;
    jstring string_;
    const char* chars_;
};

// The four arguments of both natives. Only the content type may be null.
struct associationArguments {
    associationArguments(JNIEnv* env, jstring javaContentType, jstring javaExtension,
                         jstring javaIcon, jstring javaProgramPath)
        : contentType(env, javaContentType),
          extension(env, javaExtension),
          icon(env, javaIcon),
          programPath(env, javaProgramPath) {}

    bool usable() const {
        return !contentType.failed() && extension.get() != nullptr && icon.get() != nullptr &&
               programPath.get() != nullptr;
    }

    utfChars contentType;
    utfChars extension;
    utfChars icon;
    utfChars programPath;
};

jboolean JNICALL checkAssociation0(JNIEnv* env, jobject, jstring contentType, jstring extension,
                                   jstring icon, jstring programPath) {
    try {
        associationArguments arguments(env, contentType, extension, icon, programPath);
        if (!arguments.usable()) return JNI_FALSE;
        return isAssociationRegistered(arguments.contentType.get(), arguments.extension.get(),
                                       arguments.icon.get(), arguments.programPath.get(),
                                       executablePath)
                   ? JNI_TRUE
                   : JNI_FALSE;
    } catch (const launchException& failure) {
        trace(messageText(msg::exceptionTrace), failure.text());
    } catch (...) {
    }
    return JNI_FALSE;
}

void JNICALL addAssociation0(JNIEnv* env, jobject, jstring contentType, jstring extension,
                             jstring icon, jstring programPath) {
    try {
        associationArguments arguments(env, contentType, extension, icon, programPath);
        if (!arguments.usable()) return;
        registerAssociation(arguments.contentType.get(), arguments.extension.get(),
                            arguments.icon.get(), arguments.programPath.get(), executablePath);
    } catch (const launchException& failure) {
        trace(messageText(msg::exceptionTrace), failure.text());
    } catch (...) {
    }
}

void JNICALL removeAssociation0(JNIEnv* env, jobject, jstring javaContentType,
                                jstring javaExtension) {
    try {
        utfChars contentType(env, javaContentType);
        utfChars extension(env, javaExtension);
        if (contentType.failed() || extension.get() == nullptr) return;
        removeAssociation(contentType.get(), extension.get(), executablePath);
    } catch (const launchException& failure) {
        trace(messageText(msg::exceptionTrace), failure.text());
    } catch (...) {
    }
}

char checkName[] = "checkAssociation0";
char checkSignature[] =
    "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Z";
char addName[] = "addAssociation0";
char addSignature[] = "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V";
char removeName[] = "removeAssociation0";
char removeSignature[] = "(Ljava/lang/String;Ljava/lang/String;)V";

}  // namespace

JNINativeMethod associationNatives[2] = {
    {checkName, checkSignature, reinterpret_cast<void*>(&checkAssociation0)},
    {addName, addSignature, reinterpret_cast<void*>(&addAssociation0)},
};

JNINativeMethod associationRemoveNatives[1] = {
    {removeName, removeSignature, reinterpret_cast<void*>(&removeAssociation0)},
};
