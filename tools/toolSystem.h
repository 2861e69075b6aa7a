// The operating-system services that zembundle needs, implemented once per
// platform (toolSystem-posix.cc, toolSystem-win32.cc).
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// The arguments as UTF-8: on Windows from the wide command line (argv is in
// the ANSI code page there), elsewhere argv itself.
std::vector<std::string> utf8Arguments(int argc, char** argv);

// A UTF-8 text in the form that argv has (the ANSI code page on Windows,
// elsewhere the text itself). False when a character of it has no such
// form.
bool nativeFromUtf8(const std::string& utf8, std::string& native);

// Creates the file at path for writing, only if nothing of that name exists
// (a file, a folder or a link, dangling or not, is never opened or
// followed). Null with errno set when it cannot be created.
std::FILE* createExclusive(const std::filesystem::path& path);

// Creates a folder that only its owner can enter (on Windows: as its parent
// allows). False with errno set when it cannot be created.
bool createPrivateFolder(const std::filesystem::path& path);

// Removes a file or an empty folder; safe inside a signal handler.
void removeFromHandler(const std::filesystem::path::value_type* path, bool folder);

// Makes handler the action of SIGINT and SIGTERM (and SIGHUP where it
// exists); a signal that the caller ignores (nohup) stays ignored.
void catchInterruptions(void (*handler)(int));

// Holds those signals back until releaseInterruptions (one holder at a
// time; a no-op where signals cannot be held).
void holdInterruptions();
void releaseInterruptions();

// Whether path is a file that can be run as a program.
bool isRunnable(const std::filesystem::path& path);

// How a program started by runWithSecret names the file it reads the
// secret from: "/dev/fd/3" (a pipe on descriptor 3) or "-" (its standard
// input, on Windows).
const char* secretSource();

// Runs program with args (args[0] is not the program), the secret readable
// through secretSource(), its standard output and error in log (a new
// file); the program's exit code. Raises bundleError when it cannot start.
int runWithSecret(const std::filesystem::path& program, const std::vector<std::string>& args,
                  const std::string& secret, const std::filesystem::path& log);
