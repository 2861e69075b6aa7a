// Reading one entry of a ZIP archive (a jar) from a file, also when other
// data stands in front of the archive, as in a program with its jar
// appended: the central directory's offsets are then taken from where the
// end record finds it, as a Java runtime does.
#pragma once

#include <cstddef>
#include <string>

enum class jarEntryResult {
    found,
    noArchive,    // the file cannot be read or holds no ZIP archive
    missing,      // the archive has no entry of that name
    damaged,      // a header or the compressed data is wrong
    badChecksum,  // the data does not match its CRC-32
    otherMethod,  // compressed otherwise than stored or deflated
    tooLarge,     // larger than the caller's limit, or a ZIP64 entry
};

// The bytes of the entry called name (compared byte for byte, or without
// regard to ASCII letter case when ignoreCase) in the archive at path,
// stored or deflated and checked against its CRC-32, in bytes. The entry is
// read only when it is at most limit bytes, inflated or not, and the
// central directory at most 64 MiB.
jarEntryResult readJarEntry(const char* path, const char* name, std::size_t limit,
                            std::string& bytes, bool ignoreCase = false);

// The text of a result for a trace line or message ("missing", "damaged",
// ...).
const char* describeJarEntryResult(jarEntryResult result);
