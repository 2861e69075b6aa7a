// Helpers shared by the fuzz targets.
#pragma once

#include <cstddef>
#include <string>

// A private directory of this fuzzing process, made on first use under
// $TMPDIR (or /tmp) and removed with everything in it when the process ends
// normally. Whatever a target writes goes below it.
const std::string& scratchDirectory();

// Writes size bytes to path, replacing the file; stops the process when
// that fails, since a target cannot run without its file.
void writeFile(const std::string& path, const void* data, std::size_t size);
void writeFile(const std::string& path, const std::string& content);

// Names of the entries of directory (without "." and "..").
std::string listDirectory(const std::string& directory);

// Reports a broken property with its details and aborts, so that libFuzzer
// saves the input that showed it.
[[noreturn]] void fuzzFailure(const std::string& what);
