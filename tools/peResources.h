// The face of a Windows program: its icon group MAINICON with its images,
// and its version resource, rewritten inside the program's bytes by one
// portable implementation (the Linux and the Windows zembundle write the
// same bytes). tools/pe/ implements it: the layout and the section's
// rebuild, the resource tree, the icon, the version resource and the
// checksum, one file each.
//
// The program must be a ZembraW launcher: a 32-bit or 64-bit PE program,
// not signed, whose resource section holds MAINICON and a version
// resource, and after which only sections that the loader may discard
// (base relocations, debug information) follow. The resource section is
// rebuilt and grown in place; the sections after it move, and the headers,
// the image size and the data directories follow them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

struct programFace {
    // The images of an .ico file (its bytes); none: the icon stays.
    std::optional<std::string> icon;
    // The version numbers A.B.C.D; none: they stay.
    std::optional<std::array<std::uint16_t, 4>> version;
    // UTF-8 texts of the version resource; none: they stay.
    std::optional<std::string> productName, description, company, copyright;
    // The output's file name, for OriginalFilename, set whenever the version
    // resource is rewritten.
    std::string fileName;

    bool rewritesVersion() const {
        return version || productName || description || company || copyright;
    }
};

// The numbers of a version "A.B.C.D", each at most 65535. Raises
// bundleError otherwise.
std::array<std::uint16_t, 4> parseVersion(const std::string& text);

// Reads an .ico file for programFace::icon. Raises bundleError when it
// cannot be read or is not an icon file (header, directory, and each image
// a PNG or a bitmap lying inside the file).
std::string readIconFile(const std::string& path);

// Rewrites program (the launcher's bytes) with face. Raises bundleError
// (whose text follows the launcher's name) when program is not a launcher
// that can take it, or a text is not UTF-8.
void applyFace(std::string& program, const programFace& face);

// Sets the data of resource id of the numbered type in program (in each
// language it has, or, when it is missing, added in the neutral language)
// to bytes, with the same checks and rebuild as applyFace. Raises
// bundleError as applyFace does.
void replaceResource(std::string& program, std::uint16_t type, std::uint16_t id,
                     const std::string& bytes);

// Raises bundleError, as applyFace does, when program is not an unsigned PE
// program.
void checkProgram(const std::string& program);

// The PE checksum of a whole file held in bytes: 16-bit words added with
// end-around carry, the checksum field left out, and the file's length
// added.
std::uint32_t peChecksum(const std::string& bytes);

// Writes the PE checksum into the file at path (a program followed by its
// archive). Raises bundleError.
void setChecksum(const std::filesystem::path& path);
