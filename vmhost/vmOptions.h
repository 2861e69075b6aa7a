// VM options that the launcher reads or composes the way the JDK's own
// launcher does.
#pragma once

#include <cstddef>

#include "config/strings.h"

// The stack size in bytes that the last "-Xss<size>" among options asks for
// (a number with an optional k, m, g or t suffix, either case, as the VM
// reads it), for the thread that creates the VM; 0 when no option asks for
// one, or the last one is not a size of at most 1 GiB (the VM then refuses
// it itself).
std::size_t requestedStackSize(const stringArray& options);

// The stack of the thread that creates the VM as the JDK's launcher sizes
// it from -Xss: what the last one asks for, but at least 64 KiB (so that
// the VM lives long enough to refuse a size too small for it); 0 without
// one (the VM's own default applies then).
std::size_t vmThreadStackSize(const stringArray& options);

// "-Dsun.java.launcher=SUN_STANDARD": the property with which the JDK's
// launcher names itself, and which the runtime reads to know it was
// started as by its own launcher.
extern const char javaLauncherOption[];

// "-Dsun.java.command=" with the main class in dotted form and each
// argument after one blank, as the JDK's launcher sets it for the tools
// that name a running application (jps, jcmd). Caller-owned.
char* javaCommandOption(const char* mainClass, const stringArray& arguments);

// A class path option: prefix, then the entries of list with
// classPathSeparator between neighbours. Caller-owned.
char* joinPath(const char* prefix, const stringArray& list);

// Appends the words of text to words, split at blanks as the JDK's
// launcher splits JDK_JAVA_OPTIONS and the VM JAVA_TOOL_OPTIONS: a word may
// hold blanks inside single or double quotes, which are dropped.
void splitOptionText(const char* text, stringArray& words);
