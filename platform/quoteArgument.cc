#include "platform/quoteArgument.h"

#include "config/strings.h"

namespace platform {

static void appendQuoted(stringBuffer& line, const char* argument) {
    line.appendChar('"');
    std::uint32_t backslashes = 0;
    for (const char* p = argument;; ++p) {
        if (*p == '\\') {
            ++backslashes;
            continue;
        }
        if (*p == 0 || *p == '"') {
            // Backslashes before a quote are escapes: double the run so that
            // it stands for itself, then escape an embedded quote.
            for (std::uint32_t i = 0; i < backslashes; ++i) line.append("\\\\");
            if (*p == 0) break;
            line.append("\\\"");
        } else {
            for (std::uint32_t i = 0; i < backslashes; ++i) line.appendChar('\\');
            line.appendChar(*p);
        }
        backslashes = 0;
    }
    line.appendChar('"');
}

char* quoteArgument(const char* argument) {
    stringBuffer line;
    appendQuoted(line, argument);
    return line.toString();
}

char* windowsCommandLine(int argc, const char* const* argv) {
    stringBuffer line;
    line.appendChar('"');
    line.append(argv[0]);
    line.appendChar('"');
    for (int i = 1; i < argc; ++i) {
        line.appendChar(' ');
        appendQuoted(line, argv[i]);
    }
    return line.toString();
}

}  // namespace platform
