// A stand-in for a Java runtime's VM library, for the Windows end-to-end
// tests under Wine (no Windows Java runtime can be installed there).
//
// It exports JNI_CreateJavaVM and fills the JNI function table with just the
// functions a launcher needs to start an application; every other slot prints
// "testvm: unexpected JNI call <name>" and ends the process with exit code
// 134, so a wrong call shows at once. It is compiled against the same jni.h
// as the launcher, so a wrong calling convention shows up as well (on 32-bit
// Windows the natives' stack use is checked after each call).
//
// Every event goes, one line each, to the file named by ZEMBRA_TESTVM_LOG:
//   create, version 0x10002, ignoreUnrecognized 0, nOptions N,
//   option <text>, exithook first | exithook missing, extrainfo <index>,
//   reject <text>, file <path>, content <bytes> | content-missing,
//   findclass <name> found | missing, clear, describe <class>,
//   registerNatives <name> <sig>, getProperty <key>, jvmti, classprepare
//   <name> (the callback runs), main <class>,
//   arg <bytes>, native <name> <args>, check true | check false, added,
//   exit <code>, linger-done, destroy, violation <what>,
//   thread first | thread new <reserved stack bytes> (the creating thread,
//   sized by -Xss or by JNI_GetDefaultJavaVMInitArgs, see below),
//   uncaught <class> (the uncaught-exception handler ran),
//   dependency bin (testvmdep.dll: the DLL it imports was found)
// Texts are written raw except the bytes '%', below 0x20 and 0x7f, which are
// written as %HH, so that every line reads back to the exact bytes.
//
// The application's behaviour ("scenario") comes from the VM option
// -Dtestvm.scenario=<name> or else the environment variable
// ZEMBRA_TESTVM_SCENARIO (default print):
//   print            print the main class and the arguments to stdout
//   exit:N           main calls the exit hook with N
//   thread-exit:N    another thread calls the exit hook with N; main waits
//   linger           main returns; a non-daemon thread ends a little later
//   linger-exit:N    main returns; a non-daemon thread calls the exit hook
//   throw            main leaves an exception pending
//   nomain           the main class cannot be found
//   nomethod         the main class has no main method
//   check-assoc      calls checkAssociation0, prints check=true|false
//   add-assoc        calls addAssociation0
//   remove-assoc     calls removeAssociation0 with the first two arguments
//   peer-check       calls CommandListener's peerIsSameUser0 for a
//                    connection that the test VM makes to itself and for
//                    ports of no connection; prints peer-check same=..
//                    none=.. (true or false)
//   create-abort     dies while being created, as a VM without the heap it
//                    was asked for does: prints its reason through the
//                    vfprintf hook, calls the abort hook and ends the
//                    process with ExitProcess(1)
// Further options (each also as an environment variable ZEMBRA_TESTVM_<NAME>):
//   -Dtestvm.fileassociation=1   com/tarvik/glimmet/util/FileAssociation
//                                exists (implied by the assoc scenarios);
//                                =empty: it exists without the natives,
//                                so RegisterNatives fails
//   -Dtestvm.commandlistener=1   com/tarvik/glimmet/util/CommandListener
//                                exists (implied by peer-check)
//   -Dtestvm.assoc.type=, .ext=, .icon=, .path=
//                                the natives' four arguments; an absent one
//                                is passed as null
//   -Dtestvm.once=<file>         play the scenario only when <file> does not
//                                exist yet (and create it); else print
//   -Dtestvm.handler=exit:N      the uncaught-exception handler calls the
//                                exit hook with N
//   -Dtestvm.readfile=<property> log "file <path>" and "content <bytes>" (or
//                                content-missing) for each -D<property>=<path>
//   -Dtestvm.refuserecord=1      refuse creation (a report through the
//                                vfprintf hook, then JNI_ERR) when an
//                                option records for an archive
//                                (-XX:DumpLoadedClassList=, -XX:AOTMode=record)
//   -Dtestvm.jvmti=0             GetEnv offers no tool interface (JVMTI);
//                                with it, a class-prepare callback that the
//                                launcher enables runs for the association
//                                class (when it exists) just before main
//   -Dtestvm.holdfile=<property> open each -D<property>=<path> the way
//                                Java's FileInputStream does (read access,
//                                read and write sharing, no delete sharing)
//                                and keep it open; log "hold <path>" or
//                                "hold-failed <path>"
// Options that start with -Xnosuch are refused (JNI_ERR), as a VM does with
// ignoreUnrecognized false. As HotSpot does, -XX:ArchiveClassesAtExit=<path>,
// and -XX:+AutoCreateSharedArchive with -XX:SharedArchiveFile=<path> of a
// file that does not exist, write a (read-only) archive file at the VM's
// exit, when it is destroyed or before the exit hook; logged "archive <path>".
// As Java 25 does, -XX:AOTMode=record with -XX:AOTConfiguration=<path>
// writes the configuration file then, and reports it on standard output
// through the vfprintf hook (" AOTConfiguration recorded: <path>", then the
// line's end); logged "aotconfiguration <path>". -XX:DumpLoadedClassList=<path>
// writes a class list while the VM is created; logged "classlist <path>".
// -XX:AOTMode=create with -XX:AOTConfiguration=<path> of a file and
// -XX:AOTCache=<path> writes the cache while the VM is created, reports it
// (" AOTCache creation is complete: <path>") and ends the process with 0
// past the exit hook, as Java 25 does; logged "aotcache <path>".

#define _JNI_IMPLEMENTATION_
// GetCurrentThreadStackLimits
#define _WIN32_WINNT 0x0602
// winsock2.h must come before windows.h.
#include <winsock2.h>

#include <jni.h>
#include <jvmti.h>
#include <windows.h>

#include <shobjidl.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "logText.h"

namespace {

// ---------------------------------------------------------------- the log

CRITICAL_SECTION logLock;

std::string environment(const char* name) {
    char buffer[4096];
    DWORD length = GetEnvironmentVariableA(name, buffer, sizeof buffer);
    if (length == 0 || length >= sizeof buffer) return std::string();
    return std::string(buffer, length);
}

void logLine(const std::string& line) {
    static const std::string path = environment("ZEMBRA_TESTVM_LOG");
    if (path.empty()) return;
    EnterCriticalSection(&logLock);
    if (FILE* f = std::fopen(path.c_str(), "ab")) {
        std::fputs(line.c_str(), f);
        std::fputc('\n', f);
        std::fclose(f);
    }
    LeaveCriticalSection(&logLock);
}

void violation(const std::string& what) {
    logLine("violation " + what);
    std::fprintf(stderr, "testvm: violation: %s\n", what.c_str());
    std::fflush(stderr);
}

// ------------------------------------------------------------ the objects

enum class kind { classRef, string, byteArray, objectArray, throwable };

// The thing a jobject points to. Objects live until the process ends.
struct testObject {
    kind what;
    std::string text;                    // class name, string bytes, byte array, throwable class
    std::string message;                 // throwable only
    std::vector<testObject*> elements;   // object array only
    testObject* elementClass = nullptr;  // object array only
};

std::deque<testObject> heap;
CRITICAL_SECTION heapLock;

testObject* newObject(kind what, const std::string& text = std::string()) {
    EnterCriticalSection(&heapLock);
    heap.push_back(testObject{what, text, std::string(), {}, nullptr});
    testObject* o = &heap.back();
    LeaveCriticalSection(&heapLock);
    return o;
}

testObject* of(jobject o) { return reinterpret_cast<testObject*>(o); }
template <class T>
T ref(testObject* o) {
    return reinterpret_cast<T>(o);
}

bool is(jobject o, kind what) { return o != nullptr && of(o)->what == what; }

}  // namespace

