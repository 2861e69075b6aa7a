#include "vmhost/classCache.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "config/settings.h"
#include "config/textHash.h"
#include "driver/exitHook.h"
#include "driver/process.h"
#include "platform/quoteArgument.h"
#include "vmhost/javaRelease.h"
#include "vmhost/vmOptions.h"

namespace {

// The options with which the VM refuses to dump an archive, or dumps one
// that changes what the application gets (a flight recording is turned
// off while dumping), and those with which the application chooses what
// the VM does with archives itself.
const char* const optionsAgainstArchive[] = {"-javaagent:",
                                             "-agentlib:",
                                             "-agentpath:",
                                             "-Xshare",
                                             "--patch-module",
                                             "--limit-modules",
                                             "--upgrade-module-path",
                                             "-XX:-UseCompressedClassPointers",
                                             "-XX:ObjectAlignmentInBytes",
                                             "-XX:StartFlightRecording",
                                             "-XX:SharedArchiveFile",
                                             "-XX:ArchiveClassesAtExit",
                                             "-XX:+AutoCreateSharedArchive",
                                             "-XX:SharedClassListFile",
                                             "-XX:DumpLoadedClassList",
                                             "-XX:AOT",
                                             "-XX:+AOT",
                                             "-XX:-AOT"};

// How much of the archive's start the stamp covers.
constexpr std::size_t headerBytes = 64 * 1024;

// Adds the size and time of the runtime's own archives, in the VM
// library's folder, to key: a dynamic archive is only valid on top of the
// base archive it was made with, which can be made again without a change
// of the library. Returns whether the runtime has a base archive.
bool addBaseArchives(const char* library, textHash& key) {
    std::string folder = library;
    std::size_t separator =
        folder.find_last_of(platform::nativePathStyle == pathStyle::windows ? "\\/" : "/");
    if (separator == std::string::npos) return false;
    folder.erase(separator);
    std::vector<std::string> sorted;
    platform::searchDirectory(folder.c_str(), "jsa",
                              [&](const char* name) { sorted.emplace_back(name); });
    std::sort(sorted.begin(), sorted.end());
    bool base = false;
    for (const std::string& name : sorted) {
        platform::fileFacts facts;
        if (!platform::regularFileFacts((folder + library[separator] + name).c_str(), facts))
            continue;
        base = base || name.compare(0, 7, "classes") == 0;
        key.add(name.c_str());
        key.add(facts.size);
        key.add(facts.modified);
    }
    return base;
}

// Whether a file can be created at path now, which must be free: it is
// created, and deleted again.
bool creatableNow(const std::string& path) {
    platform::deleteFile(path.c_str());
    bool creatable = platform::writeWholeFile(path.c_str(), "", 0);
    platform::deleteFile(path.c_str());
    return creatable && !platform::isFile(path.c_str());
}

// The whole content of a private file; empty when it is none.
std::string privateFileText(const std::string& path) {
    if (!platform::isPrivateFile(path.c_str())) return std::string();
    platform::readFile file(path.c_str());
    std::int64_t size = file.valid() ? file.size() : -1;
    if (size <= 0) return std::string();
    std::string text(static_cast<std::size_t>(size), '\0');
    text.resize(file.readAt(0, &text[0], text.size()));
    return text;
}

// Whether option names the application's modules: then it names the
// application as much as its class path does.
bool namesModules(const char* option) {
    return std::strncmp(option, "--", 2) == 0 || std::strncmp(option, "-Djdk.module.", 13) == 0;
}

// The cache that the AOT cache's making puts in place as the process ends.
classCache* madeAtExit = nullptr;

void traceCache(const char* what, const std::string& path) {
    if (!debugFlag) return;
    ownedText quoted(platform::quoteArgument(path.c_str()));
    trace("classcache %s %s\n", what, quoted.get());
}

void traceSkipped(const char* why, const char* detail = nullptr) {
    if (detail == nullptr) return trace("classcache not used: %s\n", why);
    ownedText quoted(platform::quoteArgument(detail));
    trace("classcache not used: %s %s\n", why, quoted.get());
}

}  // namespace

archiveKind archiveKindFor(int featureVersion, bool aotWanted, bool hasBaseArchive) {
    if (featureVersion >= 25 && aotWanted) return archiveKind::aotCache;
    if (featureVersion >= 13 && hasBaseArchive) return archiveKind::dynamicArchive;
    return archiveKind::none;
}

