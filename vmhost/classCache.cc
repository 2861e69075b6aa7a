#include "vmhost/classCache.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "config/settings.h"
#include "driver/exitHook.h"
#include "driver/process.h"
#include "platform/quoteArgument.h"
#include "vmhost/javaRelease.h"
#include "vmhost/vmOptions.h"

namespace {

// FNV-1a, 64 bits: a name for a set of texts, not a defence against
// anyone who chooses them.
class textHash {
public:
    void addBytes(const char* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            value_ = (value_ ^ static_cast<unsigned char>(bytes[i])) * 0x100000001b3ULL;
    }
    // The NUL ends each text, so that "ab","c" and "a","bc" differ.
    void add(const char* text) { addBytes(text, std::strlen(text) + 1); }
    void add(std::int64_t number) {
        char text[32];
        std::snprintf(text, sizeof text, "%" PRId64, number);
        add(text);
    }
    std::string hex() const {
        char text[17];
        std::snprintf(text, sizeof text, "%016" PRIx64, value_);
        return text;
    }

private:
    std::uint64_t value_ = 0xcbf29ce484222325ULL;
};

// Whether option is one with which the application already chooses what
// the VM does with class-data archives: the cache then stays out of it.
bool choosesArchive(const char* option) {
    if (std::strncmp(option, "-Xshare", 7) == 0) return true;
    if (std::strncmp(option, "-XX:", 4) != 0) return false;
    const char* name = option + 4;
    if (*name == '+' || *name == '-') ++name;
    for (const char* prefix :
         {"SharedArchiveFile", "ArchiveClassesAtExit", "AutoCreateSharedArchive",
          "SharedClassListFile", "DumpLoadedClassList", "AOT"}) {
        if (std::strncmp(name, prefix, std::strlen(prefix)) == 0) return true;
    }
    return false;
}

// How much of the archive's start the stamp covers.
constexpr std::size_t headerBytes = 64 * 1024;

// Adds the size and time of the runtime's own archives, in the VM
// library's folder, to key: a dynamic archive is only valid on top of the
// base archive it was made with, which can be made again without a change
// of the library.
void addBaseArchives(const char* library, textHash& key) {
    std::string folder = library;
    std::size_t separator =
        folder.find_last_of(platform::nativePathStyle == pathStyle::windows ? "\\/" : "/");
    if (separator == std::string::npos) return;
    folder.erase(separator);
    std::vector<std::string> sorted;
    platform::searchDirectory(folder.c_str(), "jsa",
                              [&](const char* name) { sorted.emplace_back(name); });
    std::sort(sorted.begin(), sorted.end());
    for (const std::string& name : sorted) {
        platform::fileFacts facts;
        if (!platform::regularFileFacts((folder + library[separator] + name).c_str(), facts))
            continue;
        key.add(name.c_str());
        key.add(facts.size);
        key.add(facts.modified);
    }
}

// The runtime's java program in home: bin/java, or bin\java.exe.
std::string javaProgramOf(const char* home) {
    std::string program = home;
    const bool windows = platform::nativePathStyle == pathStyle::windows;
    if (program.empty() || (program.back() != '/' && program.back() != '\\'))
        program += windows ? '\\' : '/';
    return program + (windows ? "bin\\java.exe" : "bin/java");
}

// Whether a file can be created at path now, which must be free: it is
// created, and deleted again.
bool creatableNow(const std::string& path) {
    platform::deleteFile(path.c_str());
    bool creatable = platform::writeWholeFile(path.c_str(), "", 0);
    platform::deleteFile(path.c_str());
    return creatable && !platform::isFile(path.c_str());
}

// One word of a java argument file: in double quotes, in which a backslash
// makes the next character plain and \n, \r stand for the line ends.
std::string argumentFileWord(const std::string& text) {
    std::string word = "\"";
    for (char c : text) {
        if (c == '\n') {
            word += "\\n";
        } else if (c == '\r') {
            word += "\\r";
        } else {
            if (c == '\\' || c == '"') word += '\\';
            word += c;
        }
    }
    return word + "\"";
}

// How long the step that makes the AOT cache may take before it is given
// up: a large application takes seconds.
constexpr int createTimeoutMillis = 120 * 1000;

void traceCache(const char* what, const std::string& path) {
    if (!debugFlag) return;
    ownedText quoted(platform::quoteArgument(path.c_str()));
    trace("classcache %s %s\n", what, quoted.get());
}

void traceSkipped(const char* why) { trace("classcache not used: %s\n", why); }

}  // namespace

archiveKind archiveKindFor(int featureVersion, bool hasJavaProgram) {
    if (featureVersion >= 25 && hasJavaProgram) return archiveKind::aotCache;
    if (featureVersion >= 19) return archiveKind::autoCreate;
    if (featureVersion >= 13) return archiveKind::classesAtExit;
    return archiveKind::none;
}

