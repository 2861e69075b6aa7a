// Fuzzes stringBuffer::appendEscaped. The input is cut at its zero bytes
// into texts, which are appended one after the other, escaped, behind a
// short plain prefix. The buffer must then hold only printable 7-bit ASCII,
// and reading it back as a Java properties reader reads an escaped text (a
// doubled backslash is one backslash, \u00xx the byte xx) must give the
// prefix and the texts exactly.
#include <cstdint>
#include <string>

#include "config/strings.h"
#include "fuzzTesting.h"

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;  // the escapes use lowercase digits only
}

// The bytes an escaped text stands for; stops the run on anything that is
// not printable ASCII, a doubled backslash or a \u00xx escape.
std::string unescape(const std::string& escaped) {
    std::string text;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        const char c = escaped[i];
        if (c < 0x20 || static_cast<unsigned char>(c) > 0x7F) {
            fuzzFailure("escaped text holds byte " + std::to_string(static_cast<unsigned char>(c)));
        }
        if (c != '\\') {
            text += c;
        } else if (escaped.compare(i, 2, "\\\\") == 0) {
            text += '\\';
            i += 1;
        } else if (escaped.compare(i, 4, "\\u00") == 0 && i + 5 < escaped.size() &&
                   hexValue(escaped[i + 4]) >= 0 && hexValue(escaped[i + 5]) >= 0) {
            text += static_cast<char>(hexValue(escaped[i + 4]) << 4 | hexValue(escaped[i + 5]));
            i += 5;
        } else {
            fuzzFailure("stray backslash at " + std::to_string(i) + " of \"" + escaped + "\"");
        }
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string prefix = "key=";
    stringBuffer buffer;
    buffer.append(prefix.c_str());
    std::string expected;
    std::string text;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i < size && data[i] != 0) {
            text += static_cast<char>(data[i]);
            continue;
        }
        buffer.appendEscaped(text.c_str());
        expected += text;
        text.clear();
    }
    if (buffer.length > buffer.capacity) fuzzFailure("length above capacity");
    ownedText escaped(buffer.toString());
    const std::string written(escaped.get(), buffer.length);
    if (written.compare(0, prefix.size(), prefix) != 0) fuzzFailure("the prefix was overwritten");
    const std::string readBack = unescape(written.substr(prefix.size()));
    if (readBack != expected) fuzzFailure("escaped text reads back as \"" + readBack + "\"");
    return 0;
}
