#include "tools/runtimeImage.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>

#include "driver/littleEndian.h"
#include "tools/bundle.h"
#include "tools/temporaryFile.h"
#include "tools/toolSystem.h"
#include "vmhost/javaRelease.h"
#include "vmhost/javaSearch.h"

namespace fs = std::filesystem;

namespace {

#if defined(_WIN32)
constexpr const char* hostProgramSuffix = ".exe";
#else
constexpr const char* hostProgramSuffix = "";
#endif

std::string trimmed(const std::string& text) {
    std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool isModuleName(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '_';
    });
}

// The names of a comma-separated list, or none when one is not a module
// name.
std::vector<std::string> moduleList(const std::string& text) {
    std::vector<std::string> names;
    std::istringstream in(text);
    for (std::string name; std::getline(in, name, ',');) {
        name = trimmed(name);
        if (!isModuleName(name)) return {};
        names.push_back(name);
    }
    return names;
}

std::string wholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string describeKind(const libraryKind& kind) {
    const char* system = kind.fileFormat == libraryKind::format::pe    ? "Windows"
                         : kind.fileFormat == libraryKind::format::elf ? "Linux"
                                                                       : "unknown";
    return std::to_string(kind.bits) + "-bit " + system;
}

fs::path vmLibraryOf(const fs::path& home) {
    for (const char* layout :
         {"lib/server/libjvm.so", "bin/server/jvm.dll", "bin/client/jvm.dll"}) {
        std::error_code error;
        if (fs::is_regular_file(home / fs::u8path(layout), error)) return home / fs::u8path(layout);
    }
    throw bundleError("'" + home.string() +
                      "' is not a JDK: it has no lib/server/libjvm.so or bin\\server\\jvm.dll");
}

// The JDK's tool called name, which must run on this system.
fs::path jdkTool(const fs::path& home, const char* name) {
    fs::path tool = home / "bin" / (std::string(name) + hostProgramSuffix);
    if (!isRunnable(tool)) {
        throw bundleError("the JDK's '" + tool.string() +
                          "' cannot run here; make the runtime on the launcher's system");
    }
    return tool;
}

// Runs a JDK tool; its output, or bundleError with it when it fails.
std::string runTool(const fs::path& tool, const std::vector<std::string>& args,
                    temporaryFolder& work, const char* logName) {
    fs::path log = work.path() / logName;
    work.willHold(log);
    int code = runWithSecret(tool, args, std::string(), log);
    std::string output = wholeFile(log);
    if (code != 0) {
        throw bundleError("'" + tool.string() + "' failed (exit code " + std::to_string(code) +
                          "):\n" + output);
    }
    return output;
}

struct zipEntry {
    std::string name;
    fs::path path;
    bool folder = false;
};

// The DOS time and date of a file's last change, in UTC (so that the zip
// does not depend on the time zone it is made in).
std::uint32_t dosTimeOf(const fs::path& path) {
    using namespace std::chrono;
    std::error_code error;
    fs::file_time_type changed = fs::last_write_time(path, error);
    if (error) return (1u << 21) | (1u << 16);  // 1980-01-01
    // The two clocks' epochs lie a whole number of seconds apart.
    auto offset =
        duration_cast<seconds>(fs::file_time_type::clock::now().time_since_epoch() -
                               system_clock::now().time_since_epoch() + milliseconds(500));
    std::time_t seconds_ = static_cast<std::time_t>(
        duration_cast<seconds>(changed.time_since_epoch() - offset).count());
    std::tm parts{};
#if defined(_WIN32)
    gmtime_s(&parts, &seconds_);
#else
    gmtime_r(&seconds_, &parts);
#endif
    if (parts.tm_year < 80) return (1u << 21) | (1u << 16);
    std::uint32_t date = static_cast<std::uint32_t>((parts.tm_year - 80) << 9 |
                                                    (parts.tm_mon + 1) << 5 | parts.tm_mday);
    std::uint32_t time =
        static_cast<std::uint32_t>(parts.tm_hour << 11 | parts.tm_min << 5 | parts.tm_sec / 2);
    return date << 16 | time;
}

std::string deflated(const std::string& data) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        throw bundleError("cannot start zlib's deflate");
    }
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    int status = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END) throw bundleError("zlib's deflate failed");
    return out;
}

// Removes the programs of an image's bin folder as jlink's
// --strip-native-commands does: on Windows the .exe files (the DLLs stay),
// elsewhere the whole folder.
void removeNativeCommands(const fs::path& image, bool windowsRuntime) {
    fs::path bin = image / "bin";
    std::error_code error;
    if (!windowsRuntime) {
        fs::remove_all(bin, error);
    } else {
        std::vector<fs::path> programs;
        for (fs::directory_iterator it(bin, error), end; !error && it != end; it.increment(error)) {
            std::string name = it->path().filename().u8string();
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) {
                programs.push_back(it->path());
            }
        }
        for (const fs::path& program : programs) {
            if (!error) fs::remove(program, error);
        }
    }
    if (error)
        throw bundleError("cannot remove the programs of '" + bin.string() +
                          "': " + error.message());
}

}  // namespace

