// The message catalogue: the texts and the user's language.
//
// Every text shown to a user in the user's language comes from one of two
// catalogues, each a list of rows (Spanish, then English) with the texts
// numbered from 1. The texts are UTF-8. A message is raised and shown
// through the failure type of driver/failure.h, which comes with this
// header.
#pragma once

#include <cstdint>

#include "driver/failure.h"

struct messageTable {
    char code[4];
    const char* const* texts;  // texts[number]; entry 0 is unused
};

extern const messageTable win32Catalogue[2];
extern const messageTable coreCatalogue[2];

// A message: a catalogue and a number in it.
struct messageId {
    const messageTable* catalogue;
    int number;
};

// The page that the no-runtime message names when the directives name none.
extern const char* const javaDownloadPage;

namespace msg {
// win32Catalogue
extern const messageId noJniApi;              // 23, one %s
extern const messageId cannotOpenTempFile;    // 28
extern const messageId restartTooLong;        // 46
extern const messageId registeringExtension;  // 55, trace, two %s
extern const messageId cannotLoadDll;         // 62, one %s
extern const messageId cannotCreateKey;       // 75
extern const messageId exceptionTrace;        // 100, trace, one %s
extern const messageId checkingExtension;     // 108, trace, one %s
extern const messageId cannotOpenFile;        // 131, one %s
extern const messageId failureCaption;        // 136
extern const messageId registryReportsVm;     // 141, trace, one %s
extern const messageId noSuchKey;             // 161
extern const messageId cannotReadString;      // 168
extern const messageId cannotCreateTempFile;  // 205
extern const messageId cannotWriteTempFile;   // 206, one %s: the file's path
extern const messageId noTempPath;            // 217
// coreCatalogue
extern const messageId unknownDirective;      // 20, one %s
extern const messageId includeCycle;          // 21, one %s
extern const messageId includeTooDeep;        // 24, one %s (says configFile's maxIncludeDepth)
extern const messageId noMainClass;           // 26
extern const messageId zipTooSmall;           // 62
extern const messageId arrayIndex;            // 66
extern const messageId needsJavaOrLater;      // 70, one %s
extern const messageId needsJavaOrEarlier;    // 71, one %s
extern const messageId needsJava;             // 72, one %s
extern const messageId javaRangeTo;           // 73, one %s: "to 11" in "8 to 11"
extern const messageId libraryIs64Bit;        // 74, one %s
extern const messageId libraryIs32Bit;        // 75, one %s
extern const messageId badJavaVersion;        // 76, one %s
extern const messageId configNeedsPath;       // 85
extern const messageId vmCreationFailed;      // 89
extern const messageId vmCreationFailedWith;  // 90, one %s: the VM's reason
extern const messageId outOfMemory;           // 91
extern const messageId noRuntime;             // 106
extern const messageId removeIndex;           // 112
extern const messageId uncaughtException;     // 113, one %s
extern const messageId badSocketPort;         // 120, one %s
extern const messageId userFileTooLarge;      // 130, one %s
extern const messageId badUserVmOptions;      // 131, one %s
extern const messageId badJavaDownload;       // 132, one %s
extern const messageId noRuntimeFrom;         // 133, one %s: the download address
extern const messageId openDownloadPage;      // 134, a button
extern const messageId chooseRuntime;         // 135, a button
extern const messageId notARuntimeFolder;     // 136, one %s
extern const messageId chooseRuntimeTitle;    // 137, the folder dialog's title
extern const messageId closeButton;           // 138, a button
extern const messageId badAppUserModelId;     // 139, one %s
}  // namespace msg

// The primary language identifier of the user's default locale (low 10 bits
// of the LCID), captured before the entry point runs.
extern std::uint16_t userLanguageId;

// The language table's identifier for a two-letter code, or 0 when the code
// is not in the table (used where the system names languages by code).
std::uint16_t languageIdForCode(const char* code);

// The user's two-letter language code: a pointer to the 4-byte code field of
// the language table. Computed on first use.
const char* languageCode();

// The row of each catalogue for the user's language, chosen on first use.
const messageTable& win32Row();
const messageTable& coreRow();

// The text of a message in the user's language. The number must be one the
// catalogue holds (an assert).
const char* messageText(messageId id);

// The one formatter of catalogue messages: the text of id with its one %s
// filled in with argument, formatted into 4096 bytes, so that a longer
// result is cut at 4095 characters. Caller-owned.
char* formatMessage(messageId id, const char* argument);
