// The operating-system services the launcher needs, named after what it
// needs them for. One file per concern and system implements them
// (files-, tempFiles-, userFolders-, environment-, console-, dialogs-,
// processes-, library- and sockets-win32.cc or -posix.cc); the build picks
// the system's set. Nothing else in the portable code includes an
// operating-system header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "config/strings.h"

namespace platform {

#if defined(_WIN32)
constexpr pathStyle nativePathStyle = pathStyle::windows;
#else
constexpr pathStyle nativePathStyle = pathStyle::posix;
#endif

// Full path of the running program's file (caller-owned).
char* programPath();

// The process's current directory, whole (caller-owned).
char* currentDirectory();

// A file opened for reading, closed when the object goes.
class readFile {
public:
    // Opens path for reading with shared read access; valid() tells whether
    // that worked. Only a regular file opens: a folder, a FIFO, a pipe, a
    // socket or a device does not, and the open never waits for a peer.
    explicit readFile(const char* path);
    ~readFile();
    readFile(const readFile&) = delete;
    readFile& operator=(const readFile&) = delete;

    bool valid() const;
    // Size of the file in bytes, or -1 when it cannot be told.
    std::int64_t size() const;
    // Reads up to count bytes from offset; returns how many were read (0 on
    // a failed read).
    std::size_t readAt(std::int64_t offset, char* buffer, std::size_t count) const;

private:
    std::intptr_t handle_;
};

// Calls found with the name (not the path; borrowed for the call) of every
// entry of directory that the platform's search for "*." + extension
// returns, in the order it returns them. Calls nothing when the directory
// is missing.
void searchDirectory(const char* directory, const char* extension,
                     const std::function<void(const char* name)>& found);

// A new copy of the named environment variable's value, whatever its
// length, or null when it is not set or empty.
char* environmentValue(const char* name);
// Removes the named variable from the process's environment, before any
// other thread runs.
void removeEnvironmentValue(const char* name);
// Appends every entry of the process's environment block, as "name=value"
// texts, in block order.
void environmentEntries(stringArray& entries);

enum class tempFileResult { written, noTempPath, cannotCreate, cannotOpen, cannotWrite };
// Creates a new, uniquely named temporary file holding exactly size bytes of
// data, readable only by the user where the platform allows; path holds its
// full path once the file exists. A file that was created but could not be
// opened for writing, or not written whole (a full disk), is deleted again.
// The file is watched from the moment it exists: removeTempFiles deletes it
// however the process ends.
tempFileResult writeTempFile(const char* data, std::size_t size, ownedText& path);

// Watches a temporary file that something this process runs may create
// later (the VM writes one at its exit): removeTempFiles deletes it if it
// is there, and deleteFile stops the watch.
void watchTempFile(const char* path);

// Deletes a file, read-only or not; failures are ignored. A watched
// temporary file is deleted as removeTempFiles does it, and is no longer
// watched.
void deleteFile(const char* path);

// Deletes every watched temporary file that is still there. Windows: the
// contents go first, through the launcher's own handle, and handles of this
// process that the application left open on the file are closed, so that
// the file can go while the application still holds it. Safe in a signal
// handler, a console control handler and an exit handler.
void removeTempFiles();

// Makes every ending of the process remove the watched temporary files: an
// exit handler of the process, and the termination requests that end a
// process before anything else can clean up (SIGTERM, SIGINT, SIGHUP;
// Windows: Ctrl+C, Ctrl+Break, closing the console, logoff, shutdown), which
// remove the files and then end the process as the request would. A signal
// the process was told to ignore stays ignored. A Java VM created later
// installs handlers of its own in place of these, unless told not to (-Xrs).
void guardTempFiles();

// The user's language as the system names it: Windows by the primary
// language identifier of the default locale (code empty); POSIX by the
// lower-case two-letter code that opens the first of LC_ALL, LC_MESSAGES and
// LANG that is set and not empty, "en" when none is (id 0).
struct languageName {
    std::uint16_t id;
    char code[3];
};
languageName userLanguage();

// Whether failures can be written as a line on standard output (POSIX:
// always; Windows: the process has a console with a title, or it is the
// console program and its standard output is a file or a pipe, so that an
// unattended run never waits on a message box).
bool hasConsole();
// Writes UTF-8 text to standard output or standard error, converted to what
// the stream expects (a console's code page on Windows).
void writeOutput(bool toStandardError, const char* utf8);
// Passes on length bytes of the Java VM's own output, which the VM meant
// for its C stream vmStream. POSIX: that stream (the VM shares the C
// library); Windows: standard error, since the VM's C runtime is not this
// program's and its streams cannot be used here.
void writeVmOutput(void* vmStream, const char* text, std::size_t length);
// Shows a modal error box with a UTF-8 text and caption; returns when the
// user closes it (at once where no box can be shown).
void showErrorBox(const char* utf8Text, const char* utf8Caption);

// Gives the process the AppUserModelID id (UTF-8), by which the shell
// groups its windows and pins it, before any window exists. Windows only;
// false when the system refuses it or has no such identity.
bool setApplicationId(const char* id);
// Connects a program without a console of its own to the console of the
// process that started it, when there is one, for standard streams that
// lead nowhere (those redirected to a file or a pipe stay). Windows only;
// false when there is nothing to attach to.
bool attachParentConsole();

// The box that tells a user that no Java runtime fits, with a way out: a
// button that opens the download page, one that lets the user choose a
// runtime's folder (when offerChoice), and one that closes it. Windows: a
// task dialog; POSIX: zenity, else kdialog, on the user's display. UTF-8
// texts, borrowed.
struct runtimeBoxTexts {
    const char* text;
    const char* caption;
    const char* openLabel;
    const char* chooseLabel;
    const char* closeLabel;
};
enum class runtimeBoxAnswer { close, openAddress, chooseRuntime };
// False when no such box can be shown here (nothing was shown); else true
// once the user has answered.
bool showRuntimeBox(const runtimeBoxTexts& texts, bool offerChoice, runtimeBoxAnswer& answer);
// Whether chooseFolder can ask the user here.
bool canChooseFolder();
// Asks the user for a folder in a dialog titled title (UTF-8); the folder
// (caller-owned), or null when the user cancels or no dialog can be shown.
char* chooseFolder(const char* title);
// Opens an https address in the user's browser: Windows through the shell;
// POSIX with xdg-open, else gio open, started without a shell and without
// waiting. False when nothing could be started.
bool openAddress(const char* address);

// Whether path names an existing regular file.
bool isFile(const char* path);

// The size and last-modification time of a regular file; false for
// anything else or when it cannot be told. The time counts in the
// system's own unit (nanoseconds on POSIX, 100 ns on Windows), so it
// tells a changed file from the same file and is not for display.
struct fileFacts {
    std::int64_t size;
    std::int64_t modified;
};
bool regularFileFacts(const char* path, fileFacts& facts);

// The user's folder for caches (caller-owned): $XDG_CACHE_HOME/zembraw, else
// $HOME/.cache/zembraw (POSIX), %LOCALAPPDATA%\ZembraW\classcache (Windows);
// null when the variables name no absolute folder.
char* userClassCacheFolder();
// The user's settings folder for the program called name (caller-owned):
// %APPDATA%\<name> (Windows); $XDG_CONFIG_HOME/<name>, else
// $HOME/.config/<name> (POSIX; a relative XDG_CONFIG_HOME is ignored); null
// when the variables name no folder.
char* userSettingsFolder(const char* name);
// Whether anything (a file, a folder, a FIFO, a device) is at path, a link
// followed.
bool pathExists(const char* path);
// Creates path as a folder, with every missing folder above it; true when
// it is a folder now.
bool makeFolders(const char* path);
// The user's private folder in folder, made when missing (with folder and
// its parents): a folder named for the user, made with access for the user
// alone. It is used only when it is the user's own and nobody else can
// write it (POSIX: owned by the user, no link, no write for group or
// others; Windows: the user's owner SID, no reparse point, and no
// entry of its access list grants write to anyone but the user, the
// system and the administrators). made: path holds its path.
enum class privateFolderResult { made, cannotMake, notPrivate };
privateFolderResult privateFolder(const char* folder, ownedText& path);
// Whether path is a regular file (no link), owned by the user and
// writable by nobody else, by the same rules.
bool isPrivateFile(const char* path);
// Puts the file from in place of to, whole: a reader sees the old file or
// the new one. False when it cannot (to open elsewhere on Windows, another
// file system); from is then left as it is.
bool replaceFile(const char* from, const char* to);
// Writes data as the whole new content of path, created when missing
// (readable by everyone, as a cache file may be). False when the file
// cannot be written whole.
bool writeWholeFile(const char* path, const char* data, std::size_t size);

// An exclusive lock on a lock file, taken without waiting, held until the
// object goes (or the process ends). The file is created when missing and
// is left in place.
class fileLock {
public:
    explicit fileLock(const char* path);
    ~fileLock();
    fileLock(const fileLock&) = delete;
    fileLock& operator=(const fileLock&) = delete;
    // Whether this process holds the lock: false when the file cannot be
    // created or opened, or when another holds the lock.
    bool held() const;

private:
    std::intptr_t handle_;
};
// The full path, with every link resolved (POSIX; Windows: made absolute),
// of the first program called name in the directories of PATH, or null
// (caller-owned).
char* findProgramOnPath(const char* name);

// Loads a library of a Java runtime by path; null when it cannot be loaded.
// Never unloaded. javaHome is the home of the runtime it belongs to, or
// null. Windows: the DLLs it imports are looked for beside it, in
// javaHome's bin folder (where a runtime keeps its C runtime DLLs), in the
// program's folder and in the system folder, never in the current folder
// or on PATH; a bare file name is looked for in the last two. POSIX: the
// library's own run path finds its neighbours (javaHome is not used); its
// symbols are global, as the runtime's libraries expect.
void* loadLibrary(const char* path, const char* javaHome);
// The address of an exported symbol, or null.
void* findSymbol(void* library, const char* name);

// Whether a display to show windows on exists: DISPLAY is set (POSIX);
// always on Windows.
bool hasDisplay();
// The scale of the primary display, as the Java runtime's splash screen
// takes it: J2D_UISCALE, else GDK_SCALE, whole numbers of at least 1
// (POSIX); the screen's pixels per inch over 96 (Windows); 1 when unknown.
float displayScale();

enum class startResult { started, failed, tooLong };
// Starts program as a new process whose argument vector is exactly argv
// (argc entries, argv[0] first), inheriting the environment. POSIX: the new
// process gets descriptors 0, 1 and 2 and no other; Windows: it inherits
// the inheritable handles. Does not wait. tooLong (Windows) when the
// arguments do not fit a command line; failed when the process cannot be
// created.
startResult startProgram(const char* program, int argc, char** argv);

#if !defined(_WIN32)
// Runs program with the argument vector argv (argc entries, argv[0] first,
// then a null pointer) and waits for it to end, at most timeoutMillis; one
// that takes longer is killed. Its standard input, output and error are the
// null device, and it gets no other descriptor. True when it ended by itself
// with exit code 0.
bool runQuietly(const char* program, int argc, char** argv, int timeoutMillis);
#endif

// Runs program with the argument vector argv (argv[0] first,
// null-terminated) in place of this process: POSIX replaces the process's
// image, with descriptors 0, 1 and 2 and no other; Windows starts it with
// the inheritable handles, waits for it and ends this process with its
// exit code. Returns only when that cannot be done.
void replaceProcess(const char* program, char** argv);

// Starts program as a detached process whose argument vector is exactly
// argv (argv[0] first, null-terminated), with this process's environment
// and the environment variable variable set to value: in a new session
// (Windows: a new process group, no console, no window), at the lowest
// priority, with the null device on its standard input, output and error
// (Windows: none), and no other descriptor or handle of this process's.
// Does not wait; true when the process was created.
bool startDetached(const char* program, char** argv, const char* variable, const char* value);

// Masks every floating-point exception, selects 53-bit precision and
// rounding to nearest on the x87 unit (control word bits 0x023F under the
// mask 0x0F3F), where the processor has one.
void setFloatingPointControl();

// Runs body(context) on the thread that is to host the Java VM and returns
// when it has finished. stackSize is the stack that thread is to have in
// bytes, 0 for the system's choice. POSIX: a new thread, since the VM
// treats the primordial thread as a second-class host, with a stack of
// stackSize (rounded up to whole pages) and no guard page of the thread
// library's (the VM sets its own guard zones), else of the thread
// library's default size; Windows: the calling thread, or with a
// stackSize a new thread of that size. Where no such thread can be made,
// the calling thread.
void runOnVmThread(void (*body)(void*), void* context, std::size_t stackSize);

// The socket library: started and released once per forwarding.
void startSockets();
void stopSockets();

#if defined(_WIN32)
// Whether the process at the far end of the local TCP connection from
// 127.0.0.1:peerPort to 127.0.0.1:localPort runs as this process's user;
// false when that cannot be told (no such connection, or the system names
// no owner for it, as Wine does for every socket).
bool peerIsSameUser(int peerPort, int localPort);
#endif

enum class sendResult { sent, noHost, noSocket, sendFailed, closeFailed, timedOut, otherUser };
// Sends bytes over one new TCP connection to host:port, then ends its own
// side and waits until the peer has closed the connection, all within
// timeoutMillis. A peer that cannot be reached, refuses or drops the
// connection before the bytes are out gives sendFailed; one that takes
// longer (a full accept queue, a peer that never reads or never closes)
// gives timedOut. Before anything is sent, the socket listening on the
// port must belong to the user this process runs as; otherUser when it
// does not (or when the system shows no such listener). Never raises a
// signal for a closed peer.
sendResult sendOverTcp(const char* host, int port, const char* bytes, std::size_t count,
                       int timeoutMillis);

}  // namespace platform
