// The texts of a file association on a freedesktop.org desktop: the names
// derived from the program and the extension, the MIME type definition, the
// desktop entry, and the edits of a mimeapps.list. Pure text work (no files),
// so that every rule is tested on every platform. Every char* result is a
// new text owned by the caller.
#pragma once

namespace freedesktop {

// The application's name: the program file's name after its last '/',
// without a final 'W' or 'w' (as the Windows program ViewerW.exe is the
// application Viewer), unless that would leave nothing.
char* applicationName(const char* programPath);

// The desktop-file id of an association: the application's name, '.', the
// extension without its dot, "File" (the association's name in the Windows
// registry), then ".desktop"; every byte other than a letter, a digit, '.',
// '-' or '_' becomes '_'.
char* desktopFileId(const char* application, const char* bareExtension);
// The type definition's file name in mime/packages: application-extension.xml,
// with the same bytes replaced.
char* typeFileName(const char* application, const char* bareExtension);
// The MIME type an association defines when the application names none:
// application/x-application-extension in lower case.
char* derivedType(const char* application, const char* bareExtension);
// Whether text is a MIME type: a media type and a subtype of the letters,
// digits and "!#$&^_.+-" that type names consist of, joined by one '/'.
bool isMimeType(const char* text);
// The class name AWT gives the windows of an application, from the main
// class in either the '/' or the '.' form: each separator becomes '-'.
char* windowClass(const char* mainClass);

// The shared MIME-info definition of one type: its comment and the glob
// "*.extension" (XML-escaped).
char* typeDefinition(const char* type, const char* comment, const char* bareExtension);

// The fields of a desktop entry that opens documents of one type.
struct entryFields {
    const char* name;
    const char* program;  // the absolute program path, quoted in Exec=
    bool shell;           // "+SHELL" before the document in Exec=
    const char* type;
    const char* icon;         // null or empty: no Icon= line
    const char* windowClass;  // null: no StartupWMClass= line
};
char* desktopEntry(const entryFields& fields);
// One argument of an Exec= value: in double quotes with '"', '`', '$' and
// '\\' escaped, '%' doubled, then escaped as a string value is.
char* execArgument(const char* argument);

// mimeapps.list sections.
extern const char defaultApplications[];
extern const char addedAssociations[];

// The list with id first in the section's value for type: put in front of
// the ids already there (taken out of their place if id was among them), or
// a new line "type=id;" at the end of the section, or a new section at the
// end of the text. Every other line stays as it was.
char* withAssociation(const char* list, const char* section, const char* type, const char* id);
// The list without id in the section's value for type: the value as it was
// before withAssociation put id in front, the line gone when nothing else is
// left, the section gone when it was the last one and has no line left.
char* withoutAssociation(const char* list, const char* section, const char* type, const char* id);
// Whether id is the first (first: true) or any (first: false) id of the
// section's value for type.
bool listsAssociation(const char* list, const char* section, const char* type, const char* id,
                      bool first);

}  // namespace freedesktop
