#include "desktop/freedesktop.h"

#include <cstring>
#include <string>
#include <vector>

#include "config/strings.h"

namespace freedesktop {

namespace {

char* copyOf(const std::string& text) { return duplicateBytes(text.data(), text.size()); }

bool isAsciiLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A name part of a file name: only bytes that no desktop tool treats
// specially, so that neither a '/' nor a blank of the program's name or of
// the extension reaches the file system as such.
std::string fileNamePart(const char* text) {
    std::string part;
    for (const char* p = text; *p != 0; ++p) {
        part += isAsciiLetterOrDigit(*p) || *p == '.' || *p == '-' || *p == '_' ? *p : '_';
    }
    return part;
}

std::string lowerCase(std::string text) {
    for (char& c : text) c = asciiLower(c);
    return text;
}

bool isTypeName(const char* begin, const char* end) {
    // A restricted name begins with a letter or digit and has at most 127
    // characters.
    if (begin == end || end - begin > 127 || !isAsciiLetterOrDigit(*begin)) return false;
    for (const char* p = begin; p != end; ++p) {
        if (!isAsciiLetterOrDigit(*p) && std::strchr("!#$&^_.+-", *p) == nullptr) return false;
    }
    return true;
}

// A string value of a desktop entry: backslash, line feed, tab and carriage
// return escaped, and a leading blank kept as \s.
std::string entryValue(const char* text) {
    std::string value;
    for (const char* p = text; *p != 0; ++p) {
        switch (*p) {
        case '\\':
            value += "\\\\";
            break;
        case '\n':
            value += "\\n";
            break;
        case '\t':
            value += "\\t";
            break;
        case '\r':
            value += "\\r";
            break;
        case ' ':
            value += p == text ? "\\s" : " ";
            break;
        default:
            value += *p;
        }
    }
    return value;
}

std::string xmlText(const char* text) {
    std::string escaped;
    for (const char* p = text; *p != 0; ++p) {
        switch (*p) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&apos;";
            break;
        default:
            escaped += *p;
        }
    }
    return escaped;
}

// ------------------------------------------------ mimeapps.list lines

// A line of the list without its line end, and the line end as it was
// ("\n", "\r\n", or none for a last line without one).
struct listLine {
    std::string text;
    std::string end;
};

std::vector<listLine> splitLines(const char* list) {
    std::vector<listLine> lines;
    const char* p = list;
    while (*p != 0) {
        const char* stop = std::strchr(p, '\n');
        if (stop == nullptr) {
            lines.push_back({p, ""});
            break;
        }
        const char* textEnd = stop > p && stop[-1] == '\r' ? stop - 1 : stop;
        lines.push_back({std::string(p, textEnd), std::string(textEnd, stop + 1)});
        p = stop + 1;
    }
    return lines;
}

char* joinLines(const std::vector<listLine>& lines) {
    std::string text;
    for (const listLine& line : lines) text += line.text + line.end;
    return copyOf(text);
}

std::string trimmed(const std::string& text) {
    std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return "";
    std::size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

bool isBlank(const listLine& line) { return trimmed(line.text).empty(); }

bool isHeader(const listLine& line) {
    std::string text = trimmed(line.text);
    return text.size() >= 2 && text.front() == '[' && text.back() == ']';
}

// Where a section and its line for a type lie: the header's index, the
// index after the section's last line, and the type's line (npos when the
// section or the line is missing).
struct place {
    std::size_t header = std::string::npos;
    std::size_t end = 0;
    std::size_t line = std::string::npos;
    std::size_t valueStart = 0;  // where the value begins in that line
};

place find(const std::vector<listLine>& lines, const char* section, const char* type) {
    place found;
    const std::string header = std::string("[") + section + "]";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (isHeader(lines[i]) && trimmed(lines[i].text) == header) {
            found.header = i;
            break;
        }
    }
    if (found.header == std::string::npos) return found;
    found.end = found.header + 1;
    while (found.end < lines.size() && !isHeader(lines[found.end])) ++found.end;
    for (std::size_t i = found.header + 1; i < found.end; ++i) {
        const std::string& text = lines[i].text;
        std::string start = trimmed(text);
        std::size_t equals = text.find('=');
        if (start.empty() || start[0] == '#' || equals == std::string::npos) continue;
        if (trimmed(text.substr(0, equals)) != type) continue;
        found.line = i;
        found.valueStart = equals + 1;
        while (found.valueStart < text.size() &&
               (text[found.valueStart] == ' ' || text[found.valueStart] == '\t'))
            ++found.valueStart;
        break;
    }
    return found;
}

// The ids of a value, as ';' separates them.
std::vector<std::string> idsOf(const std::string& value) {
    std::vector<std::string> ids;
    std::size_t start = 0;
    while (start < value.size()) {
        std::size_t stop = value.find(';', start);
        if (stop == std::string::npos) stop = value.size();
        if (stop > start) ids.push_back(value.substr(start, stop - start));
        start = stop + 1;
    }
    return ids;
}

// The value without the first id equal to id: with the ';' after it, or,
// for a last id without one, the ';' before it.
std::string withoutId(const std::string& value, const std::string& id) {
    std::size_t start = 0;
    while (start <= value.size()) {
        std::size_t stop = value.find(';', start);
        if (stop == std::string::npos) stop = value.size();
        if (value.compare(start, stop - start, id) == 0) {
            if (stop < value.size()) return value.substr(0, start) + value.substr(stop + 1);
            return value.substr(0, start > 0 ? start - 1 : 0);
        }
        start = stop + 1;
    }
    return value;
}

// A last line without a line end gets one before a line follows it.
void endLastLine(std::vector<listLine>& lines, std::size_t before) {
    if (before > 0 && lines[before - 1].end.empty()) lines[before - 1].end = "\n";
}

}  // namespace

