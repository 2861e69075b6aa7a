#include "tools/bundle.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "driver/endRecord.h"
#include "driver/littleEndian.h"
#include "tools/peResources.h"
#include "tools/signing.h"
#include "tools/temporaryFile.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t zip64LocatorSignature = 0x07064B50;  // "PK\6\7"
constexpr std::uint32_t centralSignature = 0x02014B50;       // "PK\1\2"
constexpr std::size_t zip64LocatorLength = 20;

std::uint64_t streamSize(std::istream& in) {
    in.clear();
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (!in || size < 0) {
        throw bundleError("cannot be read");
    }
    return static_cast<std::uint64_t>(size);
}

// count bytes from offset; raises when fewer are there.
std::string readAt(std::istream& in, std::uint64_t offset, std::size_t count) {
    std::string bytes(count, '\0');
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    if (static_cast<std::size_t>(in.gcount()) != count) {
        throw bundleError("cannot be read");
    }
    return bytes;
}

// The last bytes of in that can hold an end record with its comment.
std::string readTail(std::istream& in, std::uint64_t size) {
    std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(size, endRecordReach));
    return readAt(in, size - length, length);
}

// The position in tail of the record nearest the end that starts below
// limit and whose comment reaches the end of tail, or -1: the launcher's
// own search.
std::ptrdiff_t recordBelow(const std::string& tail, std::size_t limit) {
    return findEndRecord(reinterpret_cast<const unsigned char*>(tail.data()), tail.size(), limit);
}

void copyBytes(std::istream& in, std::uint64_t count, std::FILE* out) {
    std::vector<char> chunk(1 << 16);
    while (count > 0 && in) {
        std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(count, chunk.size()));
        in.read(chunk.data(), static_cast<std::streamsize>(step));
        std::size_t got = static_cast<std::size_t>(in.gcount());
        if (std::fwrite(chunk.data(), 1, got, out) != got) {
            break;
        }
        count -= got;
        if (got != step) {
            break;
        }
    }
    if (count > 0) {
        throw bundleError("cannot be read");
    }
}

std::ifstream openInput(const std::string& path, const char* role) {
    std::ifstream in(fs::path(path), std::ios::binary);
    if (!in) {
        throw bundleError(std::string("cannot open the ") + role + " '" + path + "'");
    }
    return in;
}

}  // namespace

endRecord locateEndRecord(std::istream& archive) {
    std::uint64_t size = streamSize(archive);
    if (size < endRecordLength) {
        throw bundleError(
            "is not a ZIP archive: it is shorter than an end-of-central-directory record");
    }
    std::string tail = readTail(archive, size);
    std::uint64_t tailStart = size - tail.size();
    bool sawRecord = false;
    for (std::ptrdiff_t found = recordBelow(tail, tail.size()); found >= 0;
         found = recordBelow(tail, static_cast<std::size_t>(found))) {
        const auto at = static_cast<std::size_t>(found);
        sawRecord = true;
        std::uint64_t offset = tailStart + at;
        std::uint16_t entriesHere = littleEndian16(tail.data() + at + 8);
        std::uint16_t entries = littleEndian16(tail.data() + at + 10);
        std::uint32_t directorySize = littleEndian32(tail.data() + at + 12);
        std::uint32_t directoryOffset = littleEndian32(tail.data() + at + 16);
        bool zip64Locator =
            offset >= zip64LocatorLength &&
            littleEndian32(readAt(archive, offset - zip64LocatorLength, 4).data()) ==
                zip64LocatorSignature;
        if (zip64Locator || entriesHere == 0xFFFF || entries == 0xFFFF ||
            directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) {
            throw bundleError("is a ZIP64 archive, whose end records cannot be rewritten safely");
        }
        // A record-like byte run inside a comment does not describe a
        // central directory that ends where it begins.
        if (static_cast<std::uint64_t>(directoryOffset) + directorySize != offset) {
            continue;
        }
        if (entries > 0 &&
            littleEndian32(readAt(archive, directoryOffset, 4).data()) != centralSignature) {
            continue;
        }
        endRecord record;
        record.offset = offset;
        record.commentLength = littleEndian16(tail.data() + at + 20);
        return record;
    }
    if (sawRecord) {
        throw bundleError(
            "is not a plain ZIP archive: its central directory does not end where its end record "
            "begins "
            "(data in front of the archive, or a damaged archive)");
    }
    throw bundleError(
        "is not a ZIP archive: no end-of-central-directory record with a comment that reaches the "
        "end");
}

