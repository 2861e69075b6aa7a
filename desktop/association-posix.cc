// File associations on a freedesktop.org desktop, for the user alone:
//
//   $XDG_DATA_HOME/mime/packages/<app>-<ext>.xml    the type and its glob,
//                                                   compiled by update-mime-database
//   $XDG_DATA_HOME/applications/<app>.<ext>File.desktop
//                                                   the entry that opens the documents
//   $XDG_CONFIG_HOME/mimeapps.list                  the entry as the type's default,
//                                                   in [Default Applications] and
//                                                   [Added Associations]
//
// ($XDG_DATA_HOME is ~/.local/share and $XDG_CONFIG_HOME ~/.config when
// unset.) The check reads the same files back; the removal takes out the
// two files and the list's lines for the entry, leaving what other
// programs wrote there.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/strings.h"
#include "desktop/fileAssociation.h"
#include "desktop/freedesktop.h"
#include "driver/catalogue.h"
#include "driver/process.h"
#include "platform/fileDescriptor-posix.h"
#include "platform/platform.h"

namespace {

// What the desktop entry says of the application in this VM; written once
// before the VM is created.
ownedText applicationWindowClass;
bool applicationUsesSocket = false;

// How long a database tool may take.
const int toolTimeoutMillis = 60000;

// $name when it is an absolute path (a relative one is to be ignored), else
// $HOME followed by fallback; null when neither is absolute.
char* baseFolder(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] == '/') return duplicateString(value);
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return concatStrings(home, fallback);
    return nullptr;
}

enum class readOutcome { read, missing, failed };

readOutcome readText(const char* path, std::string& text) {
    platform::readFile file(path);
    if (!file.valid())
        return platform::pathExists(path) ? readOutcome::failed : readOutcome::missing;
    std::int64_t size = file.size();
    if (size < 0) return readOutcome::failed;
    text.assign(static_cast<std::size_t>(size), '\0');
    if (file.readAt(0, &text[0], text.size()) != text.size()) return readOutcome::failed;
    // The texts compared and edited here hold no NUL; one that does is
    // taken up to it, as the desktop's own readers would stop there.
    text.resize(std::strlen(text.c_str()));
    return readOutcome::read;
}

// Puts text in place of the file, whole: the desktop's readers see the old
// file or the new one, never a part. A link is followed, so that a list
// kept elsewhere and linked here stays so; the file keeps its permissions.
bool writeText(const char* path, const char* text) {
    std::string target = path;
    if (char* real = realpath(path, nullptr)) {
        target = real;
        std::free(real);
    }
    struct stat info;
    mode_t mode = stat(target.c_str(), &info) == 0 ? info.st_mode & 07777 : 0644;
    std::string temporary = target + ".XXXXXX";
    platform::fileDescriptor fd(mkostemp(&temporary[0], O_CLOEXEC));
    if (!fd.valid()) return false;
    bool written =
        platform::writeAll(fd.get(), text, std::strlen(text)) && fchmod(fd.get(), mode) == 0;
    if (fd.close() && written && platform::replaceFile(temporary.c_str(), target.c_str()))
        return true;
    unlink(temporary.c_str());
    return false;
}

// Removes the file; true when it is gone (or was never there).
bool removeFile(const char* path) {
    if (unlink(path) == 0 || errno == ENOENT) return true;
    trace("Cannot remove '%s'\n", path);
    return false;
}

// Runs a database tool on a folder without a shell. A tool that is missing
// answers false when it is needed and true when it is optional.
bool runTool(const char* name, const char* folder, bool needed) {
    ownedText program(platform::findProgramOnPath(name));
    if (!program) {
        if (needed) trace("%s is not installed\n", name);
        return !needed;
    }
    // The vector ends with a null pointer, as the POSIX spawn takes it.
    char* arguments[] = {program.get(), const_cast<char*>(folder), nullptr};
    if (platform::runQuietly(program.get(), 2, arguments, toolTimeoutMillis)) return true;
    trace("%s failed on '%s'\n", name, folder);
    return false;
}

