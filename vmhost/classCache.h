// The class-data archive of the "classcache" directive: one archive per
// application in a cache folder, which the VM maps at its start and which
// the one launch that holds the application's lock writes at the VM's exit.
// Whatever goes wrong with the folder or the archive, the launch runs as
// without the cache and prints nothing more.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/strings.h"
#include "platform/platform.h"

class javaVm;

// The kind of archive a runtime keeps: none before Java 13; from Java 13
// to 18 a dynamic archive written with -XX:ArchiveClassesAtExit and mapped
// with -XX:SharedArchiveFile; from Java 19 one that
// -XX:+AutoCreateSharedArchive with -XX:SharedArchiveFile writes and maps;
// from Java 25 the AOT cache, when the runtime has its java program (the
// VM records a configuration at its exit, and that program makes the cache
// from it), else the archive of Java 19.
enum class archiveKind { none, classesAtExit, autoCreate, aotCache };
archiveKind archiveKindFor(int featureVersion, bool hasJavaProgram);

// What the VM does with the archive: maps it, or writes it (the AOT cache:
// records its configuration) at its exit.
enum class archiveStep { use, write };

// Appends the VM options for the archive of kind at path, for a runtime of
// featureVersion, with the archive's log tags turned off, so that an
// archive the VM refuses prints nothing. Returns whether it appended
// options (none for archiveKind::none).
bool addArchiveOptions(int featureVersion, archiveKind kind, archiveStep step, const char* path,
                       stringArray& options);

// The names of one application's files in the cache folder: a hash of the
// VM library's path and the class path's entries.
class classCache {
public:
    // Decides for a launch with settings and the VM library at library
    // whether the archive is used, written or left alone, and appends the
    // VM options for it to options. Every failure leaves the launch without
    // the cache; with +DEBUG a trace line says what was decided.
    void prepare(const javaVm& settings, const char* library, stringArray& options);
    // After the VM has ended: an archive the VM has written (the AOT
    // cache: made now from the configuration it recorded) is put in place
    // whole, with the stamp that vouches for it; otherwise its temporary
    // files go. Does something once, after a prepare that
    // decided to write.
    void finish();

private:
    // The stamp of the archive as it is on disk now: the key, its size and
    // its time; empty when it is not a file.
    std::string stampOfArchive() const;
    bool stampMatches() const;

    // The options of the step that makes the AOT cache.
    void collectCreateOptions(const javaVm& settings);
    // Makes the AOT cache at temporary_ from the configuration the VM
    // recorded, with the runtime's java program and the launch's class path
    // and VM options; true when it did.
    bool createAotCache() const;

    archiveKind kind_ = archiveKind::none;
    std::string key_;
    std::string archive_;
    std::string temporary_;
    std::string stamp_;
    // The AOT cache only: the runtime's java program, the options of the
    // step that makes the cache, the configuration the VM records, and the
    // VM's report of it, which the launch does not show.
    std::string javaProgram_;
    std::vector<std::string> createOptions_;
    std::string configuration_;
    std::string report_;
    std::unique_ptr<platform::fileLock> lock_;
    std::atomic<bool> writing_{false};
};
