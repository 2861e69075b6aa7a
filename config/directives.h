// The directive set: configFile::applyLine parses one line and applies it
// through the table of directives.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads a decimal number as the "restartcode" and "socket" directives do:
// blanks skipped, an optional sign, digits up to the first non-digit; no
// digits give 0, and the value wraps at 32 bits.
std::int32_t parseDirectiveNumber(const char* text);
// Whether the number that parseDirectiveNumber reads from text, read
// without wrapping, is a TCP port: 1 to 65535. Trailing text after the
// digits is ignored, as that function does.
bool isPortNumber(const char* text);

// Whether text is an address a "javadownload" directive may name: "https://"
// (letter case ignored), a host, and no blank, control byte or double quote
// anywhere.
bool isDownloadAddress(const char* text);

// The longest AppUserModelID the system takes, in UTF-16 code units.
constexpr std::size_t maxAppUserModelIdLength = 128;
// The length of UTF-8 text in UTF-16 code units.
std::size_t utf16Length(const char* text);