// Whether the compiled database of the folder maps the glob "*.extension"
// to the type. update-mime-database writes globs2 lines as
// "weight:type:glob", the glob in lower case.
bool databaseMaps(const char* mimeFolder, const char* type, const char* bareExtension) {
    std::string globs;
    std::string path = std::string(mimeFolder) + "/globs2";
    if (readText(path.c_str(), globs) != readOutcome::read) return false;
    std::string wanted = std::string(":") + type + ":*." + bareExtension;
    std::size_t start = 0;
    while (start < globs.size()) {
        std::size_t stop = globs.find('\n', start);
        if (stop == std::string::npos) stop = globs.size();
        std::size_t colon = globs.find(':', start);
        if (colon < stop &&
            compareNoCase(globs.substr(colon, stop - colon).c_str(), wanted.c_str()) == 0)
            return true;
        start = stop + 1;
    }
    return false;
}

// The names and places of one association.
class desktopAssociation {
public:
    desktopAssociation(const char* contentType, const char* extension, const char* launcherPath)
        : dotted_(extension),
          bare_(dotted_.text() + 1),
          application_(freedesktop::applicationName(launcherPath)),
          type_(contentType != nullptr ? duplicateString(contentType)
                                       : freedesktop::derivedType(application_.get(), bare_)),
          id_(freedesktop::desktopFileId(application_.get(), bare_)),
          data_(baseFolder("XDG_DATA_HOME", "/.local/share")),
          config_(baseFolder("XDG_CONFIG_HOME", "/.config")) {
        if (!data_ || !config_) return;
        mimeFolder_.reset(concatStrings(data_.get(), "/mime"));
        packagesFolder_.reset(concatStrings(mimeFolder_.get(), "/packages"));
        ownedText typeName(freedesktop::typeFileName(application_.get(), bare_));
        typeFile_ = joined(packagesFolder_.get(), typeName.get());
        applicationsFolder_.reset(concatStrings(data_.get(), "/applications"));
        entryFile_ = joined(applicationsFolder_.get(), id_.get());
        listFile_.reset(concatStrings(config_.get(), "/mimeapps.list"));
    }

    const char* extension() const { return dotted_.text(); }

    // Whether the arguments name an association and the user's folders are
    // known; traces why not.
    bool usable() const {
        if (bare_[0] == 0) {
            trace("No extension given\n");
            return false;
        }
        if (!freedesktop::isMimeType(type_.get())) {
            trace("'%s' is not a MIME type\n", type_.get());
            return false;
        }
        if (!data_ || !config_) {
            trace("Neither HOME nor XDG_DATA_HOME and XDG_CONFIG_HOME name a folder\n");
            return false;
        }
        return true;
    }

    char* typeText() const {
        std::string comment = std::string(application_.get()) + " " + dotted_.text() + " document";
        return freedesktop::typeDefinition(type_.get(), comment.c_str(), bare_);
    }

    char* entryText(const char* icon, const char* programPath) const {
        freedesktop::entryFields fields{
            application_.get(), programPath, applicationUsesSocket, type_.get(),
            // An icon inside the program is a Windows resource.
            icon[0] == ',' ? nullptr : icon, applicationWindowClass.get()};
        return freedesktop::desktopEntry(fields);
    }

    bool check(const char* icon, const char* programPath) const {
        ownedText definition(typeText());
        ownedText entry(entryText(icon, programPath));
        if (!holds(typeFile_.get(), definition.get()) || !holds(entryFile_.get(), entry.get()))
            return false;
        if (!databaseMaps(mimeFolder_.get(), type_.get(), bare_)) {
            trace("The MIME database does not map '*.%s' to %s\n", bare_, type_.get());
            return false;
        }
        std::string list;
        if (readText(listFile_.get(), list) != readOutcome::read ||
            !freedesktop::listsAssociation(list.c_str(), freedesktop::defaultApplications,
                                           type_.get(), id_.get(), true) ||
            !freedesktop::listsAssociation(list.c_str(), freedesktop::addedAssociations,
                                           type_.get(), id_.get(), false)) {
            trace("'%s' does not make %s the default for %s\n", listFile_.get(), id_.get(),
                  type_.get());
            return false;
        }
        return true;
    }

