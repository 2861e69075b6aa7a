// The directive reader: takes one directive text, splits it into lines and
// applies each line at once to a launcher.
#pragma once

#include <cstdint>

#include "config/strings.h"
#include "platform/platform.h"

class javaVm;

// Opens path for reading, or raises "Unable to open '%s'" with the path.
// The file closes when the returned object goes.
// (Returned through a pointer since the handle class cannot be copied.)
std::unique_ptr<platform::readFile> openForRead(const char* path);
// Size of the named file; raises as openForRead does.
std::int32_t fileSize(const char* path);
// A new block of count + 1 bytes read from offset, NUL-terminated after the
// bytes actually read (a short read gives a shorter text, and the bytes past
// it are zero, so that the whole block is defined); raises as openForRead.
char* readBlock(const char* path, std::int64_t offset, std::int32_t count);

// Calls line(start, stop) with every line of text (char or const char):
// any run of CR and LF ends a line (so an empty line gives no call), and
// the blanks (space, tab) around it are left out of [start, stop). The next
// line is found before line is called, so line may write a NUL at stop.
template <typename character, typename handler>
void eachTrimmedLine(character* text, handler line) {
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    auto isLineBreak = [](char c) { return c == '\r' || c == '\n'; };
    character* position = text;
    while (*position != 0) {
        character* end = position;
        while (*end != 0 && !isLineBreak(*end)) ++end;
        character* next = end;
        while (isLineBreak(*next)) ++next;
        character* start = position;
        while (start < end && isBlank(*start)) ++start;
        character* stop = end;
        while (stop > start && isBlank(stop[-1])) --stop;
        line(start, stop);
        position = next;
    }
}

// The deepest an include may nest: the files that a top-level text includes
// are 1 deep. Each level holds a reader on the stack, so the limit keeps a
// chain of includes from running the process out of stack.
constexpr int maxIncludeDepth = 1000;

class configFile {
public:
    // Reads the whole file fileName (taken over). includer is the reader whose
    // include line builds this one, or null; a file that one of the includers
    // is still reading fails as an include cycle, and a file nested deeper
    // than maxIncludeDepth fails before it is opened.
    configFile(char* fileName, javaVm* target, const configFile* includer = nullptr);
    // A reader over text (taken over, NUL-terminated) that belongs to the
    // file fileName (taken over); nothing is read from disk.
    configFile(char* fileName, javaVm* target, char* text);
    ~configFile();
    configFile(const configFile&) = delete;
    configFile& operator=(const configFile&) = delete;

    // Applies every line of the text in order; a failure in any line leaves
    // the earlier lines applied and propagates.
    void process();
    // Parses one trimmed line (modified in place) and applies it.
    void applyLine(char* line);

    // The directives that work on whole files and directories.
    void includeFile(const char* argument);
    void includeDirectory(const char* argument);
    void addJars(const char* argument, bool boot);

    javaVm* target;
    char* fileName;
    char* baseDirectory;
    char* text;
    const configFile* includer = nullptr;

private:
    // Raises the include-cycle failure when path is being read by this
    // reader or by one of its includers, and the depth failure when a file
    // that this reader includes would nest deeper than maxIncludeDepth.
    void checkCanInclude(const char* path) const;
};
