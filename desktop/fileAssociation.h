// File associations: the natives that the application's class
// com.tarvik.glimmet.util.FileAssociation declares, and the operations that
// check, write and remove an association: on Windows its registry layout
// under HKEY_CLASSES_ROOT, elsewhere the freedesktop.org files of the user.
#pragma once

#include <jni.h>

// The natives, in registration order: checkAssociation0, addAssociation0.
extern JNINativeMethod associationNatives[2];
// removeAssociation0, bound on its own: a class from before it was added
// lacks it, and the other two must still be bound there.
extern JNINativeMethod associationRemoveNatives[1];

// launcherPath is this launcher's own absolute path, from which the names of
// the association derive (the DDE name, the application's name); programPath
// is the program the association opens documents with.
//
// True when the whole registry layout of the association is in place.
// contentType may be null; the other texts may not.
bool isAssociationRegistered(const char* contentType, const char* extension, const char* icon,
                             const char* programPath, const char* launcherPath);
// Writes the layout; failures end it quietly (traced when tracing is on).
void registerAssociation(const char* contentType, const char* extension, const char* icon,
                         const char* programPath, const char* launcherPath);
// Takes back what registerAssociation wrote for the extension, and nothing
// that another program wrote; failures are traced.
void removeAssociation(const char* contentType, const char* extension, const char* launcherPath);

#if !defined(_WIN32)
// What the desktop entry says of the application in this VM: the main class
// (its windows' class name derives from it) and whether it takes documents
// over the command socket. Called once before the VM is created.
void setDesktopApplication(const char* mainClass, bool usesCommandSocket);
#endif

// The extension with its leading '.': the argument itself when it has one,
// else a new text owned by this object.
class dottedExtension {
public:
    explicit dottedExtension(const char* extension);
    ~dottedExtension();
    dottedExtension(const dottedExtension&) = delete;
    dottedExtension& operator=(const dottedExtension&) = delete;
    const char* text() const { return text_; }

private:
    const char* text_;
    char* owned_;
};

// The application's short name derived from a program path: the last four
// characters dropped, then a final 'W' or 'w', then everything up to the
// last backslash. Traced as "DDE Name = '%s'\n". New text.
char* ddeName(const char* programPath);
// DDE name of launcherPath, '.', the extension without its dot, "File".
char* fileTypeName(const char* dotted, const char* launcherPath);
// The icon, or programPath followed by it when it begins with ','.
char* completedIcon(const char* icon, const char* programPath);
// programPath followed by " +SHELL \"%1\"".
char* openCommand(const char* programPath);
