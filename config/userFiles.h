// The user's own files for a program: the VM options file, which adds VM
// options after the directives', and the settings file, which remembers the
// Java runtime the user chose. Both lie in the user's settings folder for
// the program and are named after it.
#pragma once

#include <cstdint>

#include "config/strings.h"

class javaVm;

// The largest user file that is read; a larger one is refused.
constexpr std::int64_t maxUserFileSize = 1024 * 1024;

// The program's name as the user's files carry it (caller-owned): the last
// component of programPath, without its extension on Windows ("App.exe"
// gives "App"), whole on POSIX, where a program has no extension.
char* userProgramName(const char* programPath);
// The path of the user's file "<folder>/<name><suffix>" for the program at
// programPath (caller-owned), or null when the system names no settings
// folder for the user.
char* userFilePath(const char* programPath, const char* suffix);

// The whole text of a user's file (caller-owned), or null when nothing is
// at path. Raises "Unable to open '%s'" when something is there that is not
// a readable regular file (a folder, a FIFO, a device), and the too-large
// failure when the file holds more than maxUserFileSize bytes. A UTF-8 byte
// order mark at its start is dropped.
char* readUserFile(const char* path);

// Adds the VM options of the user's options file to launcher's vmParams,
// after those the directives gave: one option a line, blanks around it
// dropped, empty lines and lines that begin with '#' skipped. Does nothing
// when the directives turned the file off or when there is none; raises as
// readUserFile does. Traces which file it read.
void addUserVmOptions(javaVm& launcher, const char* programPath);

// The value of key in the text of a settings file ("key=value" lines), a
// new text (caller-owned), or null when no line gives it a value; the
// last such line counts.
char* settingsValue(const char* text, const char* key);