bool hasDirective(const std::string& directives, const char* word) {
    std::istringstream in(directives);
    const std::string name = word;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == name || (line.compare(0, name.size(), name) == 0 && line.size() > name.size() &&
                             (line[name.size()] == ' ' || line[name.size()] == '\t'))) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> imageModules(const std::string& jdepsOutput,
                                      const std::vector<std::string>& userModules,
                                      const std::string& directives) {
    std::vector<std::string> modules = {"java.base"};
    auto add = [&](const std::string& name) {
        if (std::find(modules.begin(), modules.end(), name) == modules.end()) {
            modules.push_back(name);
        }
    };
    // The list is jdeps's last line that is one; warnings may stand above it.
    std::vector<std::string> lines;
    std::istringstream in(jdepsOutput);
    for (std::string line; std::getline(in, line);) lines.push_back(trimmed(line));
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        std::vector<std::string> names = moduleList(*line);
        if (names.empty()) continue;
        for (const std::string& name : names) add(name);
        break;
    }
    for (const std::string& list : userModules) {
        std::istringstream names(list);
        for (std::string name; std::getline(names, name, ',');) {
            if (!trimmed(name).empty()) add(trimmed(name));
        }
    }
    if (hasDirective(directives, "splash")) add("java.desktop");
    return modules;
}

void makeRuntime(const runtimeRequest& request, const std::string& launcherPath,
                 const std::string& jarPath, const std::string& directives,
                 const fs::path& outputPath) {
    const fs::path& home = request.jdkHome;
    libraryKind runtimeKind = libraryKindOf(vmLibraryOf(home).string().c_str());
    libraryKind launcherKind = libraryKindOf(launcherPath.c_str());
    if (!(runtimeKind == launcherKind)) {
        std::string problem = describeKind(runtimeKind) == describeKind(launcherKind)
                                  ? "of another processor than"
                                  : "a " + describeKind(runtimeKind) + " runtime, and";
        throw bundleError("the JDK '" + home.string() + "' is " + problem + " the launcher '" +
                          launcherPath + "' is a " + describeKind(launcherKind) +
                          " program; the runtime must be of the launcher's system and bitness");
    }
    for (const std::string& list : request.addModules) {
        std::istringstream names(list);
        for (std::string name; std::getline(names, name, ',');) {
            if (!isModuleName(trimmed(name))) {
                throw bundleError("'" + name + "' of --add-modules is not a module name");
            }
        }
    }
    fs::path target = outputPath.parent_path() / "runtime";
    temporaryFolder work(target);

    int release = readJavaFeatureVersion(home.string().c_str());
    std::string found = runTool(jdkTool(home, "jdeps"),
                                {"--print-module-deps", "--ignore-missing-deps", "--multi-release",
                                 release > 0 ? std::to_string(release) : "base", jarPath},
                                work, "jdeps.log");
    std::string modules;
    for (const std::string& name : imageModules(found, request.addModules, directives)) {
        modules += (modules.empty() ? "" : ",") + name;
    }
    fs::path image = work.path() / "runtime";
    std::vector<std::string> args = {"--add-modules",  modules,
                                     "--strip-debug",  "--no-header-files",
                                     "--no-man-pages", "--generate-cds-archive"};
    args.insert(args.end(), {"--output", image.string()});
    runTool(jdkTool(home, "jlink"), args, work, "jlink.log");
    // jlink makes the class-data archive by running the image's own java,
    // so it refuses --strip-native-commands beside --generate-cds-archive:
    // the programs go once the archive is made.
    if (request.stripNativeCommands) {
        removeNativeCommands(image, runtimeKind.fileFormat == libraryKind::format::pe);
    }

    // The old runtime goes into the work folder, which takes it away.
    std::error_code error;
    fs::path old = work.path() / "old";
    bool hadOld = fs::exists(fs::symlink_status(target, error));
    if (hadOld) {
        fs::rename(target, old, error);
        if (error)
            throw bundleError("cannot replace '" + target.string() + "': " + error.message());
    }
    fs::rename(image, target, error);
    if (error) {
        std::error_code ignored;
        if (hadOld) fs::rename(old, target, ignored);
        throw bundleError("cannot move the runtime to '" + target.string() +
                          "': " + error.message());
    }
}