    // Stops at the first file that cannot be written.
    void add(const char* icon, const char* programPath) const {
        ownedText definition(typeText());
        if (!written(packagesFolder_.get(), typeFile_.get(), definition.get())) return;
        // The desktop learns the type once the database is compiled; without
        // the tool the check answers false until it has run.
        runTool("update-mime-database", mimeFolder_.get(), true);
        ownedText entry(entryText(icon, programPath));
        if (!written(applicationsFolder_.get(), entryFile_.get(), entry.get())) return;
        if (!editList(freedesktop::withAssociation, freedesktop::defaultApplications,
                      freedesktop::addedAssociations))
            return;
        runTool("update-desktop-database", applicationsFolder_.get(), false);
    }

    // Goes on past a step that fails, so that as much as can be given back is.
    void remove() const {
        struct stat info;
        bool hadType = lstat(typeFile_.get(), &info) == 0;
        if (hadType && removeFile(typeFile_.get()))
            runTool("update-mime-database", mimeFolder_.get(), false);
        removeFile(entryFile_.get());
        // The other way round, so that two sections that the list gained at
        // its end go again, the last one first.
        editList(freedesktop::withoutAssociation, freedesktop::addedAssociations,
                 freedesktop::defaultApplications);
        runTool("update-desktop-database", applicationsFolder_.get(), false);
    }

private:
    using listEdit = char* (*)(const char*, const char*, const char*, const char*);

    static ownedText joined(const char* folder, const char* name) {
        stringBuffer path;
        path.append(folder);
        path.appendChar('/');
        path.append(name);
        return ownedText(path.toString());
    }

    static bool holds(const char* path, const char* expected) {
        std::string text;
        if (readText(path, text) == readOutcome::read && text == expected) return true;
        trace("'%s' is not as this association writes it\n", path);
        return false;
    }

    static bool written(const char* folder, const char* path, const char* text) {
        if (!platform::makeFolders(folder)) {
            trace("Cannot create the folder '%s'\n", folder);
            return false;
        }
        if (writeText(path, text)) return true;
        trace("Cannot write '%s'\n", path);
        return false;
    }

    // Applies the edit to the two sections of mimeapps.list in turn and
    // writes the list when it changed; a list left empty is removed.
    bool editList(listEdit edit, const char* firstSection, const char* secondSection) const {
        std::string list;
        readOutcome outcome = readText(listFile_.get(), list);
        if (outcome == readOutcome::failed) {
            trace("Cannot read '%s'\n", listFile_.get());
            return false;
        }
        ownedText first(edit(list.c_str(), firstSection, type_.get(), id_.get()));
        ownedText edited(edit(first.get(), secondSection, type_.get(), id_.get()));
        if (list == edited.get()) return true;
        if (edited[0] == 0) return removeFile(listFile_.get());
        return written(config_.get(), listFile_.get(), edited.get());
    }

    dottedExtension dotted_;
    const char* bare_;
    ownedText application_;
    ownedText type_;
    ownedText id_;
    ownedText data_;
    ownedText config_;
    ownedText mimeFolder_;
    ownedText packagesFolder_;
    ownedText typeFile_;
    ownedText applicationsFolder_;
    ownedText entryFile_;
    ownedText listFile_;
};

}  // namespace

void setDesktopApplication(const char* mainClass, bool usesCommandSocket) {
    applicationWindowClass.reset(mainClass != nullptr ? freedesktop::windowClass(mainClass)
                                                      : nullptr);
    applicationUsesSocket = usesCommandSocket;
}

bool isAssociationRegistered(const char* contentType, const char* extension, const char* icon,
                             const char* programPath, const char* launcherPath) {
    desktopAssociation association(contentType, extension, launcherPath);
    trace(messageText(msg::checkingExtension), association.extension());
    return association.usable() && association.check(icon, programPath);
}

void registerAssociation(const char* contentType, const char* extension, const char* icon,
                         const char* programPath, const char* launcherPath) {
    desktopAssociation association(contentType, extension, launcherPath);
    trace(messageText(msg::registeringExtension), association.extension(), programPath);
    if (association.usable()) association.add(icon, programPath);
}

void removeAssociation(const char* contentType, const char* extension, const char* launcherPath) {
    desktopAssociation association(contentType, extension, launcherPath);
    trace("Removing extension '%s'\n", association.extension());
    if (association.usable()) association.remove();
}