bool addArchiveOptions(int featureVersion, archiveKind kind, archiveStep step, const char* path,
                       const char* record, stringArray& options) {
    if (kind == archiveKind::none) return false;
    // The VM reports an archive it cannot map with warnings under these
    // tags; it then runs as without one.
    options.add(duplicateString("-Xlog:cds*=off"));
    if (featureVersion >= 25) options.add(duplicateString("-Xlog:aot*=off"));
    const bool aot = kind == archiveKind::aotCache;
    switch (step) {
    case archiveStep::use:
        options.add(concatStrings(aot ? "-XX:AOTCache=" : "-XX:SharedArchiveFile=", path));
        break;
    case archiveStep::record:
        if (aot) {
            options.add(duplicateString("-XX:AOTMode=record"));
            options.add(concatStrings("-XX:AOTConfiguration=", record));
        } else {
            options.add(concatStrings("-XX:DumpLoadedClassList=", record));
        }
        break;
    case archiveStep::make:
        if (aot) {
            options.add(duplicateString("-XX:AOTMode=create"));
            options.add(concatStrings("-XX:AOTConfiguration=", record));
            options.add(concatStrings("-XX:AOTCache=", path));
        } else {
            options.add(concatStrings("-XX:ArchiveClassesAtExit=", path));
        }
        break;
    }
    return true;
}

const char* optionAgainstArchive(const stringArray& options) {
    for (int i = 0; i < options.size(); ++i) {
        for (const char* prefix : optionsAgainstArchive) {
            if (std::strncmp(options[i], prefix, std::strlen(prefix)) == 0) return options[i];
        }
    }
    return nullptr;
}

std::string classCache::stampOfArchive() const {
    platform::fileFacts facts;
    if (!platform::isPrivateFile(archive_.c_str()) ||
        !platform::regularFileFacts(archive_.c_str(), facts))
        return std::string();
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
    return !expected.empty() && privateFileText(stamp_) == expected;
}

bool classCache::refusalNoted() const { return privateFileText(refusal_) == key_ + "\n"; }

void classCache::prepare(const javaVm& settings, const char* library, stringArray& options) {
    ownedText home(javaHomeOfLibrary(library));
    const int version = home ? readJavaFeatureVersion(home.get()) : 0;

    // The name stands for the application, the key for what the archive
    // depends on: a changed jar, runtime or option gives the same name a
    // new key, and the archive is made again in place of the old one.
    textHash name;
    textHash key;
    platform::fileFacts facts;
    if (!platform::regularFileFacts(library, facts))
        return traceSkipped("the VM library is no file");
    name.add(library);
    key.add(static_cast<std::int64_t>(version));
    key.add(facts.size);
    key.add(facts.modified);
    const bool hasBase = addBaseArchives(library, key);
    kind_ = archiveKindFor(version, settings.useAotCache, hasBase);
    if (version < 13)
        return traceSkipped("the runtime is older than Java 13 or of no known version");
    if (kind_ == archiveKind::none) return traceSkipped("the runtime has no base archive");
    key.add(static_cast<std::int64_t>(kind_));

    // The VM reads JAVA_TOOL_OPTIONS itself: its options count as the
    // application's.
    stringArray toolOptions;
    ownedText tool(platform::environmentValue("JAVA_TOOL_OPTIONS"));
    if (tool) splitOptionText(tool.get(), toolOptions);
    const stringArray* lists[] = {&settings.vmParams, &toolOptions};
    for (const stringArray* list : lists) {
        if (const char* option = optionAgainstArchive(*list))
            return traceSkipped("the VM option", option);
    }
    if (settings.bootClassPath.entries().size() != 0)
        return traceSkipped("a boot class path is given");
    const stringArray& entries = settings.classPath.entries();
    for (int i = 0; i < entries.size(); ++i) {
        // A folder's classes can change without the folder's time, and the
        // VM refuses to archive from one.
        if (!platform::regularFileFacts(entries[i], facts))
            return traceSkipped("a class path entry is no file");
        name.add(entries[i]);
        key.add(facts.size);
        key.add(facts.modified);
    }
    // An application without a class path is named by its main class and
    // its modules.
    name.add(settings.mainClass);
    for (int i = 0; i < settings.vmParams.size(); ++i) {
        const char* option = settings.vmParams[i];
        if (namesModules(option)) name.add(option);
        // The launcher's own properties change from launch to launch (the
        // export file's name) and mean nothing to the archive.
        if (std::strncmp(option, "-Dtarvik.", 9) != 0) key.add(option);
    }
    for (int i = 0; i < toolOptions.size(); ++i) key.add(toolOptions[i]);

    ownedText folder(settings.classCacheFolder != nullptr
                         ? duplicateString(settings.classCacheFolder)
                         : platform::userClassCacheFolder());
    if (!folder) return traceSkipped("no cache folder");
    ownedText mine;
    switch (platform::privateFolder(folder.get(), mine)) {
    case platform::privateFolderResult::made:
        break;
    case platform::privateFolderResult::cannotMake:
        return traceCache("not used: cannot make the folder", folder.get());
    case platform::privateFolderResult::notPrivate:
        return traceCache("not used: the user's folder is not the user's alone, in", folder.get());
    }
    std::string base = mine.get();
    base += platform::nativePathStyle == pathStyle::windows ? '\\' : '/';
    base += name.hex();
    key_ = key.hex();
    archive_ = base + (kind_ == archiveKind::aotCache ? ".aot" : ".jsa");
    temporary_ = archive_ + ".tmp";
    stamp_ = base + ".stamp";
    lockPath_ = base + ".lock";
    record_ = base + (kind_ == archiveKind::aotCache ? ".aotconf" : ".classlist");
    refusal_ = base + ".refused";

    if (recordToMake != nullptr && record_ == recordToMake) {
        // The making mode: only the holder of the lock makes the archive,
        // from a record that the application's run left complete.
        lock_ = std::make_unique<platform::fileLock>(lockPath_.c_str());
        if (!lock_->held()) return;
        // A record that is not made into an archive now is of no use later.
        if (stampMatches() || privateFileText(record_).empty() || !creatableNow(temporary_))
            return platform::deleteFile(record_.c_str());
        // However the making ends, neither file is left.
        platform::watchTempFile(temporary_.c_str());
        platform::watchTempFile(record_.c_str());
        addArchiveOptions(version, kind_, archiveStep::make, temporary_.c_str(), record_.c_str(),
                          options);
        making_ = true;
        pending_ = true;
        if (kind_ == archiveKind::aotCache) {
            // The VM makes the AOT cache while it is being created and then
            // ends the process itself, past the exit hook; its report says
            // whether it made the cache.
            report_ = "AOTCache creation is complete: " + temporary_;
            holdBackVmReport(report_.c_str());
            madeAtExit = this;
            std::atexit([] { madeAtExit->finish(vmReportSeen() ? 0 : mainFailureExitCode); });
        }
        return;
    }
    if (refusalNoted())
        return traceCache("not used: the VM refused to record with these options", refusal_);
    if (stampMatches()) {
        addArchiveOptions(version, kind_, archiveStep::use, archive_.c_str(), nullptr, options);
        return traceCache("uses", archive_);
    }
    // Only the holder of the lock records; another launch meanwhile runs
    // without the archive rather than wait.
    lock_ = std::make_unique<platform::fileLock>(lockPath_.c_str());
    if (!lock_->held()) return traceCache("not used: locked or not writable", lockPath_);
    if (stampMatches()) {
        addArchiveOptions(version, kind_, archiveStep::use, archive_.c_str(), nullptr, options);
        return traceCache("uses", archive_);
    }
    // A file the VM cannot create makes it warn: the record's name must be
    // free and creatable now.
    if (!creatableNow(record_)) return traceCache("not used: cannot write", record_);
    if (kind_ == archiveKind::aotCache) {
        // The VM says on standard output that it recorded the configuration.
        report_ = "AOTConfiguration recorded: " + record_;
        holdBackVmReport(report_.c_str());
    }
    addArchiveOptions(version, kind_, archiveStep::record, archive_.c_str(), record_.c_str(),
                      options);
    recording_ = true;
    pending_ = true;
    traceCache("records for", archive_);
}

