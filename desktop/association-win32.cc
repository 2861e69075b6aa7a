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
// Both operations walk it in this order; the check stops at the first value
// that differs.
#include <windows.h>

#include "config/strings.h"
#include "desktop/fileAssociation.h"
#include "desktop/registry.h"
#include "driver/catalogue.h"

bool isAssociationRegistered(const char* contentType, const char* extension, const char* icon,
                             const char* programPath) {
    dottedExtension dotted(extension);
    ownedText typeName(fileTypeName(dotted.text()));
    trace(messageText(msg::checkingExtension), dotted.text());
    try {
        // An extension that is not registered at all is a plain "no".
        HKEY opened = nullptr;
        if (RegOpenKeyA(HKEY_CLASSES_ROOT, dotted.text(), &opened) != ERROR_SUCCESS) return false;
        registryKey extensionKey(opened);
        if (!checkRegistryString(extensionKey.get(), "", typeName.get())) return false;
        if (contentType != nullptr &&
            !checkRegistryString(extensionKey.get(), "Content Type", contentType)) {
            return false;
        }

        registryKey typeKey = openRegistryKey(HKEY_CLASSES_ROOT, typeName.get());
        ownedText fullIcon(completedIcon(icon, programPath));
        if (!checkRegistryDword(typeKey.get(), "EditFlags", 0)) return false;
        if (!checkRegistryDword(typeKey.get(), "BrowserFlags", 8)) return false;
        {
            registryKey iconKey = openRegistryKey(typeKey.get(), "DefaultIcon");
            if (!checkRegistryString(iconKey.get(), "", fullIcon.get())) return false;
        }
        {
            registryKey shellKey = openRegistryKey(typeKey.get(), "shell");
            if (!checkRegistryString(shellKey.get(), "", "open")) return false;
        }
        registryKey commandKey = openRegistryKey(typeKey.get(), "shell\\open\\command");
        ownedText command(openCommand(programPath));
        return checkRegistryString(commandKey.get(), "", command.get());
    } catch (const launchException& failure) {
        trace(messageText(msg::exceptionTrace), failure.text());
        return false;
    }
}

void registerAssociation(const char* contentType, const char* extension, const char* icon,
                         const char* programPath) {
    dottedExtension dotted(extension);
    ownedText typeName(fileTypeName(dotted.text()));
    trace(messageText(msg::registeringExtension), dotted.text(), programPath);
    // A value that cannot be written has shown its trace line and is passed
    // over; a key that cannot be created ends the registration.
    try {
        {
            registryKey extensionKey = createRegistryKey(HKEY_CLASSES_ROOT, dotted.text());
            setRegistryString(extensionKey.get(), "", typeName.get());
            if (contentType != nullptr) {
                setRegistryString(extensionKey.get(), "Content Type", contentType);
            }
        }
        registryKey typeKey = createRegistryKey(HKEY_CLASSES_ROOT, typeName.get());
        ownedText fullIcon(completedIcon(icon, programPath));
        setRegistryDword(typeKey.get(), "EditFlags", 0);
        setRegistryDword(typeKey.get(), "BrowserFlags", 8);
        {
            registryKey iconKey = createRegistryKey(typeKey.get(), "DefaultIcon");
            setRegistryString(iconKey.get(), "", fullIcon.get());
        }
        {
            registryKey shellKey = createRegistryKey(typeKey.get(), "shell");
            setRegistryString(shellKey.get(), "", "open");
        }
        registryKey commandKey = createRegistryKey(typeKey.get(), "shell\\open\\command");
        ownedText command(openCommand(programPath));
        setRegistryString(commandKey.get(), "", command.get());
    } catch (const launchException& failure) {
        trace(messageText(msg::exceptionTrace), failure.text());
    }
}
