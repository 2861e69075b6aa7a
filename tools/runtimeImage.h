// The Java runtime a bundle ships beside its program: a runtime image that
// jlink makes from a JDK with the modules the application needs, and the
// release folder (the program and that runtime) written as one zip.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct runtimeRequest {
    std::filesystem::path jdkHome;
    std::vector<std::string> addModules;  // the user's, each a module name
    bool stripNativeCommands = false;     // leave out bin/java and the other programs
};

// Whether the directive text has a line with the directive word (the word
// alone, or followed by a blank and its argument).
bool hasDirective(const std::string& directives, const char* word);

// The modules of the image: those the jdeps of the JDK reports for the jar
// (--print-module-deps --ignore-missing-deps, for the JDK's own release of a
// multi-release jar), then the user's, then those the launcher itself needs
// for the directives (java.desktop for "splash"), each once, java.base
// first.
std::vector<std::string> imageModules(const std::string& jdepsOutput,
                                      const std::vector<std::string>& userModules,
                                      const std::string& directives);

// Makes "runtime" in the folder of outputPath with the JDK's jlink:
// --strip-debug --no-header-files --no-man-pages --generate-cds-archive
// (the runtime's own class-data archive); asked to strip the native
// commands, it removes them after jlink, which needs bin/java to make the
// archive. A runtime folder that is there already is replaced once the new
// one is complete. Raises bundleError when the JDK is of another system or
// bitness than the launcher (by the headers of its VM library and of the
// launcher), when its tools cannot run or fail (with their output).
void makeRuntime(const runtimeRequest& request, const std::string& launcherPath,
                 const std::string& jarPath, const std::string& directives,
                 const std::filesystem::path& outputPath);

// Writes zipPath: a folder named top holding the program and, when
// withRuntime, the runtime folder beside it with everything in it, in name
// order, each file deflated (zlib). Entries of a Linux launcher keep their
// POSIX modes (programs stay executable); those of a Windows launcher carry
// none, so the zip does not depend on the system it is made on. Written to
// a temporary file beside it and renamed over it at the end; raises
// bundleError.
void writeReleaseZip(const std::filesystem::path& zipPath, const std::string& top,
                     const std::filesystem::path& program, bool withRuntime, bool windowsLauncher);
