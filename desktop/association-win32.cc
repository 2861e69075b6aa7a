// The registry layout of a file association under HKEY_CLASSES_ROOT:
//
//   .ext                          ""  = <app>.extFile
//                                 "Content Type" = the content type (if given)
//   <app>.extFile                 "EditFlags" = 0, "BrowserFlags" = 8
//   <app>.extFile\DefaultIcon     ""  = the icon
//   <app>.extFile\shell           ""  = open
//   <app>.extFile\shell\open\command
//                                 ""  = <program> +SHELL "%1"
//
// Both operations walk one table of it in this order; the check stops at the
// first value that differs.
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "config/strings.h"
#include "desktop/fileAssociation.h"
#include "desktop/registry.h"
#include "driver/catalogue.h"
#include "driver/process.h"

namespace {

// One value of the layout: where it lives under HKEY_CLASSES_ROOT, its name,
// and a text (REG_SZ) or, where text is null, a number (REG_DWORD).
struct layoutValue {
    const char* key;
    const char* name;
    const char* text;
    std::uint32_t number;
};

// The keys and values of one association, built from its texts.
class associationLayout {
public:
    associationLayout(const char* contentType, const char* extension, const char* icon,
                      const char* programPath, const char* launcherPath)
        : dotted_(extension),
          typeName_(fileTypeName(dotted_.text(), launcherPath)),
          iconKey_(concatStrings(typeName_.get(), "\\DefaultIcon")),
          shellKey_(concatStrings(typeName_.get(), "\\shell")),
          openKey_(concatStrings(typeName_.get(), "\\shell\\open")),
          commandKey_(concatStrings(typeName_.get(), "\\shell\\open\\command")),
          icon_(completedIcon(icon, programPath)),
          command_(openCommand(programPath)) {
        const char* extensionKey = dotted_.text();
        const char* typeKey = typeName_.get();
        add({extensionKey, "", typeName_.get(), 0});
        // Without a content type the association has no such value at all.
        if (contentType != nullptr) add({extensionKey, "Content Type", contentType, 0});
        add({typeKey, "EditFlags", nullptr, 0});
        add({typeKey, "BrowserFlags", nullptr, 8});
        add({iconKey_.get(), "", icon_.get(), 0});
        add({shellKey_.get(), "", "open", 0});
        add({commandKey_.get(), "", command_.get(), 0});
    }

    const char* extension() const { return dotted_.text(); }
    const char* typeName() const { return typeName_.get(); }
    // The file type's keys, each below the ones after it, the deepest first
    // (shell\open among them, which holds no value of its own).
    void typeKeysDeepestFirst(const char* (&keys)[5]) const {
        keys[0] = commandKey_.get();
        keys[1] = openKey_.get();
        keys[2] = shellKey_.get();
        keys[3] = iconKey_.get();
        keys[4] = typeName_.get();
    }
    const layoutValue* begin() const { return values_; }
    const layoutValue* end() const { return values_ + count_; }

private:
    void add(const layoutValue& value) { values_[count_++] = value; }

    dottedExtension dotted_;
    ownedText typeName_;
    ownedText iconKey_;
    ownedText shellKey_;
    ownedText openKey_;
    ownedText commandKey_;
    ownedText icon_;
    ownedText command_;
    layoutValue values_[7];
    int count_ = 0;
};

}  // namespace

bool isAssociationRegistered(const char* contentType, const char* extension, const char* icon,
                             const char* programPath, const char* launcherPath) {
    associationLayout layout(contentType, extension, icon, programPath, launcherPath);
    trace(messageText(msg::checkingExtension), layout.extension());
    try {
        // An extension that is not registered at all is a plain "no"; any
        // other missing key shows its failure in the trace.
        HKEY opened = nullptr;
        if (RegOpenKeyA(HKEY_CLASSES_ROOT, layout.extension(), &opened) != ERROR_SUCCESS)
            return false;
        registryKey key(opened);
        const char* keyPath = layout.extension();
        for (const layoutValue& value : layout) {
            if (std::strcmp(value.key, keyPath) != 0) {
                key = openRegistryKey(HKEY_CLASSES_ROOT, value.key);
                keyPath = value.key;
            }
            bool same = value.text != nullptr
                            ? checkRegistryString(key.get(), value.name, value.text)
                            : checkRegistryDword(key.get(), value.name, value.number);
            if (!same) return false;
        }
        return true;
    } catch (const launchException& failure) {
        trace(messageText(msg::exceptionTrace), failure.text());
        return false;
    }
}

void registerAssociation(const char* contentType, const char* extension, const char* icon,
                         const char* programPath, const char* launcherPath) {
    associationLayout layout(contentType, extension, icon, programPath, launcherPath);
    trace(messageText(msg::registeringExtension), layout.extension(), programPath);
    // A value that cannot be written has shown its trace line and is passed
    // over; a key that cannot be created ends the registration.
    try {
        registryKey key(nullptr);
        const char* keyPath = nullptr;
        for (const layoutValue& value : layout) {
            if (keyPath == nullptr || std::strcmp(value.key, keyPath) != 0) {
                key = createRegistryKey(HKEY_CLASSES_ROOT, value.key);
                keyPath = value.key;
            }
            if (value.text != nullptr) {
                setRegistryString(key.get(), value.name, value.text);
            } else {
                setRegistryDword(key.get(), value.name, value.number);
            }
        }
    } catch (const launchException& failure) {
        trace(messageText(msg::exceptionTrace), failure.text());
    }
}

void removeAssociation(const char* contentType, const char* extension, const char* launcherPath) {
    // Only the keys' names matter here, not the icon and the command.
    associationLayout layout(contentType, extension, "", "", launcherPath);
    trace("Removing extension '%s'\n", layout.extension());
    // The extension key is another program's once it names another file
    // type; while it names this one, its values are taken out where they
    // are still what the registration wrote (an existing content type that
    // the registration left alone stays).
    registryKey extensionKey = findRegistryKey(HKEY_CLASSES_ROOT, layout.extension());
    bool ours =
        extensionKey.valid() && checkRegistryString(extensionKey.get(), "", layout.typeName());
    for (const layoutValue& value : layout) {
        if (std::strcmp(value.key, layout.extension()) == 0) {
            if (ours && checkRegistryString(extensionKey.get(), value.name, value.text))
                deleteRegistryValue(HKEY_CLASSES_ROOT, value.key, value.name);
            continue;
        }
        deleteRegistryValue(HKEY_CLASSES_ROOT, value.key, value.name);
    }
    extensionKey.reset();
    // A key that still holds something another program put there stays.
    const char* keys[5];
    layout.typeKeysDeepestFirst(keys);
    for (const char* key : keys) deleteEmptyRegistryKey(HKEY_CLASSES_ROOT, key);
    if (ours) deleteEmptyRegistryKey(HKEY_CLASSES_ROOT, layout.extension());
}
