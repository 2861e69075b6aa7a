// What a library file's header says about its code, read without loading
// it: the runtime search passes over a VM library that this program cannot
// load, and a library that failed to load is explained by its bitness.
#pragma once

#include <cstdint>

// What a library file's header says about its code: the format, 32 or 64
// bits, and the processor (the PE machine field, or the ELF e_machine).
struct libraryKind {
    enum class format { unknown, pe, elf };
    format fileFormat = format::unknown;
    int bits = 0;
    std::uint16_t machine = 0;

    bool operator==(const libraryKind& other) const {
        return fileFormat == other.fileFormat && bits == other.bits && machine == other.machine;
    }
};

// The kind of the library at path, from its header alone (nothing is
// loaded); format unknown when the file cannot be read or is neither a PE
// nor an ELF file.
libraryKind libraryKindOf(const char* path);
// The kind of this program's own code.
libraryKind programKind();