std::string classCache::recordedClasses() const {
    return making_ && kind_ == archiveKind::dynamicArchive ? privateFileText(record_)
                                                           : std::string();
}

bool classCache::noteRefusal() {
    if (!recording_.exchange(false)) return false;
    pending_ = false;
    platform::deleteFile(record_.c_str());
    std::string note = key_ + "\n";
    return platform::writeWholeFile(refusal_.c_str(), note.data(), note.size()) && refusalNoted();
}

void classCache::startMaking() {
    if (platform::startDetached(savedArgv[0], savedArgv, makingModeVariable, record_.c_str()))
        return traceCache("is made in the background from", record_);
    platform::deleteFile(record_.c_str());
}

void classCache::finish(std::int32_t exitCode) {
    if (!pending_.exchange(false)) return;
    if (!making_) {
        recording_ = false;
        if (kind_ == archiveKind::aotCache) holdBackVmReport(nullptr);
        // The child takes the lock as this launch lets it go.
        lock_.reset();
        if (privateFileText(record_).empty()) return platform::deleteFile(record_.c_str());
        return startMaking();
    }
    platform::fileFacts facts;
    if (exitCode == 0 && platform::regularFileFacts(temporary_.c_str(), facts) && facts.size > 0 &&
        platform::replaceFile(temporary_.c_str(), archive_.c_str())) {
        std::string stamp = stampOfArchive();
        if (!stamp.empty()) platform::writeWholeFile(stamp_.c_str(), stamp.data(), stamp.size());
    }
    // Ends the watch; after a move, nothing is left to delete.
    platform::deleteFile(temporary_.c_str());
    platform::deleteFile(record_.c_str());
}