bool readArchiveComment(std::istream& program, std::string& comment) {
    std::uint64_t size = streamSize(program);
    if (size < endRecordLength) {
        return false;
    }
    std::string tail = readTail(program, size);
    std::ptrdiff_t at = recordBelow(tail, tail.size());
    if (at < 0) {
        return false;
    }
    // As the launcher takes it: as text, which a zero byte ends.
    comment = tail.substr(static_cast<std::size_t>(at) + endRecordLength);
    comment.resize(std::char_traits<char>::length(comment.c_str()));
    return true;
}

void writeBundle(const std::string& launcherPath, const std::string& jarPath,
                 const std::string& directives, const std::string& outputPath,
                 const programFace* face, const signingKey* key) {
    if (directives.size() > largestArchiveComment) {
        throw bundleError("the directive text is " + std::to_string(directives.size()) +
                          " bytes long; an archive comment holds at most 65535");
    }
    if (directives.find('\0') != std::string::npos) {
        throw bundleError(
            "the directive text holds a zero byte, at which the launcher would stop reading it");
    }
    // A signed program's comment is the directives and a zero byte, at
    // which the launcher stops reading; the signature appended later makes
    // up the rest of the comment (see signing.h).
    std::string comment = directives;
    if (key) {
        comment += '\0';
        if (comment.size() > largestArchiveComment) {
            throw bundleError(
                "the directive text is " + std::to_string(directives.size()) +
                " bytes long; with a signature, the comment holds the text, a zero byte and the "
                "signature in at most 65535 bytes");
        }
    }
    std::ifstream launcher = openInput(launcherPath, "launcher");
    std::uint64_t launcherSize = streamSize(launcher);
    std::ifstream jar = openInput(jarPath, "archive");
    endRecord record;
    try {
        record = locateEndRecord(jar);
    } catch (const bundleError& notUsable) {
        throw bundleError("'" + jarPath + "' " + notUsable.what());
    }
    // A branded or signed program is rewritten in memory first, so that a
    // launcher that cannot take it leaves no output behind.
    std::string program;
    if (face || key) {
        launcher.clear();
        launcher.seekg(0);
        program.assign(std::istreambuf_iterator<char>(launcher), std::istreambuf_iterator<char>());
        if (launcher.bad() || program.size() != launcherSize) {
            throw bundleError("cannot read the launcher '" + launcherPath + "'");
        }
        try {
            if (face) {
                applyFace(program, *face);
            } else {
                checkProgram(program);
            }
        } catch (const bundleError& refused) {
            throw bundleError("the launcher '" + launcherPath + "' " + refused.what());
        }
    }

    fs::path output = fs::path(outputPath);
    temporaryFile temporary(output);
    std::uint64_t lengthField = 0;
    {
        std::FILE* out = temporary.stream();
        if (face || key) {
            if (std::fwrite(program.data(), 1, program.size(), out) != program.size()) {
                throw bundleError("cannot write '" + temporary.path().string() + "'");
            }
        } else {
            launcher.clear();
            launcher.seekg(0);
            try {
                copyBytes(launcher, launcherSize, out);
            } catch (const bundleError&) {
                throw bundleError("cannot read the launcher '" + launcherPath + "'");
            }
        }
        jar.clear();
        jar.seekg(0);
        try {
            copyBytes(jar, record.offset + 20, out);
        } catch (const bundleError&) {
            throw bundleError("cannot read the archive '" + jarPath + "'");
        }
        lengthField = (face || key ? program.size() : launcherSize) + record.offset + 20;
        const std::array<char, 2> length = {static_cast<char>(comment.size() & 0xFF),
                                            static_cast<char>(comment.size() >> 8)};
        std::fwrite(length.data(), 1, 2, out);
        std::fwrite(comment.data(), 1, comment.size(), out);
        temporary.close();
    }
    if (face) {
        setChecksum(temporary.path());
    }
    if (key) {
        signProgram(temporary.path(), lengthField, comment.size(), *key);
    }

    // The launcher takes the record nearest the end whose comment reaches
    // the end; directive text that itself looks like such a record would
    // be read in place of the whole text.
    {
        std::ifstream written(temporary.path(), std::ios::binary);
        std::string readBack;
        if (!readArchiveComment(written, readBack) || readBack != directives) {
            throw bundleError(
                "the directive text holds bytes that look like an end-of-central-directory record; "
                "the launcher would read another comment");
        }
    }

    std::error_code error;
    fs::permissions(temporary.path(), fs::status(fs::path(launcherPath)).permissions(), error);
    if (error) {
        throw bundleError("cannot set the permissions of '" + temporary.path().string() +
                          "': " + error.message());
    }
    fs::rename(temporary.path(), output, error);
    if (error) {
        throw bundleError("cannot replace '" + outputPath + "': " + error.message());
    }
    temporary.keep();
}