// The methods the launcher may look up.
enum class methodKind {
    stringFromBytes,
    stringFromBytesCharset,
    main,
    getProperty,
    currentThread,
    getHandler,
    uncaughtException,
    toString
};
struct _jmethodID {
    methodKind what;
    testObject* owner;
};

namespace {

// ------------------------------------------------------- the VM's state

struct settings {
    std::string scenario = "print";
    int code = 0;  // the N of exit:N and friends
    bool fileAssociation = false;
    bool emptyAssociation = false;  // the class exists without its natives
    bool commandListener = false;
    bool hasType = false, hasExt = false, hasIcon = false, hasPath = false;
    std::string type, ext, icon, path;
    std::string once;
    std::string readFile;  // a property whose value names a file to show
    bool jvmti = true;     // GetEnv offers the tool interface
    int handlerExit = -1;  // the code the uncaught-exception handler exits with
    std::string holdFile;  // a property whose value names a file to keep open
} vmSettings;

jvmtiEventCallbacks toolCallbacks;
bool classPrepareEnabled = false;

typedef void(JNICALL* exitHookType)(jint);
exitHookType exitHook = nullptr;
typedef void(JNICALL* abortHookType)();
abortHookType abortHook = nullptr;
typedef jint(JNICALL* vfprintfHookType)(FILE*, const char*, va_list);
vfprintfHookType vfprintfHook = nullptr;

testObject* pending = nullptr;
testObject* stringClass = nullptr;
testObject* systemClass = nullptr;
// The classes and objects of the uncaught-exception handling.
testObject* threadClass = nullptr;
testObject* handlerClass = nullptr;
testObject* objectClass = nullptr;
testObject* mainThread = nullptr;
testObject* handler = nullptr;
DWORD firstThread = 0;  // the thread that loaded the library
testObject* associationClass = nullptr;
testObject* listenerClass = nullptr;

void* checkAssociation = nullptr;
void* addAssociation = nullptr;
void* removeAssociation = nullptr;
void* peerIsSameUser = nullptr;

std::vector<char*> utfChars;  // GetStringUTFChars results not yet released
std::vector<HANDLE> nonDaemonThreads;

const char associationClassName[] = "com/tarvik/glimmet/util/FileAssociation";
const char listenerClassName[] = "com/tarvik/glimmet/util/CommandListener";
const char stringSignature[] =
    "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)";

void throwNew(const char* className, const std::string& message) {
    testObject* t = newObject(kind::throwable, className);
    t->message = message;
    pending = t;
}

// JNI allows only a few functions while an exception is pending.
void noPending(const char* function) {
    if (pending != nullptr)
        violation(std::string(function) + " called with " + pending->text + " pending");
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The class-data archive, and the AOT configuration, the VM writes at its
// exit; empty for none.
std::string archiveAtExit;
std::string aotConfiguration;

void chooseArchive(const std::vector<std::string>& options) {
    const std::string atExit = "-XX:ArchiveClassesAtExit=", shared = "-XX:SharedArchiveFile=";
    const std::string configuration = "-XX:AOTConfiguration=";
    bool autoCreate = false;
    bool record = false;
    std::string sharedFile;
    for (const std::string& o : options) {
        if (o == "-XX:AOTMode=record") record = true;
        if (startsWith(o, configuration.c_str())) aotConfiguration = o.substr(configuration.size());
        if (startsWith(o, atExit.c_str())) archiveAtExit = o.substr(atExit.size());
        if (startsWith(o, shared.c_str())) sharedFile = o.substr(shared.size());
        if (o == "-XX:+AutoCreateSharedArchive") autoCreate = true;
    }
    if (!record) aotConfiguration.clear();
    if (autoCreate && !sharedFile.empty() &&
        GetFileAttributesA(sharedFile.c_str()) == INVALID_FILE_ATTRIBUTES)
        archiveAtExit = sharedFile;
}

// The text of a file the VM writes: a read-only file, as HotSpot makes
// its archives; false when it cannot be made.
bool writeVmFile(const std::string& path, const char* text) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_READONLY, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    WriteFile(file, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
    CloseHandle(file);
    return true;
}

void vmPrint(FILE* stream, const char* format, ...);

// What the options have the VM write while it is created.
void writeWhileCreated(const std::vector<std::string>& options) {
    const std::string list = "-XX:DumpLoadedClassList=", configuration = "-XX:AOTConfiguration=",
                      cache = "-XX:AOTCache=";
    bool create = false;
    std::string configurationFile, cacheFile;
    for (const std::string& o : options) {
        if (startsWith(o, list.c_str()) && writeVmFile(o.substr(list.size()), "app/Main id: 1\n"))
            logLine("classlist " + escaped(o.substr(list.size())));
        if (o == "-XX:AOTMode=create") create = true;
        if (startsWith(o, configuration.c_str()))
            configurationFile = o.substr(configuration.size());
        if (startsWith(o, cache.c_str())) cacheFile = o.substr(cache.size());
    }
    if (!create || GetFileAttributesA(configurationFile.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    if (writeVmFile(cacheFile, "testvm aot cache\n")) {
        logLine("aotcache " + escaped(cacheFile));
        vmPrint(stdout, " AOTCache creation is complete: %s 17 bytes", cacheFile.c_str());
        vmPrint(stdout, "\n");
    }
    std::exit(0);
}

void writeArchive() {
    if (!aotConfiguration.empty()) {
        const std::string path = aotConfiguration;
        aotConfiguration.clear();
        if (writeVmFile(path, "testvm aot configuration\n")) {
            logLine("aotconfiguration " + escaped(path));
            vmPrint(stdout, " AOTConfiguration recorded: %s", path.c_str());
            vmPrint(stdout, "\n");
        }
    }
    if (archiveAtExit.empty()) return;
    const std::string path = archiveAtExit;
    archiveAtExit.clear();
    if (writeVmFile(path, "testvm archive\n")) logLine("archive " + escaped(path));
}

[[noreturn]] void callExitHook(int code) {
    logLine("exit " + std::to_string(code));
    writeArchive();
    if (exitHook == nullptr) {
        violation("no exit hook to call");
    } else {
        exitHook(code);
        violation("exit hook returned");
    }
    ExitProcess(static_cast<UINT>(code));
}

DWORD WINAPI exitThread(LPVOID) { callExitHook(vmSettings.code); }

DWORD WINAPI lingerThread(LPVOID) {
    Sleep(500);
    if (vmSettings.scenario == "linger-exit") callExitHook(vmSettings.code);
    logLine("linger-done");
    return 0;
}

// ------------------------------------------------ the natives' caller

#if defined(__i386__)
// Calls a native of up to four strings (six arguments with env and class)
// and records how far the stack pointer moved: what the callee's arguments
// leave over for a __stdcall callee, which pops its own arguments, -24 for a
// __cdecl one, which does not.
extern "C" intptr_t testvmCallNative(const void* fn, const void*, const void*, const void*,
                                     const void*, const void*, const void*);
extern "C" int testvmStackDelta;
int testvmStackDelta = 0;
asm(".text\n"
    ".globl _testvmCallNative\n"
    "_testvmCallNative:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %esi\n"
    "  movl %esp, %esi\n"
    "  pushl 32(%ebp)\n"
    "  pushl 28(%ebp)\n"
    "  pushl 24(%ebp)\n"
    "  pushl 20(%ebp)\n"
    "  pushl 16(%ebp)\n"
    "  pushl 12(%ebp)\n"
    "  call *8(%ebp)\n"
    "  movl %esp, %ecx\n"
    "  subl %esi, %ecx\n"
    "  movl %ecx, _testvmStackDelta\n"
    "  movl %esi, %esp\n"
    "  popl %esi\n"
    "  popl %ebp\n"
    "  ret\n");
#endif

// strings: how many of the four the native takes.
jboolean callNative(const char* name, void* fn, JNIEnv* env, const testObject* args[4],
                    int strings) {
    jclass cls = ref<jclass>(associationClass);
    jstring s[4];
    for (int i = 0; i < 4; ++i) s[i] = reinterpret_cast<jstring>(const_cast<testObject*>(args[i]));
#if defined(__i386__)
    intptr_t result = testvmCallNative(fn, env, cls, s[0], s[1], s[2], s[3]);
    if (testvmStackDelta != -4 * (4 - strings))
        violation(std::string(name) + " is not JNICALL: stack moved by " +
                  std::to_string(testvmStackDelta));
    return static_cast<jboolean>(result & 0xff);
#else
    typedef jboolean(JNICALL * nativeType)(JNIEnv*, jclass, jstring, jstring, jstring, jstring);
    (void)name;
    (void)strings;  // extra arguments are harmless to a native that takes fewer
    return reinterpret_cast<nativeType>(fn)(env, cls, s[0], s[1], s[2], s[3]);
#endif
}

void callAssociationNative(JNIEnv* env, const std::string& scenario) {
    bool check = scenario == "check-assoc", remove = scenario == "remove-assoc";
    const char* name = check    ? "checkAssociation0"
                       : remove ? "removeAssociation0"
                                : "addAssociation0";
    void* fn = check ? checkAssociation : remove ? removeAssociation : addAssociation;
    if (fn == nullptr) {
        violation(std::string(name) + " was not registered");
        return;
    }
    const settings& s = vmSettings;
    const testObject* args[4] = {
        s.hasType ? newObject(kind::string, s.type) : nullptr,
        s.hasExt ? newObject(kind::string, s.ext) : nullptr,
        s.hasIcon ? newObject(kind::string, s.icon) : nullptr,
        s.hasPath ? newObject(kind::string, s.path) : nullptr,
    };
    std::string line = std::string("native ") + name;
    int strings = remove ? 2 : 4;
    for (int i = 0; i < strings; ++i)
        line += args[i] ? " [" + escaped(args[i]->text) + "]" : " null";
    logLine(line);
    jboolean answer = callNative(name, fn, env, args, strings);
    if (!utfChars.empty())
        violation(std::string(name) + " left " + std::to_string(utfChars.size()) +
                  " string(s) unreleased");
    if (pending != nullptr) violation(std::string(name) + " left " + pending->text + " pending");
    if (check) {
        logLine(answer ? "check true" : "check false");
        std::printf("check=%s\n", answer ? "true" : "false");
    } else {
        logLine(remove ? "removed" : "added");
        std::printf(remove ? "removed\n" : "added\n");
    }
    std::fflush(stdout);
}

// A connection of the test VM to itself: a listener on 127.0.0.1, a client
// and the accepted end, closed when the object goes.
struct selfConnection {
    SOCKET server = socket(AF_INET, SOCK_STREAM, 0);
    SOCKET client = socket(AF_INET, SOCK_STREAM, 0);
    SOCKET accepted = INVALID_SOCKET;
    int listenerPort = 0, clientPort = 0;
    selfConnection() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof address;
        if (bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(server, 1) != 0 ||
            getsockname(server, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            violation("cannot connect to itself");
            return;
        }
        listenerPort = ntohs(address.sin_port);
        accepted = accept(server, nullptr, nullptr);
        length = sizeof address;
        getsockname(client, reinterpret_cast<sockaddr*>(&address), &length);
        clientPort = ntohs(address.sin_port);
    }
    ~selfConnection() {
        closesocket(accepted);
        closesocket(client);
        closesocket(server);
    }
};

// The process's AppUserModelID, read back as the shell reads it, written
// through the process's standard output handle as Java's System.out writes.
void printAppUserModelId() {
    PWSTR id = nullptr;
    std::string text = "none";
    if (SUCCEEDED(GetCurrentProcessExplicitAppUserModelID(&id)) && id != nullptr) {
        int size = WideCharToMultiByte(CP_UTF8, 0, id, -1, nullptr, 0, nullptr, nullptr);
        std::string utf8(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
        WideCharToMultiByte(CP_UTF8, 0, id, -1, &utf8[0], size, nullptr, nullptr);
        text = utf8.c_str();
        CoTaskMemFree(id);
    }
    logLine("appid " + text);
    std::string line = "testvm appid " + text + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()),
              &written, nullptr);
}

void callPeerCheck(JNIEnv* env) {
    if (peerIsSameUser == nullptr) {
        violation("peerIsSameUser0 was not registered");
        return;
    }
    typedef jboolean(JNICALL * peerCheckType)(JNIEnv*, jclass, jint, jint);
    auto check = reinterpret_cast<peerCheckType>(peerIsSameUser);
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    bool same, none;
    {
        selfConnection connection;
        jclass cls = ref<jclass>(listenerClass);
        same = check(env, cls, connection.clientPort, connection.listenerPort) == JNI_TRUE;
        none = check(env, cls, 1, 1) == JNI_TRUE;
    }
    WSACleanup();
    if (pending != nullptr) violation("peerIsSameUser0 left " + pending->text + " pending");
    logLine(std::string("peer-check same=") + (same ? "true" : "false") +
            " none=" + (none ? "true" : "false"));
    std::printf("peer-check same=%s none=%s\n", same ? "true" : "false", none ? "true" : "false");
    std::fflush(stdout);
}

// ------------------------------------------------------- the application

void prepareClass(JNIEnv* env, testObject* cls);

void runMain(JNIEnv* env, jmethodID method, jobjectArray argv) {
    // The main class refers to the association class: the VM prepares it.
    if (vmSettings.fileAssociation) prepareClass(env, associationClass);
    if (vmSettings.commandListener) prepareClass(env, listenerClass);
    logLine("main " + escaped(method->owner->text));
    if (!is(argv, kind::objectArray)) {
        violation("main called without a String array");
        return;
    }
    const testObject* array = of(argv);
    if (array->elementClass != stringClass) violation("main's array is not a String[]");
    bool print = vmSettings.scenario == "print";
    if (print) std::printf("testvm main %s\n", method->owner->text.c_str());
    for (size_t i = 0; i < array->elements.size(); ++i) {
        const testObject* arg = array->elements[i];
        if (!arg || arg->what != kind::string) {
            violation("argument " + std::to_string(i) + " is not a String");
            continue;
        }
        logLine("arg " + escaped(arg->text));
        if (print) std::printf("testvm arg %s\n", escaped(arg->text).c_str());
    }
    std::fflush(stdout);

    const std::string& scenario = vmSettings.scenario;
    if (scenario == "exit") {
        callExitHook(vmSettings.code);
    } else if (scenario == "thread-exit") {
        HANDLE thread = CreateThread(nullptr, 0, exitThread, nullptr, 0, nullptr);
        WaitForSingleObject(thread, INFINITE);
        violation("the exiting thread ended");
    } else if (scenario == "linger" || scenario == "linger-exit") {
        nonDaemonThreads.push_back(CreateThread(nullptr, 0, lingerThread, nullptr, 0, nullptr));
    } else if (scenario == "throw") {
        throwNew("java/lang/IllegalStateException", "thrown by the test VM's main");
    } else if (scenario == "check-assoc" || scenario == "add-assoc" || scenario == "remove-assoc") {
        callAssociationNative(env, scenario);
    } else if (scenario == "peer-check") {
        callPeerCheck(env);
    } else if (scenario == "appid") {
        printAppUserModelId();
    } else if (scenario != "print") {
        violation("unknown scenario " + scenario);
    }
}

// ------------------------------------------------------ the JNI functions

jint JNICALL GetVersion(JNIEnv*) { return JNI_VERSION_1_8; }

jclass JNICALL FindClass(JNIEnv*, const char* name) {
    noPending("FindClass");
    std::string n = name ? name : "";
    testObject* found = nullptr;
    if (n == "java/lang/String") {
        found = stringClass;
    } else if (n == "java/lang/System") {
        found = systemClass;
    } else if (n == "java/lang/Thread") {
        found = threadClass;
    } else if (n == "java/lang/Thread$UncaughtExceptionHandler") {
        found = handlerClass;
    } else if (n == "java/lang/Object") {
        found = objectClass;
    } else if (n == associationClassName) {
        if (vmSettings.fileAssociation) found = associationClass;
    } else if (n == listenerClassName) {
        if (vmSettings.commandListener) found = listenerClass;
    } else if (n.find('.') == std::string::npos && !n.empty() && vmSettings.scenario != "nomain") {
        found = newObject(kind::classRef, n);
    }
    logLine("findclass " + escaped(n) + (found ? " found" : " missing"));
    if (!found) throwNew("java/lang/NoClassDefFoundError", n);
    return ref<jclass>(found);
}

jthrowable JNICALL ExceptionOccurred(JNIEnv*) { return ref<jthrowable>(pending); }

jboolean JNICALL ExceptionCheck(JNIEnv*) { return pending != nullptr; }

void JNICALL ExceptionDescribe(JNIEnv*) {
    if (pending == nullptr) {
        logLine("describe none");
        return;
    }
    logLine("describe " + escaped(pending->text));
    std::fprintf(stderr, "testvm: exception described: %s: %s\n", pending->text.c_str(),
                 pending->message.c_str());
    std::fflush(stderr);
    pending = nullptr;  // as in a real VM, describing clears the exception
}

void JNICALL ExceptionClear(JNIEnv*) {
    logLine("clear");
    pending = nullptr;
}

void JNICALL DeleteLocalRef(JNIEnv*, jobject) {}

jint JNICALL EnsureLocalCapacity(JNIEnv*, jint) { return JNI_OK; }

jobject JNICALL NewGlobalRef(JNIEnv*, jobject o) { return o; }

void JNICALL DeleteGlobalRef(JNIEnv*, jobject) {}

// The name and signature of a method handed to RegisterNatives, logged; a
// method without a function is a violation.
std::pair<std::string, std::string> registeredMethod(const JNINativeMethod& method) {
    std::string name = method.name ? method.name : "(null)";
    std::string sig = method.signature ? method.signature : "(null)";
    logLine("registerNatives " + escaped(name) + " " + escaped(sig));
    if (method.fnPtr == nullptr) violation("RegisterNatives " + name + " without a function");
    return {name, sig};
}

jint registerListenerNatives(const JNINativeMethod* methods, jint count) {
    for (jint i = 0; i < count; ++i) {
        const auto [name, sig] = registeredMethod(methods[i]);
        if (name != "peerIsSameUser0" || sig != "(II)Z") {
            throwNew("java/lang/NoSuchMethodError", name);
            return JNI_ERR;
        }
        peerIsSameUser = methods[i].fnPtr;
    }
    return JNI_OK;
}

jint JNICALL RegisterNatives(JNIEnv*, jclass cls, const JNINativeMethod* methods, jint count) {
    noPending("RegisterNatives");
    if (of(cls) == listenerClass) return registerListenerNatives(methods, count);
    if (of(cls) != associationClass) violation("RegisterNatives on another class");
    for (jint i = 0; i < count; ++i) {
        const auto [name, sig] = registeredMethod(methods[i]);
        if (vmSettings.emptyAssociation) {
            throwNew("java/lang/NoSuchMethodError", name);
            return JNI_ERR;
        }
        if (name == "checkAssociation0" && sig == std::string(stringSignature) + "Z") {
            checkAssociation = methods[i].fnPtr;
        } else if (name == "addAssociation0" && sig == std::string(stringSignature) + "V") {
            addAssociation = methods[i].fnPtr;
        } else if (name == "removeAssociation0" &&
                   sig == "(Ljava/lang/String;Ljava/lang/String;)V") {
            removeAssociation = methods[i].fnPtr;
        } else {
            throwNew("java/lang/NoSuchMethodError", name);
            return JNI_ERR;
        }
    }
    return JNI_OK;
}

jmethodID JNICALL GetMethodID(JNIEnv*, jclass cls, const char* name, const char* sig) {
    noPending("GetMethodID");
    std::string n = name ? name : "", s = sig ? sig : "";
    static _jmethodID fromBytes{methodKind::stringFromBytes, nullptr};
    static _jmethodID fromBytesCharset{methodKind::stringFromBytesCharset, nullptr};
    if (of(cls) == stringClass && n == "<init>" && s == "([B)V") return &fromBytes;
    if (of(cls) == stringClass && n == "<init>" && s == "([BLjava/lang/String;)V")
        return &fromBytesCharset;
    static _jmethodID getHandler{methodKind::getHandler, nullptr};
    static _jmethodID uncaught{methodKind::uncaughtException, nullptr};
    static _jmethodID toString{methodKind::toString, nullptr};
    if (of(cls) == threadClass && n == "getUncaughtExceptionHandler" &&
        s == "()Ljava/lang/Thread$UncaughtExceptionHandler;")
        return &getHandler;
    if (of(cls) == handlerClass && n == "uncaughtException" &&
        s == "(Ljava/lang/Thread;Ljava/lang/Throwable;)V")
        return &uncaught;
    if (of(cls) == objectClass && n == "toString" && s == "()Ljava/lang/String;") return &toString;
    throwNew("java/lang/NoSuchMethodError", n + s);
    return nullptr;
}

jmethodID JNICALL GetStaticMethodID(JNIEnv*, jclass cls, const char* name, const char* sig) {
    noPending("GetStaticMethodID");
    std::string n = name ? name : "", s = sig ? sig : "";
    testObject* c = of(cls);
    if (c == systemClass && n == "getProperty" && s == "(Ljava/lang/String;)Ljava/lang/String;")
        return new _jmethodID{methodKind::getProperty, c};
    if (c == threadClass && n == "currentThread" && s == "()Ljava/lang/Thread;")
        return new _jmethodID{methodKind::currentThread, c};
    if (c != nullptr && c->what == kind::classRef && c != stringClass && c != systemClass &&
        c != associationClass && n == "main" && s == "([Ljava/lang/String;)V" &&
        vmSettings.scenario != "nomethod")
        return new _jmethodID{methodKind::main, c};
    throwNew("java/lang/NoSuchMethodError", n + s);
    return nullptr;
}

jobject newString(jclass cls, jmethodID method, jobject bytes, jobject charset) {
    noPending("NewObject");
    if (of(cls) != stringClass || method == nullptr ||
        (method->what != methodKind::stringFromBytes &&
         method->what != methodKind::stringFromBytesCharset)) {
        violation("NewObject with something other than a String constructor");
        throwNew("java/lang/InstantiationException", "");
        return nullptr;
    }
    if (!is(bytes, kind::byteArray)) {
        throwNew("java/lang/NullPointerException", "bytes");
        return nullptr;
    }
    if (method->what == methodKind::stringFromBytesCharset && !is(charset, kind::string)) {
        throwNew("java/lang/NullPointerException", "charsetName");
        return nullptr;
    }
    return ref<jobject>(newObject(kind::string, of(bytes)->text));
}

jobject JNICALL NewObject(JNIEnv*, jclass cls, jmethodID method, ...) {
    va_list args;
    va_start(args, method);
    jobject bytes = va_arg(args, jobject);
    jobject charset = method && method->what == methodKind::stringFromBytesCharset
                          ? va_arg(args, jobject)
                          : nullptr;
    va_end(args);
    return newString(cls, method, bytes, charset);
}

jobject JNICALL NewObjectV(JNIEnv*, jclass cls, jmethodID method, va_list args) {
    jobject bytes = va_arg(args, jobject);
    jobject charset = method && method->what == methodKind::stringFromBytesCharset
                          ? va_arg(args, jobject)
                          : nullptr;
    return newString(cls, method, bytes, charset);
}

jobject JNICALL NewObjectA(JNIEnv*, jclass cls, jmethodID method, const jvalue* args) {
    return newString(
        cls, method, args[0].l,
        method && method->what == methodKind::stringFromBytesCharset ? args[1].l : nullptr);
}

jobject staticObjectCall(jclass cls, jmethodID method, jobject key) {
    noPending("CallStaticObjectMethod");
    if (of(cls) == threadClass && method != nullptr && method->what == methodKind::currentThread)
        return ref<jobject>(mainThread);
    if (of(cls) != systemClass || method == nullptr || method->what != methodKind::getProperty) {
        violation("CallStaticObjectMethod of something other than System.getProperty");
        return nullptr;
    }
    if (!is(key, kind::string)) {
        throwNew("java/lang/NullPointerException", "key");
        return nullptr;
    }
    const std::string& k = of(key)->text;
    logLine("getProperty " + escaped(k));
    if (k == "sun.jnu.encoding" || k == "file.encoding" || k == "native.encoding")
        return ref<jobject>(newObject(kind::string, "Cp1252"));
    return nullptr;
}

jobject JNICALL CallStaticObjectMethod(JNIEnv*, jclass cls, jmethodID method, ...) {
    va_list args;
    va_start(args, method);
    jobject key = va_arg(args, jobject);
    va_end(args);
    return staticObjectCall(cls, method, key);
}

jobject JNICALL CallStaticObjectMethodV(JNIEnv*, jclass cls, jmethodID method, va_list args) {
    return staticObjectCall(cls, method, va_arg(args, jobject));
}

jobject JNICALL CallStaticObjectMethodA(JNIEnv*, jclass cls, jmethodID method, const jvalue* args) {
    return staticObjectCall(cls, method, args[0].l);
}

// The instance methods of the uncaught-exception handling: the thread's
// handler, Object.toString of a throwable, and the handler itself, which
// prints as the thread group's does (or ends the VM, with
// -Dtestvm.handler=exit:N).
jobject objectCall(jobject target, jmethodID method) {
    noPending("CallObjectMethod");
    if (method != nullptr && method->what == methodKind::getHandler && of(target) == mainThread)
        return ref<jobject>(handler);
    if (method != nullptr && method->what == methodKind::toString && is(target, kind::throwable)) {
        std::string name = of(target)->text;
        for (char& c : name) c = c == '/' ? '.' : c;
        return ref<jobject>(newObject(kind::string, name + ": " + of(target)->message));
    }
    violation("CallObjectMethod of something the test VM does not know");
    return nullptr;
}

jobject JNICALL CallObjectMethod(JNIEnv*, jobject target, jmethodID method, ...) {
    return objectCall(target, method);
}

jobject JNICALL CallObjectMethodV(JNIEnv*, jobject target, jmethodID method, va_list) {
    return objectCall(target, method);
}

jobject JNICALL CallObjectMethodA(JNIEnv*, jobject target, jmethodID method, const jvalue*) {
    return objectCall(target, method);
}

void voidCall(jobject target, jmethodID method, jobject thread, jobject throwable) {
    noPending("CallVoidMethod");
    if (method == nullptr || method->what != methodKind::uncaughtException ||
        of(target) != handler) {
        violation("CallVoidMethod of something other than the uncaught-exception handler");
        return;
    }
    if (of(thread) != mainThread || !is(throwable, kind::throwable)) {
        violation("uncaughtException without the main thread and a throwable");
        return;
    }
    logLine("uncaught " + escaped(of(throwable)->text));
    std::fprintf(stderr, "Exception in thread \"main\" %s: %s\n", of(throwable)->text.c_str(),
                 of(throwable)->message.c_str());
    std::fflush(stderr);
    if (vmSettings.handlerExit >= 0) callExitHook(vmSettings.handlerExit);
}

void JNICALL CallVoidMethod(JNIEnv*, jobject target, jmethodID method, ...) {
    va_list args;
    va_start(args, method);
    jobject thread = va_arg(args, jobject);
    jobject throwable = va_arg(args, jobject);
    va_end(args);
    voidCall(target, method, thread, throwable);
}

void JNICALL CallVoidMethodV(JNIEnv*, jobject target, jmethodID method, va_list args) {
    jobject thread = va_arg(args, jobject);
    voidCall(target, method, thread, va_arg(args, jobject));
}

void JNICALL CallVoidMethodA(JNIEnv*, jobject target, jmethodID method, const jvalue* args) {
    voidCall(target, method, args[0].l, args[1].l);
}

void staticVoidCall(JNIEnv* env, jclass cls, jmethodID method, jobject argv) {
    noPending("CallStaticVoidMethod");
    if (method == nullptr || method->what != methodKind::main || method->owner != of(cls)) {
        violation("CallStaticVoidMethod of something other than the main method");
        return;
    }
    runMain(env, method, reinterpret_cast<jobjectArray>(argv));
}

void JNICALL CallStaticVoidMethod(JNIEnv* env, jclass cls, jmethodID method, ...) {
    va_list args;
    va_start(args, method);
    jobject argv = va_arg(args, jobject);
    va_end(args);
    staticVoidCall(env, cls, method, argv);
}

void JNICALL CallStaticVoidMethodV(JNIEnv* env, jclass cls, jmethodID method, va_list args) {
    staticVoidCall(env, cls, method, va_arg(args, jobject));
}

void JNICALL CallStaticVoidMethodA(JNIEnv* env, jclass cls, jmethodID method, const jvalue* args) {
    staticVoidCall(env, cls, method, args[0].l);
}

jstring JNICALL NewStringUTF(JNIEnv*, const char* bytes) {
    noPending("NewStringUTF");
    if (bytes == nullptr) return nullptr;
    return ref<jstring>(newObject(kind::string, bytes));
}

jsize JNICALL GetStringUTFLength(JNIEnv*, jstring s) {
    return is(s, kind::string) ? static_cast<jsize>(of(s)->text.size()) : 0;
}

const char* JNICALL GetStringUTFChars(JNIEnv*, jstring s, jboolean* isCopy) {
    noPending("GetStringUTFChars");
    if (!is(s, kind::string)) {
        violation("GetStringUTFChars of something other than a String");
        return nullptr;
    }
    const std::string& text = of(s)->text;
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    utfChars.push_back(copy);
    if (isCopy) *isCopy = JNI_TRUE;
    return copy;
}

void JNICALL ReleaseStringUTFChars(JNIEnv*, jstring, const char* chars) {
    for (auto it = utfChars.begin(); it != utfChars.end(); ++it) {
        if (*it == chars) {
            std::free(*it);
            utfChars.erase(it);
            return;
        }
    }
    violation("ReleaseStringUTFChars of a pointer GetStringUTFChars did not return");
}

jsize JNICALL GetArrayLength(JNIEnv*, jarray a) {
    if (is(a, kind::byteArray)) return static_cast<jsize>(of(a)->text.size());
    if (is(a, kind::objectArray)) return static_cast<jsize>(of(a)->elements.size());
    violation("GetArrayLength of something other than an array");
    return 0;
}

jobjectArray JNICALL NewObjectArray(JNIEnv*, jsize length, jclass elementClass, jobject initial) {
    noPending("NewObjectArray");
    if (length < 0) {
        throwNew("java/lang/NegativeArraySizeException", std::to_string(length));
        return nullptr;
    }
    if (!is(elementClass, kind::classRef)) violation("NewObjectArray without a class");
    testObject* a = newObject(kind::objectArray);
    a->elementClass = of(elementClass);
    a->elements.assign(static_cast<size_t>(length), of(initial));
    return ref<jobjectArray>(a);
}

jobject JNICALL GetObjectArrayElement(JNIEnv*, jobjectArray a, jsize index) {
    noPending("GetObjectArrayElement");
    if (!is(a, kind::objectArray) || index < 0 ||
        static_cast<size_t>(index) >= of(a)->elements.size()) {
        throwNew("java/lang/ArrayIndexOutOfBoundsException", std::to_string(index));
        return nullptr;
    }
    return ref<jobject>(of(a)->elements[static_cast<size_t>(index)]);
}

void JNICALL SetObjectArrayElement(JNIEnv*, jobjectArray a, jsize index, jobject value) {
    noPending("SetObjectArrayElement");
    if (!is(a, kind::objectArray) || index < 0 ||
        static_cast<size_t>(index) >= of(a)->elements.size()) {
        throwNew("java/lang/ArrayIndexOutOfBoundsException", std::to_string(index));
        return;
    }
    of(a)->elements[static_cast<size_t>(index)] = of(value);
}

jbyteArray JNICALL NewByteArray(JNIEnv*, jsize length) {
    noPending("NewByteArray");
    if (length < 0) {
        throwNew("java/lang/NegativeArraySizeException", std::to_string(length));
        return nullptr;
    }
    return ref<jbyteArray>(
        newObject(kind::byteArray, std::string(static_cast<size_t>(length), '\0')));
}

void JNICALL SetByteArrayRegion(JNIEnv*, jbyteArray a, jsize start, jsize length,
                                const jbyte* bytes) {
    noPending("SetByteArrayRegion");
    if (!is(a, kind::byteArray) || start < 0 || length < 0 ||
        static_cast<size_t>(start) + static_cast<size_t>(length) > of(a)->text.size()) {
        throwNew("java/lang/ArrayIndexOutOfBoundsException",
                 std::to_string(start) + "+" + std::to_string(length));
        return;
    }
    if (length > 0)
        std::memcpy(&of(a)->text[static_cast<size_t>(start)], bytes, static_cast<size_t>(length));
}

// --------------------------------------------- the slots nobody should call

#include "testvm_slots.h"  // const char *const slotNames[]: the table's member names

const UINT unexpectedCallExitCode = 134;

[[noreturn]] void unexpected(const char* table, unsigned slot, const char* const* names,
                             unsigned count) {
    std::string name = slot < count ? names[slot] : "slot " + std::to_string(slot);
    std::fprintf(stderr, "testvm: unexpected %s call %s\n", table, name.c_str());
    std::fflush(stderr);
    logLine(std::string("violation unexpected ") + table + " call " + name);
    // Not abort(): in a GUI program the C runtime would show a box and wait.
    TerminateProcess(GetCurrentProcess(), unexpectedCallExitCode);
    ExitProcess(unexpectedCallExitCode);
}

const unsigned slotCount = sizeof slotNames / sizeof slotNames[0];

// One stub per slot index, so that the message names the slot. The stubs
// never return, so their calling convention does not matter.
// clang-format off
// TESTVM_HEX applies m(hi, lo) to the sixteen slots of row hi; the ROWS
// macros apply it to every slot of rows 0 to b, or 0 to f.
#define TESTVM_HEX(m, hi)                                                             \
    m(hi, 0) m(hi, 1) m(hi, 2) m(hi, 3) m(hi, 4) m(hi, 5) m(hi, 6) m(hi, 7)           \
    m(hi, 8) m(hi, 9) m(hi, a) m(hi, b) m(hi, c) m(hi, d) m(hi, e) m(hi, f)
#define TESTVM_ROWS_0_TO_B(m)                                                         \
    TESTVM_HEX(m, 0) TESTVM_HEX(m, 1) TESTVM_HEX(m, 2) TESTVM_HEX(m, 3)               \
    TESTVM_HEX(m, 4) TESTVM_HEX(m, 5) TESTVM_HEX(m, 6) TESTVM_HEX(m, 7)               \
    TESTVM_HEX(m, 8) TESTVM_HEX(m, 9) TESTVM_HEX(m, a) TESTVM_HEX(m, b)
#define TESTVM_ROWS_0_TO_F(m)                                                         \
    TESTVM_ROWS_0_TO_B(m) TESTVM_HEX(m, c) TESTVM_HEX(m, d) TESTVM_HEX(m, e) TESTVM_HEX(m, f)

#define TESTVM_STUB(hi, lo) \
    void stub##hi##lo() { unexpected("JNI", 0x##hi##lo, slotNames, slotCount); }
#define TESTVM_ENTRY(hi, lo) stub##hi##lo,
TESTVM_ROWS_0_TO_F(TESTVM_STUB)
void (*const stubs[])() = {TESTVM_ROWS_0_TO_F(TESTVM_ENTRY)};

static_assert(sizeof(JNINativeInterface_) / sizeof(void*) <= sizeof stubs / sizeof stubs[0],
              "more JNI slots than stubs");

const char* const invokeNames[] = {
    "reserved0",           "reserved1",           "reserved2", "DestroyJavaVM",
    "AttachCurrentThread", "DetachCurrentThread", "GetEnv",    "AttachCurrentThreadAsDaemon"};
#define TESTVM_INVOKE_STUB(n) \
    void invokeStub##n() { unexpected("JavaVM", n, invokeNames, 8); }
TESTVM_INVOKE_STUB(0) TESTVM_INVOKE_STUB(1) TESTVM_INVOKE_STUB(2) TESTVM_INVOKE_STUB(3)
TESTVM_INVOKE_STUB(4) TESTVM_INVOKE_STUB(5) TESTVM_INVOKE_STUB(6) TESTVM_INVOKE_STUB(7)
void (*const invokeStubs[])() = {invokeStub0, invokeStub1, invokeStub2, invokeStub3,
                                 invokeStub4, invokeStub5, invokeStub6, invokeStub7};

// The tool interface's slots, by number.
#define TESTVM_TOOL_STUB(hi, lo) \
    void toolStub##hi##lo() { unexpected("JVMTI", 0x##hi##lo, nullptr, 0); }
#define TESTVM_TOOL_ENTRY(hi, lo) toolStub##hi##lo,
TESTVM_ROWS_0_TO_B(TESTVM_TOOL_STUB)
void (*const toolStubs[])() = {TESTVM_ROWS_0_TO_B(TESTVM_TOOL_ENTRY)};
// clang-format on

static_assert(sizeof(jvmtiInterface_1_) / sizeof(void*) <= sizeof toolStubs / sizeof toolStubs[0],
              "more JVMTI slots than stubs");

// Fills every slot of a table with its stub; memcpy, since the table's
// members are function pointers of many types.
template <class table>
void fillWithStubs(table& t, void (*const* fill)(), unsigned count) {
    char* bytes = reinterpret_cast<char*>(&t);
    for (unsigned i = 0; i < count && i * sizeof(void*) < sizeof t; ++i)
        std::memcpy(bytes + i * sizeof(void*), &fill[i], sizeof(void*));
}

// ------------------------------------------------------------ the VM itself

JNINativeInterface_ functions;
JNIEnv_ env;
JNIInvokeInterface_ invokeFunctions;
JavaVM_ vm;

jint JNICALL DestroyJavaVM(JavaVM*) {
    logLine("destroy");
    // The launching thread returns only once the last non-daemon thread ended.
    for (HANDLE thread : nonDaemonThreads) WaitForSingleObject(thread, INFINITE);
    writeArchive();
    return JNI_OK;
}

// ------------------------------------------- the tool interface (JVMTI)

jvmtiInterface_1_ toolFunctions;
_jvmtiEnv toolEnv;

jvmtiError JNICALL SetEventCallbacks(jvmtiEnv*, const jvmtiEventCallbacks* callbacks, jint size) {
    std::memset(&toolCallbacks, 0, sizeof toolCallbacks);
    if (callbacks != nullptr)
        std::memcpy(&toolCallbacks, callbacks,
                    std::min(static_cast<size_t>(size), sizeof toolCallbacks));
    return JVMTI_ERROR_NONE;
}

jvmtiError JNICALL SetEventNotificationMode(jvmtiEnv*, jvmtiEventMode mode, jvmtiEvent type,
                                            jthread thread, ...) {
    if (type != JVMTI_EVENT_CLASS_PREPARE || thread != nullptr) {
        violation("SetEventNotificationMode for another event or one thread");
        return JVMTI_ERROR_ILLEGAL_ARGUMENT;
    }
    classPrepareEnabled = mode == JVMTI_ENABLE;
    return JVMTI_ERROR_NONE;
}

jvmtiError JNICALL GetClassSignature(jvmtiEnv*, jclass cls, char** signature, char** generic) {
    const testObject* c = of(cls);
    if (c == nullptr || c->what != kind::classRef) return JVMTI_ERROR_INVALID_CLASS;
    std::string text = "L" + c->text + ";";
    if (signature != nullptr) {
        *signature = static_cast<char*>(std::malloc(text.size() + 1));
        std::memcpy(*signature, text.c_str(), text.size() + 1);
    }
    if (generic != nullptr) *generic = nullptr;
    return JVMTI_ERROR_NONE;
}

jvmtiError JNICALL Deallocate(jvmtiEnv*, unsigned char* memory) {
    std::free(memory);
    return JVMTI_ERROR_NONE;
}

void prepareClass(JNIEnv* threadEnv, testObject* cls) {
    if (!classPrepareEnabled || toolCallbacks.ClassPrepare == nullptr) return;
    logLine("classprepare " + cls->text);
    toolCallbacks.ClassPrepare(&toolEnv, threadEnv, nullptr, ref<jclass>(cls));
    if (pending != nullptr)
        violation("the class-prepare callback left " + pending->text + " pending");
}

jint JNICALL GetEnv(JavaVM*, void** penv, jint version) {
    if ((version & JVMTI_VERSION_MASK_INTERFACE_TYPE) == JVMTI_VERSION_INTERFACE_JVMTI) {
        if (!vmSettings.jvmti) {
            *penv = nullptr;
            return JNI_EVERSION;
        }
        logLine("jvmti");
        *penv = &toolEnv;
        return JNI_OK;
    }
    *penv = &env;
    return JNI_OK;
}

void fillTables() {
    fillWithStubs(functions, stubs, sizeof stubs / sizeof stubs[0]);
    functions.GetVersion = GetVersion;
    functions.FindClass = FindClass;
    functions.ExceptionOccurred = ExceptionOccurred;
    functions.ExceptionCheck = ExceptionCheck;
    functions.ExceptionDescribe = ExceptionDescribe;
    functions.ExceptionClear = ExceptionClear;
    functions.DeleteLocalRef = DeleteLocalRef;
    functions.EnsureLocalCapacity = EnsureLocalCapacity;
    functions.NewGlobalRef = NewGlobalRef;
    functions.DeleteGlobalRef = DeleteGlobalRef;
    functions.RegisterNatives = RegisterNatives;
    functions.GetMethodID = GetMethodID;
    functions.GetStaticMethodID = GetStaticMethodID;
    functions.NewObject = NewObject;
    functions.NewObjectV = NewObjectV;
    functions.NewObjectA = NewObjectA;
    functions.CallStaticObjectMethod = CallStaticObjectMethod;
    functions.CallStaticObjectMethodV = CallStaticObjectMethodV;
    functions.CallStaticObjectMethodA = CallStaticObjectMethodA;
    functions.CallStaticVoidMethod = CallStaticVoidMethod;
    functions.CallStaticVoidMethodV = CallStaticVoidMethodV;
    functions.CallStaticVoidMethodA = CallStaticVoidMethodA;
    functions.CallObjectMethod = CallObjectMethod;
    functions.CallObjectMethodV = CallObjectMethodV;
    functions.CallObjectMethodA = CallObjectMethodA;
    functions.CallVoidMethod = CallVoidMethod;
    functions.CallVoidMethodV = CallVoidMethodV;
    functions.CallVoidMethodA = CallVoidMethodA;
    functions.NewStringUTF = NewStringUTF;
    functions.GetStringUTFLength = GetStringUTFLength;
    functions.GetStringUTFChars = GetStringUTFChars;
    functions.ReleaseStringUTFChars = ReleaseStringUTFChars;
    functions.GetArrayLength = GetArrayLength;
    functions.NewObjectArray = NewObjectArray;
    functions.GetObjectArrayElement = GetObjectArrayElement;
    functions.SetObjectArrayElement = SetObjectArrayElement;
    functions.NewByteArray = NewByteArray;
    functions.SetByteArrayRegion = SetByteArrayRegion;
    env.functions = &functions;

    fillWithStubs(invokeFunctions, invokeStubs, 8);
    invokeFunctions.DestroyJavaVM = DestroyJavaVM;
    invokeFunctions.GetEnv = GetEnv;
    vm.functions = &invokeFunctions;

    fillWithStubs(toolFunctions, toolStubs, sizeof toolStubs / sizeof toolStubs[0]);
    toolFunctions.SetEventCallbacks = SetEventCallbacks;
    toolFunctions.SetEventNotificationMode = SetEventNotificationMode;
    toolFunctions.GetClassSignature = GetClassSignature;
    toolFunctions.Deallocate = Deallocate;
    toolEnv.functions = &toolFunctions;
}

// Reads a -Dtestvm.<name>= option, else the environment variable
// ZEMBRA_TESTVM_<NAME> (dots become underscores).
bool setting(const std::vector<std::string>& options, const char* name, std::string& value) {
    std::string prefix = std::string("-Dtestvm.") + name + "=";
    bool found = false;
    for (const std::string& o : options) {
        if (startsWith(o, prefix.c_str())) {
            value = o.substr(prefix.size());
            found = true;
        }
    }
    if (found) return true;
    std::string variable = "ZEMBRA_TESTVM_";
    for (const char* p = name; *p; ++p)
        variable +=
            *p == '.' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    char probe[1];
    if (GetEnvironmentVariableA(variable.c_str(), probe, 0) == 0) return false;
    value = environment(variable.c_str());
    return true;
}

void readSettings(const std::vector<std::string>& options) {
    settings& s = vmSettings;
    std::string scenario;
    if (setting(options, "scenario", scenario) && !scenario.empty()) s.scenario = scenario;
    if (setting(options, "once", s.once) && !s.once.empty()) {
        if (GetFileAttributesA(s.once.c_str()) != INVALID_FILE_ATTRIBUTES) {
            s.scenario = "print";
        } else if (FILE* marker = std::fopen(s.once.c_str(), "wb")) {
            std::fclose(marker);
        }
    }
    size_t colon = s.scenario.find(':');
    if (colon != std::string::npos) {
        s.code = std::atoi(s.scenario.c_str() + colon + 1);
        s.scenario.erase(colon);
    }
    std::string flag;
    setting(options, "fileassociation", flag);
    s.emptyAssociation = flag == "empty";
    s.fileAssociation = flag == "1" || s.emptyAssociation || s.scenario == "check-assoc" ||
                        s.scenario == "add-assoc" || s.scenario == "remove-assoc";
    std::string listener;
    setting(options, "commandlistener", listener);
    s.commandListener = listener == "1" || s.scenario == "peer-check";
    s.hasType = setting(options, "assoc.type", s.type);
    s.hasExt = setting(options, "assoc.ext", s.ext);
    s.hasIcon = setting(options, "assoc.icon", s.icon);
    s.hasPath = setting(options, "assoc.path", s.path);
    setting(options, "readfile", s.readFile);
    std::string jvmti;
    if (setting(options, "jvmti", jvmti)) s.jvmti = jvmti != "0";
    std::string handlerSetting;
    if (setting(options, "handler", handlerSetting) && startsWith(handlerSetting, "exit:"))
        s.handlerExit = std::atoi(handlerSetting.c_str() + 5);
    setting(options, "holdfile", s.holdFile);
}

// The values of every -D<property>=<path> option.
std::vector<std::string> propertyValues(const std::vector<std::string>& options,
                                        const std::string& property) {
    std::vector<std::string> values;
    std::string prefix = "-D" + property + "=";
    for (const std::string& o : options)
        if (startsWith(o, prefix.c_str())) values.push_back(o.substr(prefix.size()));
    return values;
}

void holdFiles(const std::vector<std::string>& options) {
    if (vmSettings.holdFile.empty()) return;
    for (const std::string& path : propertyValues(options, vmSettings.holdFile)) {
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        logLine((h == INVALID_HANDLE_VALUE ? "hold-failed " : "hold ") + escaped(path));
    }
}

// Prints on stream (stdout, stderr) through the launcher's vfprintf hook,
// as a VM does, or straight there without one.
void vmPrint(FILE* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (vfprintfHook != nullptr) {
        vfprintfHook(stream, format, args);
    } else {
        std::vfprintf(stream, format, args);
    }
    va_end(args);
}

// Logs the content of every file that a -D<readfile>=<path> option names, as
// it is while the VM starts.
void showFiles(const std::vector<std::string>& options) {
    if (vmSettings.readFile.empty()) return;
    std::string prefix = "-D" + vmSettings.readFile + "=";
    for (const std::string& o : options) {
        if (!startsWith(o, prefix.c_str())) continue;
        std::string path = o.substr(prefix.size());
        logLine("file " + escaped(path));
        FILE* f = std::fopen(path.c_str(), "rb");
        if (f == nullptr) {
            logLine("content-missing");
            continue;
        }
        std::string content;
        char block[4096];
        size_t n;
        while ((n = std::fread(block, 1, sizeof block, f)) > 0) content.append(block, n);
        std::fclose(f);
        logLine("content " + escaped(content));
    }
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        InitializeCriticalSection(&logLock);
        InitializeCriticalSection(&heapLock);
        firstThread = GetCurrentThreadId();
    }
    return TRUE;
}

// As HotSpot does for version 1.1 of the initialisation arguments: their
// javaStackSize is the VM's default stack for a thread, here
// ZEMBRA_TESTVM_DEFAULTSTACK bytes (0 when unset, as on Windows, where the
// program's own default applies). Only the fields up to javaStackSize.
struct initArgs11 {
    jint version;
    char** properties;
    jint checkSource;
    jint nativeStackSize;
    jint javaStackSize;
};

JNIEXPORT jint JNICALL JNI_GetDefaultJavaVMInitArgs(void* vmArgs) {
    auto* args = static_cast<initArgs11*>(vmArgs);
    if (args->version != JNI_VERSION_1_1) return JNI_EVERSION;
    args->version = JNI_VERSION_1_2;
    args->javaStackSize =
        static_cast<jint>(std::atol(environment("ZEMBRA_TESTVM_DEFAULTSTACK").c_str()));
    return JNI_OK;
}

#if defined(TESTVM_DEPENDENCY)
extern "C" __declspec(dllimport) const char* zembraTestDependency();
#endif

JNIEXPORT jint JNICALL JNI_CreateJavaVM(JavaVM** pvm, void** penv, void* vmArgs) {
    logLine("create");
#if defined(TESTVM_DEPENDENCY)
    logLine(std::string("dependency ") + zembraTestDependency());
#endif
    // The thread that creates the VM: the one that loaded the library, or a
    // new one, with the size of its stack's reservation.
    if (GetCurrentThreadId() == firstThread) {
        logLine("thread first");
    } else {
        ULONG_PTR low = 0, high = 0;
        GetCurrentThreadStackLimits(&low, &high);
        logLine("thread new " + std::to_string(static_cast<unsigned long long>(high - low)));
    }
    const JavaVMInitArgs* args = static_cast<const JavaVMInitArgs*>(vmArgs);
    char number[32];
    std::snprintf(number, sizeof number, "0x%lx", static_cast<unsigned long>(args->version));
    logLine(std::string("version ") + number);
    logLine("ignoreUnrecognized " + std::to_string(static_cast<int>(args->ignoreUnrecognized)));
    logLine("nOptions " + std::to_string(static_cast<long>(args->nOptions)));
    if (args->version < JNI_VERSION_1_2) return JNI_EVERSION;

    std::vector<std::string> options;
    for (jint i = 0; i < args->nOptions; ++i) {
        const JavaVMOption& o = args->options[i];
        std::string text = o.optionString ? o.optionString : "(null)";
        options.push_back(text);
        logLine("option " + escaped(text));
        if (i == 0) {
            if (text == "exit" && o.extraInfo != nullptr) {
                exitHook = reinterpret_cast<exitHookType>(o.extraInfo);
                logLine("exithook first");
            } else {
                logLine("exithook missing");
            }
        } else if (o.extraInfo != nullptr) {
            logLine("extrainfo " + std::to_string(static_cast<long>(i)));
            if (text == "abort") abortHook = reinterpret_cast<abortHookType>(o.extraInfo);
            if (text == "vfprintf") vfprintfHook = reinterpret_cast<vfprintfHookType>(o.extraInfo);
        }
    }
    readSettings(options);
    chooseArchive(options);
    writeWhileCreated(options);
    showFiles(options);
    holdFiles(options);
    if (vmSettings.scenario == "create-abort") {
        logLine("abort");
        vmPrint(stderr, "Error occurred during initialization of VM\n");
        vmPrint(stderr, "Could not reserve enough space for %s heap\n", "object");
        if (abortHook != nullptr) abortHook();
        ExitProcess(1);
    }
    std::string refuseRecord;
    setting(options, "refuserecord", refuseRecord);
    for (const std::string& o : options) {
        if (refuseRecord == "1" &&
            (startsWith(o, "-XX:DumpLoadedClassList=") || o == "-XX:AOTMode=record")) {
            logLine("refuse " + escaped(o));
            vmPrint(stderr, "Error occurred during initialization of VM\n");
            vmPrint(stderr, "Cannot record with %s\n", o.c_str());
            return JNI_ERR;
        }
        if (startsWith(o, "-Xnosuch") && !args->ignoreUnrecognized) {
            logLine("reject " + escaped(o));
            std::fprintf(stderr, "Unrecognized option: %s\n", o.c_str());
            std::fflush(stderr);
            return JNI_ERR;
        }
    }

    fillTables();
    stringClass = newObject(kind::classRef, "java/lang/String");
    systemClass = newObject(kind::classRef, "java/lang/System");
    associationClass = newObject(kind::classRef, associationClassName);
    threadClass = newObject(kind::classRef, "java/lang/Thread");
    handlerClass = newObject(kind::classRef, "java/lang/Thread$UncaughtExceptionHandler");
    objectClass = newObject(kind::classRef, "java/lang/Object");
    mainThread = newObject(kind::classRef, "thread main");
    handler = newObject(kind::classRef, "java/lang/ThreadGroup");
    listenerClass = newObject(kind::classRef, listenerClassName);
    *pvm = &vm;
    *penv = &env;
    return JNI_OK;
}