void writeReleaseZip(const fs::path& zipPath, const std::string& top, const fs::path& program,
                     bool withRuntime, bool windowsLauncher) {
    std::vector<zipEntry> entries = {{top + "/", program.parent_path(), true},
                                     {top + "/" + program.filename().u8string(), program, false}};
    if (withRuntime) {
        fs::path runtime = program.parent_path() / "runtime";
        std::vector<zipEntry> inside;
        std::error_code error;
        for (fs::recursive_directory_iterator it(runtime, error), end; !error && it != end;
             it.increment(error)) {
            std::string name =
                top + "/runtime/" + it->path().lexically_relative(runtime).generic_u8string();
            if (it->is_directory()) {
                inside.push_back({name + "/", it->path(), true});
            } else if (it->is_regular_file()) {
                inside.push_back({name, it->path(), false});
            } else {
                throw bundleError("'" + it->path().string() + "' is neither a file nor a folder");
            }
        }
        if (error) throw bundleError("cannot read '" + runtime.string() + "': " + error.message());
        std::sort(inside.begin(), inside.end(),
                  [](const zipEntry& a, const zipEntry& b) { return a.name < b.name; });
        entries.insert(entries.end(), {top + "/runtime/", runtime, true});
        entries.insert(entries.end(), inside.begin(), inside.end());
    }
    if (entries.size() >= 0xFFFF) throw bundleError("too many files for a ZIP archive");

    temporaryFile out(zipPath);
    std::string directory;
    std::uint64_t offset = 0;
    auto write = [&](const std::string& bytes) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), out.stream()) != bytes.size()) {
            throw bundleError("cannot write '" + out.path().string() + "'");
        }
        offset += bytes.size();
    };
    for (const zipEntry& entry : entries) {
        std::string data, stored;
        std::uint32_t crc = 0, mode = 0;
        if (!entry.folder) {
            std::ifstream in(entry.path, std::ios::binary);
            if (!in) throw bundleError("cannot open '" + entry.path.string() + "'");
            data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            if (in.bad()) throw bundleError("cannot read '" + entry.path.string() + "'");
            stored = deflated(data);
            crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()),
                                                   static_cast<uInt>(data.size())));
            mode = isRunnable(entry.path) ? 0100755 : 0100644;
        } else {
            mode = 040755;
        }
        if (data.size() >= 0xFFFFFFFFu || offset >= 0xFFFFFFFFu) {
            throw bundleError("the release is too large for a ZIP archive without ZIP64");
        }
        const std::uint32_t when = dosTimeOf(entry.path);
        const std::uint32_t method = entry.folder ? 0 : 8;
        // The fields from the version needed to the name's length, the same
        // in the local and the central header.
        std::string common;
        appendLittleEndian16(common, 20);
        appendLittleEndian16(common, 0);
        appendLittleEndian16(common, static_cast<std::uint16_t>(method));
        appendLittleEndian16(common, static_cast<std::uint16_t>(when & 0xFFFF));
        appendLittleEndian16(common, static_cast<std::uint16_t>(when >> 16));
        appendLittleEndian32(common, crc);
        appendLittleEndian32(common, static_cast<std::uint32_t>(stored.size()));
        appendLittleEndian32(common, static_cast<std::uint32_t>(data.size()));
        appendLittleEndian16(common, static_cast<std::uint16_t>(entry.name.size()));
        appendLittleEndian16(common, 0);

        std::string central;
        appendLittleEndian32(central, 0x02014B50);
        appendLittleEndian16(central,
                             windowsLauncher ? 20 : (3 << 8 | 20));  // made by: MS-DOS, or Unix
        central += common;
        appendLittleEndian16(central, 0);  // comment
        appendLittleEndian16(central, 0);  // disk
        appendLittleEndian16(central, 0);  // internal attributes
        appendLittleEndian32(central, windowsLauncher ? (entry.folder ? 0x10 : 0) : mode << 16);
        appendLittleEndian32(central, static_cast<std::uint32_t>(offset));
        directory += central + entry.name;

        std::string local;
        appendLittleEndian32(local, 0x04034B50);
        write(local + common + entry.name);
        write(stored);
    }
    if (offset >= 0xFFFFFFFFu) throw bundleError("the release is too large for a ZIP archive");
    const std::uint64_t directoryOffset = offset;
    write(directory);
    std::string end;
    appendLittleEndian32(end, 0x06054B50);
    appendLittleEndian16(end, 0);
    appendLittleEndian16(end, 0);
    appendLittleEndian16(end, static_cast<std::uint16_t>(entries.size()));
    appendLittleEndian16(end, static_cast<std::uint16_t>(entries.size()));
    appendLittleEndian32(end, static_cast<std::uint32_t>(directory.size()));
    appendLittleEndian32(end, static_cast<std::uint32_t>(directoryOffset));
    appendLittleEndian16(end, 0);
    write(end);
    out.close();
    std::error_code error;
    // A release is for others to read; the temporary file was private.
    fs::permissions(out.path(),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                        fs::perms::others_read,
                    error);
    if (error) throw bundleError("cannot set the permissions of '" + out.path().string() + "'");
    fs::rename(out.path(), zipPath, error);
    if (error) throw bundleError("cannot replace '" + zipPath.string() + "': " + error.message());
    out.keep();
}