const char defaultApplications[] = "Default Applications";
const char addedAssociations[] = "Added Associations";

char* applicationName(const char* programPath) {
    const char* slash = std::strrchr(programPath, '/');
    const char* name = slash != nullptr ? slash + 1 : programPath;
    std::size_t length = std::strlen(name);
    if (length > 1 && (name[length - 1] == 'W' || name[length - 1] == 'w')) --length;
    return duplicateBytes(name, length);
}

char* desktopFileId(const char* application, const char* bareExtension) {
    return copyOf(fileNamePart(application) + "." + fileNamePart(bareExtension) + "File.desktop");
}

char* typeFileName(const char* application, const char* bareExtension) {
    return copyOf(fileNamePart(application) + "-" + fileNamePart(bareExtension) + ".xml");
}

char* derivedType(const char* application, const char* bareExtension) {
    return copyOf("application/x-" + lowerCase(fileNamePart(application)) + "-" +
                  lowerCase(fileNamePart(bareExtension)));
}

bool isMimeType(const char* text) {
    const char* slash = std::strchr(text, '/');
    return slash != nullptr && isTypeName(text, slash) &&
           isTypeName(slash + 1, slash + 1 + std::strlen(slash + 1));
}

char* windowClass(const char* mainClass) {
    std::string name = mainClass;
    for (char& c : name) {
        if (c == '/' || c == '.') c = '-';
    }
    return copyOf(name);
}

char* typeDefinition(const char* type, const char* comment, const char* bareExtension) {
    return copyOf(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"" +
        xmlText(type) +
        "\">\n"
        "    <comment>" +
        xmlText(comment) +
        "</comment>\n"
        "    <glob pattern=\"*." +
        xmlText(bareExtension) +
        "\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n");
}

char* execArgument(const char* argument) {
    std::string quoted = "\"";
    for (const char* p = argument; *p != 0; ++p) {
        if (std::strchr("\"`$\\", *p) != nullptr) quoted += '\\';
        if (*p == '%') quoted += '%';
        quoted += *p;
    }
    quoted += '"';
    return copyOf(entryValue(quoted.c_str()));
}

char* desktopEntry(const entryFields& fields) {
    ownedText program(execArgument(fields.program));
    std::string entry = "[Desktop Entry]\nType=Application\nName=" + entryValue(fields.name) +
                        "\nExec=" + program.get() + (fields.shell ? " +SHELL" : "") +
                        " %f\nMimeType=" + fields.type + ";\n";
    if (fields.icon != nullptr && fields.icon[0] != 0)
        entry += "Icon=" + entryValue(fields.icon) + "\n";
    if (fields.windowClass != nullptr)
        entry += "StartupWMClass=" + entryValue(fields.windowClass) + "\n";
    // The entry opens documents; it is no menu item of its own.
    entry += "NoDisplay=true\n";
    return copyOf(entry);
}

char* withAssociation(const char* list, const char* section, const char* type, const char* id) {
    std::vector<listLine> lines = splitLines(list);
    place found = find(lines, section, type);
    const std::string added = std::string(type) + "=" + id + ";";
    if (found.header == std::string::npos) {
        endLastLine(lines, lines.size());
        lines.push_back({std::string("[") + section + "]", "\n"});
        lines.push_back({added, "\n"});
    } else if (found.line == std::string::npos) {
        // After the section's last line, before the blank lines that part it
        // from the next one.
        std::size_t at = found.end;
        while (at > found.header + 1 && isBlank(lines[at - 1])) --at;
        endLastLine(lines, at);
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), listLine{added, "\n"});
    } else {
        std::string& text = lines[found.line].text;
        std::string value = text.substr(found.valueStart);
        std::vector<std::string> ids = idsOf(value);
        if (!ids.empty() && ids[0] == id) return duplicateString(list);
        text = text.substr(0, found.valueStart) + id + ";" + withoutId(value, id);
    }
    return joinLines(lines);
}

char* withoutAssociation(const char* list, const char* section, const char* type, const char* id) {
    std::vector<listLine> lines = splitLines(list);
    place found = find(lines, section, type);
    if (!listsAssociation(list, section, type, id, false)) return duplicateString(list);
    std::string& text = lines[found.line].text;
    std::string value = withoutId(text.substr(found.valueStart), id);
    if (!idsOf(value).empty()) {
        text = text.substr(0, found.valueStart) + value;
        return joinLines(lines);
    }
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(found.line));
    // A section that withAssociation appended, now empty again.
    if (found.header + 1 == lines.size())
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(found.header));
    return joinLines(lines);
}

bool listsAssociation(const char* list, const char* section, const char* type, const char* id,
                      bool first) {
    std::vector<listLine> lines = splitLines(list);
    place found = find(lines, section, type);
    if (found.line == std::string::npos) return false;
    std::vector<std::string> ids = idsOf(lines[found.line].text.substr(found.valueStart));
    for (std::size_t i = 0; i < ids.size() && (i == 0 || !first); ++i) {
        if (ids[i] == id) return true;
    }
    return false;
}

}  // namespace freedesktop