bool addArchiveOptions(int featureVersion, archiveKind kind, archiveStep step, const char* path,
                       stringArray& options) {
    if (kind == archiveKind::none) return false;
    // The VM reports an archive it cannot map with warnings under these
    // tags; it then runs as without one.
    options.add(duplicateString("-Xlog:cds*=off"));
    if (featureVersion >= 25) options.add(duplicateString("-Xlog:aot*=off"));
    if (kind == archiveKind::aotCache) {
        if (step == archiveStep::use) {
            options.add(concatStrings("-XX:AOTCache=", path));
        } else {
            options.add(duplicateString("-XX:AOTMode=record"));
            options.add(concatStrings("-XX:AOTConfiguration=", path));
        }
    } else if (step == archiveStep::use) {
        options.add(concatStrings("-XX:SharedArchiveFile=", path));
    } else if (kind == archiveKind::autoCreate) {
        options.add(duplicateString("-XX:+AutoCreateSharedArchive"));
        options.add(concatStrings("-XX:SharedArchiveFile=", path));
    } else {
        options.add(concatStrings("-XX:ArchiveClassesAtExit=", path));
    }
    return true;
}

std::string classCache::stampOfArchive() const {
    platform::fileFacts facts;
    if (!platform::regularFileFacts(archive_.c_str(), facts)) return std::string();
    // The archive's header lies in its first bytes: bytes written over it,
    // even with the size and the time kept, change the stamp.
    platform::readFile file(archive_.c_str());
    if (!file.valid()) return std::string();
    std::string head(headerBytes, '\0');
    head.resize(file.readAt(0, &head[0], head.size()));
    textHash content;
    content.addBytes(head.data(), head.size());
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, " %" PRId64 " %" PRId64 " ", facts.size, facts.modified);
    return key_ + numbers + content.hex() + "\n";
}

bool classCache::stampMatches() const {
    std::string expected = stampOfArchive();
    if (expected.empty()) return false;
    platform::readFile file(stamp_.c_str());
    if (!file.valid()) return false;
    std::string found(expected.size() + 1, '\0');
    found.resize(file.readAt(0, &found[0], found.size()));
    return found == expected;
}

void classCache::prepare(const javaVm& settings, const char* library, stringArray& options) {
    ownedText home(javaHomeOfLibrary(library));
    const int version = home ? readJavaFeatureVersion(home.get()) : 0;
    if (version >= 25) javaProgram_ = javaProgramOf(home.get());
    kind_ =
        archiveKindFor(version, !javaProgram_.empty() && platform::isFile(javaProgram_.c_str()));
    if (kind_ == archiveKind::none)
        return traceSkipped("the runtime is older than Java 13 or of no known version");
    for (int i = 0; i < settings.vmParams.size(); ++i) {
        if (choosesArchive(settings.vmParams[i]))
            return traceSkipped("a VM option chooses the archive");
    }
    const stringArray& entries = settings.classPath.entries();
    if (entries.size() == 0 || settings.bootClassPath.entries().size() != 0)
        return traceSkipped("no class path of jar files");

    // The name stands for the application, the key for what the archive
    // depends on: a changed jar, runtime or option gives the same name a
    // new key, and the archive is written again in place of the old one.
    textHash name;
    textHash key;
    platform::fileFacts facts;
    name.add(library);
    key.add(static_cast<std::int64_t>(version));
    key.add(static_cast<std::int64_t>(kind_));
    if (!platform::regularFileFacts(library, facts))
        return traceSkipped("the VM library is no file");
    key.add(facts.size);
    key.add(facts.modified);
    addBaseArchives(library, key);
    for (int i = 0; i < entries.size(); ++i) {
        // A folder's classes can change without the folder's time, and the
        // VM refuses to archive from one.
        if (!platform::regularFileFacts(entries[i], facts))
            return traceSkipped("a class path entry is no file");
        name.add(entries[i]);
        key.add(facts.size);
        key.add(facts.modified);
    }
    // The launcher's own properties change from launch to launch (the
    // export file's name) and mean nothing to the archive.
    for (int i = 0; i < settings.vmParams.size(); ++i) {
        if (std::strncmp(settings.vmParams[i], "-Dtarvik.", 9) != 0) key.add(settings.vmParams[i]);
    }

    ownedText folder(settings.classCacheFolder != nullptr
                         ? duplicateString(settings.classCacheFolder)
                         : platform::userClassCacheFolder());
    if (!folder) return traceSkipped("no cache folder");
    if (!platform::makeFolders(folder.get())) {
        return traceCache("not used: cannot make the folder", folder.get());
    }
    std::string base = folder.get();
    if (base.back() != '/' && base.back() != '\\')
        base += platform::nativePathStyle == pathStyle::windows ? '\\' : '/';
    base += name.hex();
    key_ = key.hex();
    archive_ = base + (kind_ == archiveKind::aotCache ? ".aot" : ".jsa");
    temporary_ = archive_ + ".tmp";
    stamp_ = base + ".stamp";

    if (stampMatches()) {
        addArchiveOptions(version, kind_, archiveStep::use, archive_.c_str(), options);
        return traceCache("uses", archive_);
    }
    // Only the holder of the lock writes; another launch meanwhile runs
    // without the archive rather than wait.
    lock_ = std::make_unique<platform::fileLock>((base + ".lock").c_str());
    if (!lock_->held()) return traceCache("not used: locked or not writable", base + ".lock");
    if (stampMatches()) {
        addArchiveOptions(version, kind_, archiveStep::use, archive_.c_str(), options);
        return traceCache("uses", archive_);
    }
    // A file the VM cannot create ends the VM with an error at its exit:
    // the temporary names must be free and creatable now. For the AOT
    // cache the VM writes the configuration and the step after it the
    // cache; other VMs write the archive.
    if (kind_ == archiveKind::aotCache) configuration_ = base + ".aotconf";
    for (const std::string* path : {&temporary_, &configuration_}) {
        if (!path->empty() && !creatableNow(*path))
            return traceCache("not used: cannot write", *path);
    }
    const std::string& written = configuration_.empty() ? temporary_ : configuration_;
    platform::watchTempFile(temporary_.c_str());
    if (kind_ == archiveKind::aotCache) {
        platform::watchTempFile(configuration_.c_str());
        collectCreateOptions(settings);
        // The VM says on standard output that it recorded the configuration.
        report_ = "AOTConfiguration recorded: " + configuration_;
        holdBackVmReport(report_.c_str());
    }
    addArchiveOptions(version, kind_, archiveStep::write, written.c_str(), options);
    writing_ = true;
    traceCache("writes at exit", archive_);
}

