// The class-data archive of the "classcache" and "aotcache" directives: one
// archive per application in the user's private folder of a cache folder,
// which the VM maps at its start. The application's run only records what
// it loads; once its VM has ended, a detached child, this program in its
// making mode, makes the archive from that record in the background. The
// making mode is chosen by an environment variable, which the child
// clears. Whatever goes wrong with the folder or the archive, the launch
// runs as without the cache and prints nothing more.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "config/strings.h"
#include "platform/platform.h"

class javaVm;

// The environment variable that puts the program in its making mode; its
// value is the record the archive is to be made from.
constexpr const char* makingModeVariable = "ZEMBRAW_MAKE_CLASS_CACHE";

// The kind of archive a runtime keeps: none before Java 13 or without the
// runtime's base archive; from Java 13 a dynamic archive, which maps the
// application's classes on top of the base archive; from Java 25, where
// the directive file asks for it ("aotcache"), the AOT cache, which also
// holds classes linked and objects their initialisers made.
enum class archiveKind { none, dynamicArchive, aotCache };
archiveKind archiveKindFor(int featureVersion, bool aotWanted, bool hasBaseArchive);

// What the VM does with the archive: maps it, records what the
// application loads (the dynamic archive: the loaded classes' names; the
// AOT cache: its configuration), or makes the archive from the record.
enum class archiveStep { use, record, make };

// Appends the VM options of step for the archive of kind at path (for
// record and make: the record at record), for a runtime of featureVersion,
// with the archive's log tags turned off, so that an archive the VM
// refuses prints nothing. Returns whether it appended options (none for
// archiveKind::none).
bool addArchiveOptions(int featureVersion, archiveKind kind, archiveStep step, const char* path,
                       const char* record, stringArray& options);

// The option among options (a VM option list) with which the VM refuses
// to dump an archive, or with which the application chooses archives
// itself; null when there is none.
const char* optionAgainstArchive(const stringArray& options);

// The names of one application's files in the cache folder: a hash of the
// VM library's path, the class path's entries, the main class and the
// module options.
class classCache {
public:
    // Decides for a launch with settings and the VM library at library
    // whether the archive is used, recorded or left alone (in the making
    // mode: whether it is made), and appends the VM options for it to
    // options. Every failure leaves the launch without the cache; with
    // +DEBUG a trace line says what was decided.
    void prepare(const javaVm& settings, const char* library, stringArray& options);

    // Whether the VM now being created records for the archive: a failure
    // of that creation is then the options', not the application's.
    bool recording() const { return recording_; }
    // The VM refused to be created with the recording options: notes in
    // the cache folder that these options cannot be archived, so that no
    // later launch with the same key tries again. True when the note is
    // written (a launch without the options may then follow).
    bool noteRefusal();

    // The making mode: whether prepare decided to make the archive, and
    // the names of the classes the application loaded, for a dynamic
    // archive (empty for the AOT cache).
    bool making() const { return making_; }
    std::string recordedClasses() const;

    // After the VM has ended. In the application's run, once the record is
    // complete: starts the detached child that makes the archive. In the
    // making mode, with the VM's exit code: a made archive is put in place
    // whole, with the stamp that vouches for it; otherwise the temporary
    // file goes. Does something once, after a prepare that decided to
    // record or make.
    void finish(std::int32_t exitCode);

private:
    // The stamp of the archive as it is on disk now: the key, its size and
    // its time; empty when it is not a file.
    std::string stampOfArchive() const;
    bool stampMatches() const;
    bool refusalNoted() const;
    void startMaking();

    archiveKind kind_ = archiveKind::none;
    std::string key_;
    std::string archive_;
    std::string temporary_;
    std::string stamp_;
    std::string lockPath_;
    std::string record_;
    std::string refusal_;
    // The VM's report of the AOT configuration it recorded, which the
    // launch does not show.
    std::string report_;
    std::unique_ptr<platform::fileLock> lock_;
    bool making_ = false;
    std::atomic<bool> recording_{false};
    std::atomic<bool> pending_{false};
};
