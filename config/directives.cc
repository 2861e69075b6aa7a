#include "config/directives.h"

#include <cstring>

#include "config/configFile.h"
#include "config/environment.h"
#include "config/javaVersion.h"
#include "config/settings.h"
#include "driver/catalogue.h"

namespace {

// A path argument made absolute against the directory of the reading text.
char* resolved(const configFile& reader, const char* argument) {
    return resolvePath(reader.baseDirectory, argument);
}

// The feature version of a minjava or maxjava argument; raises "Invalid
// Java version" for anything that is not one.
int javaVersionArgument(const char* argument) {
    int version = parseJavaVersionArgument(argument);
    if (version == 0) raiseFailure(msg::badJavaVersion, argument);
    return version;
}

struct directive {
    const char* name;
    void (*apply)(configFile& reader, const char* argument);
};

// Looked up in this order, byte for byte, case significant.
const directive directives[] = {
    {"include", [](configFile& reader, const char* argument) { reader.includeFile(argument); }},
    {"includedir",
     [](configFile& reader, const char* argument) { reader.includeDirectory(argument); }},
    {"addpath",
     [](configFile& reader, const char* argument) {
         reader.target->addClassPath(resolved(reader, argument));
     }},
    {"addjars", [](configFile& reader, const char* argument) { reader.addJars(argument, false); }},
    {"addbootpath",
     [](configFile& reader, const char* argument) {
         reader.target->addBootClassPath(resolved(reader, argument));
     }},
    {"addbootjars",
     [](configFile& reader, const char* argument) { reader.addJars(argument, true); }},
    {"addskippath",
     [](configFile& reader, const char* argument) {
         reader.target->addSkipPath(resolved(reader, argument));
     }},
    {"vmparam", [](configFile& reader,
                   const char* argument) { reader.target->addVmParam(duplicateString(argument)); }},
    {"addopens", [](configFile& reader,
                    const char* argument) { reader.target->addOpens(duplicateString(argument)); }},
    {"addexports",
     [](configFile& reader, const char* argument) {
         reader.target->addExports(duplicateString(argument));
     }},
    {"mainclass",
     [](configFile& reader, const char* argument) {
         reader.target->setMainClass(duplicateString(argument));
     }},
    {"javapath",
     [](configFile& reader, const char* argument) {
         reader.target->setJavaPath(resolved(reader, argument));
     }},
    {"searchjava", [](configFile& reader, const char*) { reader.target->setSearchJava(); }},
    {"minjava",
     [](configFile& reader, const char* argument) {
         reader.target->setMinJava(javaVersionArgument(argument));
     }},
    {"maxjava",
     [](configFile& reader, const char* argument) {
         reader.target->setMaxJava(javaVersionArgument(argument));
     }},
    {"splash",
     [](configFile& reader, const char* argument) {
         reader.target->setSplash(duplicateString(argument), resolved(reader, argument));
     }},
    {"copyenv", [](configFile& reader, const char* argument) { copyEnv(reader, argument); }},
    {"exportenv", [](configFile& reader, const char*) { exportEnv(reader); }},
    {"addparam",
     [](configFile& reader, const char* argument) {
         reader.target->addAppParam(duplicateString(argument));
     }},
    {"clearparams", [](configFile& reader, const char*) { reader.target->clearParams(); }},
    {"leadparam",
     [](configFile& reader, const char* argument) {
         reader.target->addLeadParam(duplicateString(argument));
     }},
    {"restartcode",
     [](configFile& reader, const char* argument) {
         reader.target->setRestartCode(parseDirectiveNumber(argument));
     }},
    {"classcache",
     [](configFile& reader, const char* argument) {
         reader.target->setClassCache(*argument != 0 ? resolved(reader, argument) : nullptr);
     }},
    {"aotcache",
     [](configFile& reader, const char* argument) {
         reader.target->setAotCache(*argument != 0 ? resolved(reader, argument) : nullptr);
     }},
    {"socket",
     [](configFile& reader, const char* argument) {
         // The property carries the text as written, not the number read.
         if (!isPortNumber(argument)) raiseFailure(msg::badSocketPort, argument);
         reader.target->setSocketPort(parseDirectiveNumber(argument));
         reader.target->addVmParam(concatStrings("-Dtarvik.socket=", argument));
     }},
    {"uservmoptions",
     [](configFile& reader, const char* argument) {
         if (std::strcmp(argument, "on") != 0 && std::strcmp(argument, "off") != 0)
             raiseFailure(msg::badUserVmOptions, argument);
         reader.target->userVmOptions = std::strcmp(argument, "on") == 0;
     }},
    {"javadownload",
     [](configFile& reader, const char* argument) {
         if (!isDownloadAddress(argument)) raiseFailure(msg::badJavaDownload, argument);
         reader.target->setJavaDownload(duplicateString(argument));
     }},
    {"appusermodelid",
     [](configFile& reader, const char* argument) {
         if (*argument == 0 || utf16Length(argument) > maxAppUserModelIdLength)
             raiseFailure(msg::badAppUserModelId, argument);
         reader.target->setAppUserModelId(duplicateString(argument));
     }},
};

bool isWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

bool isPortNumber(const char* text) {
    while (isWhiteSpace(*text)) ++text;
    if (*text == '+') ++text;
    // Counted without wrapping: the number read must itself lie in range.
    long value = 0;
    for (; *text >= '0' && *text <= '9' && value <= 65535; ++text)
        value = value * 10 + (*text - '0');
    return value >= 1 && value <= 65535 && !(*text >= '0' && *text <= '9');
}

std::size_t utf16Length(const char* text) {
    std::size_t units = 0;
    for (const char* c = text; *c != 0; ++c) {
        unsigned char byte = static_cast<unsigned char>(*c);
        // A continuation byte adds nothing; a four-byte sequence needs two
        // units (a surrogate pair).
        if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

bool isDownloadAddress(const char* text) {
    // An https address with a host, and nothing in it that a browser, a
    // shell or a command line would take for the end of the address.
    const char scheme[] = "https://";
    for (std::size_t i = 0; i + 1 < sizeof scheme; ++i) {
        if (asciiLower(text[i]) != scheme[i]) return false;
    }
    const char* host = text + sizeof scheme - 1;
    if (*host == 0 || *host == '/' || *host == '?' || *host == '#') return false;
    for (const char* c = text; *c != 0; ++c) {
        unsigned char byte = static_cast<unsigned char>(*c);
        if (byte <= ' ' || byte == 0x7F || byte == '"') return false;
    }
    return true;
}

void configFile::applyLine(char* line) {
    if (*line == 0 || *line == '#') return;
    // Only a space ends the name: a tab belongs to it.
    const char* argument = "";
    if (char* space = std::strchr(line, ' ')) {
        *space = 0;
        argument = space + 1;
        while (*argument == ' ' || *argument == '\t') ++argument;
    }
    for (const directive& candidate : directives) {
        if (std::strcmp(line, candidate.name) == 0) {
            candidate.apply(*this, argument);
            return;
        }
    }
    raiseFailure(msg::unknownDirective, line);
}

std::int32_t parseDirectiveNumber(const char* text) {
    while (isWhiteSpace(*text)) ++text;
    bool negative = *text == '-';
    if (*text == '+' || *text == '-') ++text;
    // Unsigned arithmetic wraps at 32 bits where a signed one would overflow.
    std::uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10u + static_cast<std::uint32_t>(*text - '0');
    }
    if (negative) value = 0u - value;
    return static_cast<std::int32_t>(value);
}