void classCache::collectCreateOptions(const javaVm& settings) {
    ownedText classPath(joinPath("", settings.classPath.entries()));
    createOptions_ = {"-XX:AOTMode=create",
                      "-XX:AOTConfiguration=" + configuration_,
                      "-XX:AOTCache=" + temporary_,
                      "-Xlog:cds*=off",
                      "-Xlog:aot*=off",
                      "-cp",
                      classPath.get()};
    // The cache holds what the application's options shaped (the heap's
    // layout, the modules); logging and the launcher's own properties, new
    // in every launch, are left out.
    for (int i = 0; i < settings.vmParams.size(); ++i) {
        const char* option = settings.vmParams[i];
        if (std::strncmp(option, "-Xlog", 5) != 0 && std::strncmp(option, "-verbose", 8) != 0 &&
            std::strncmp(option, "-Dtarvik.", 9) != 0) {
            createOptions_.emplace_back(option);
        }
    }
}

bool classCache::createAotCache() const {
    platform::fileFacts facts;
    if (!platform::regularFileFacts(configuration_.c_str(), facts) || facts.size == 0) return false;
    // The options go in an argument file, which takes a class path of any
    // length; it is readable by the user only, as the options may hold
    // what others must not read.
    std::string text;
    for (const std::string& option : createOptions_) text += argumentFileWord(option) + "\n";
    ownedText file;
    if (platform::writeTempFile(text.data(), text.size(), file) !=
        platform::tempFileResult::written)
        return false;
    std::string program = javaProgram_;
    std::string argument = std::string("@") + file.get();
    char* argv[] = {&program[0], &argument[0], nullptr};
    bool made = platform::runQuietly(program.c_str(), 2, argv, createTimeoutMillis);
    platform::deleteFile(file.get());
    return made;
}

void classCache::finish() {
    if (!writing_.exchange(false)) return;
    if (kind_ == archiveKind::aotCache) {
        holdBackVmReport(nullptr);
        bool made = createAotCache();
        platform::deleteFile(configuration_.c_str());
        if (!made) return platform::deleteFile(temporary_.c_str());
    }
    platform::fileFacts facts;
    if (platform::regularFileFacts(temporary_.c_str(), facts) && facts.size > 0 &&
        platform::replaceFile(temporary_.c_str(), archive_.c_str())) {
        std::string stamp = stampOfArchive();
        if (!stamp.empty() && platform::writeWholeFile(stamp_.c_str(), stamp.data(), stamp.size()))
            traceCache("written", archive_);
    }
    // Ends the watch; after a move, nothing is left to delete.
    platform::deleteFile(temporary_.c_str());
}
