#include "vmhost/vmOptions.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr std::uint64_t largestStack = std::uint64_t{1} << 30;

// The size that text names, or 0 when it names none within largestStack.
std::uint64_t parseSize(const char* text) {
    std::uint64_t value = 0;
    const char* p = text;
    if (*p < '0' || *p > '9') return 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + static_cast<std::uint64_t>(*p - '0');
        if (value > largestStack) return 0;
    }
    int shift = 0;
    switch (*p) {
    case 'k':
    case 'K':
        shift = 10;
        break;
    case 'm':
    case 'M':
        shift = 20;
        break;
    case 'g':
    case 'G':
        shift = 30;
        break;
    case 't':
    case 'T':
        shift = 40;
        break;
    case 0:
        break;
    default:
        return 0;
    }
    if (shift != 0 && *++p != 0) return 0;
    if (shift >= 40 || (value << shift) > largestStack) return 0;
    return value << shift;
}

}  // namespace

std::size_t requestedStackSize(const stringArray& options) {
    for (int i = options.size(); i-- > 0;) {
        if (std::strncmp(options[i], "-Xss", 4) == 0) {
            return static_cast<std::size_t>(parseSize(options[i] + 4));
        }
    }
    return 0;
}

std::size_t vmThreadStackSize(const stringArray& options) {
    constexpr std::size_t smallestStack = 64 * 1024;
    std::size_t requested = requestedStackSize(options);
    if (requested == 0) return 0;
    return requested < smallestStack ? smallestStack : requested;
}

const char javaLauncherOption[] = "-Dsun.java.launcher=SUN_STANDARD";

char* javaCommandOption(const char* mainClass, const stringArray& arguments) {
    stringBuffer option;
    option.append("-Dsun.java.command=");
    ownedText dotted(duplicateString(mainClass));
    for (char* p = dotted.get(); *p != 0; ++p) {
        if (*p == '/') *p = '.';
    }
    option.append(dotted.get());
    for (int i = 0; i < arguments.size(); ++i) {
        option.append(" ");
        option.append(arguments[i]);
    }
    return option.toString();
}

char* joinPath(const char* prefix, const stringArray& list) {
    // The length first, so that a class path of ten thousand entries is
    // copied once, into one allocation. (Every entry is a text in memory
    // with its NUL, so the sum cannot pass what a size holds.)
    const std::size_t prefixLength = std::strlen(prefix);
    const std::size_t separatorLength = std::strlen(classPathSeparator);
    std::size_t total = prefixLength;
    for (int i = 0; i < list.size(); ++i) {
        if (i != 0) total += separatorLength;
        total += std::strlen(list[i]);
    }
    ownedText joined(new char[total + 1]);
    std::memcpy(joined.get(), prefix, prefixLength);
    char* end = joined.get() + prefixLength;
    for (int i = 0; i < list.size(); ++i) {
        if (i != 0) {
            std::memcpy(end, classPathSeparator, separatorLength);
            end += separatorLength;
        }
        const std::size_t length = std::strlen(list[i]);
        std::memcpy(end, list[i], length);
        end += length;
    }
    *end = 0;
    return joined.release();
}

void splitOptionText(const char* text, stringArray& words) {
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (const char* c = text; *c != 0; ++c) {
        if (quote != 0) {
            if (*c == quote) {
                quote = 0;
            } else {
                word += *c;
            }
        } else if (*c == '\'' || *c == '"') {
            quote = *c;
            inWord = true;
        } else if (*c == ' ' || (*c >= '\t' && *c <= '\r')) {
            if (inWord) words.add(duplicateString(word.c_str()));
            word.clear();
            inWord = false;
        } else {
            word += *c;
            inWord = true;
        }
    }
    if (inWord) words.add(duplicateString(word.c_str()));
}
