#include "driver/catalogue.h"

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "config/strings.h"
#include "platform/platform.h"

// The address of the page from which users download a Java runtime, unless
// the directives name another (javaDownloadPage in catalogue.h).
#define RUNTIME_PAGE "https://downloads.tarvik.com/kettlor/resources/javaruntime.html"

namespace {

struct languageEntry {
    std::uint16_t id;
    char code[4];
};

// Primary language identifiers and their ISO 639-1 codes; the closing entry
// (identifier 0) holds the fallback code.
constexpr languageEntry languageTable[] = {
    {0x01, "ar"}, {0x02, "bg"}, {0x03, "ca"}, {0x04, "zh"}, {0x05, "cs"}, {0x06, "da"},
    {0x07, "de"}, {0x08, "el"}, {0x09, "en"}, {0x0A, "es"}, {0x0B, "fi"}, {0x0C, "fr"},
    {0x0D, "he"}, {0x0E, "hu"}, {0x0F, "is"}, {0x10, "it"}, {0x11, "ja"}, {0x12, "ko"},
    {0x13, "nl"}, {0x14, "no"}, {0x15, "pl"}, {0x16, "pt"}, {0x18, "ro"}, {0x19, "ru"},
    {0x1A, "hr"}, {0x1B, "sk"}, {0x1C, "sq"}, {0x1D, "sv"}, {0x1E, "th"}, {0x1F, "tr"},
    {0x20, "ur"}, {0x21, "id"}, {0x22, "uk"}, {0x23, "be"}, {0x24, "sl"}, {0x25, "et"},
    {0x26, "lv"}, {0x27, "lt"}, {0x29, "fa"}, {0x2A, "vi"}, {0x2B, "hy"}, {0x2C, "az"},
    {0x2D, "eu"}, {0x2F, "mk"}, {0x36, "af"}, {0x37, "ka"}, {0x38, "fo"}, {0x39, "hi"},
    {0x3E, "ms"}, {0x3F, "kk"}, {0x41, "sw"}, {0x43, "uz"}, {0x44, "tt"}, {0x45, "bn"},
    {0x46, "pa"}, {0x47, "gu"}, {0x48, "or"}, {0x49, "ta"}, {0x4A, "te"}, {0x4B, "kn"},
    {0x4C, "ml"}, {0x4D, "as"}, {0x4E, "mr"}, {0x4F, "sa"}, {0x59, "sd"}, {0x60, "ks"},
    {0x61, "ne"}, {0x00, "en"},
};
static_assert(sizeof(languageTable) / sizeof(languageTable[0]) == 68,
              "67 languages and the fallback");

constexpr int win32Count = 222;
constexpr int coreCount = 140;

struct numberedText {
    int number;
    const char* text;
};

// A catalogue row's text array: entry n holds message n.
template <int count>
struct textArray {
    const char* texts[count + 1] = {};
    template <std::size_t n>
    constexpr explicit textArray(const numberedText (&entries)[n]) {
        for (const numberedText& entry : entries) {
            // Two texts under one number would hide one of them: a build error.
            if (texts[entry.number] != nullptr) throw "two catalogue texts share a number";
            texts[entry.number] = entry.text;
        }
    }
};

constexpr numberedText win32Spanish[] = {
    {23, "La DLL '%s' no contiene API de invocación a JNI"},
    {28, "Imposible abrir el archivo temporal"},
    {46, "La línea de órdenes del reinicio es demasiado larga"},
    {55, "Registrando la extensión '%s' a '%s'\n"},
    {62, "Imposible cargar la DLL '%s'"},
    {75, "Imposible crear la clave del registro"},
    {100, "Excepción: %s\n"},
    {108, "Comprobando la extensión '%s'\n"},
    {131, "Imposible abrir '%s'"},
    {136, "Fallo de inicio"},
    {141, "El registro indica una MV Win32 en %s\n"},
    {161, "La clave del registro no existe"},
    {168, "Imposible encontrar el valor del registro"},
    {205, "Imposible crear archivo temporal"},
    {206, "Imposible escribir el archivo temporal '%s'"},
    {217, "Imposible determinar la vía de acceso temporal"},
};

constexpr numberedText win32English[] = {
    {23, "No JNI invocation API in DLL '%s'"},
    {28, "Unable to open temporary file"},
    {46, "The command line of the restart is too long"},
    {55, "Registering extension '%s' to '%s'\n"},
    {62, "Unable to load the DLL '%s'"},
    {75, "Cannot create registry key"},
    {100, "Exception: %s\n"},
    {108, "Checking extension '%s'\n"},
    {131, "Unable to open '%s'"},
    {136, "Launch Failure"},
    {141, "Registry reports Win32 VM at %s\n"},
    {161, "No such registry key"},
    {168, "Cannot locate registry string value"},
    {205, "Unable to create temporary file"},
    {206, "Unable to write the temporary file '%s'"},
    {217, "Unable to determine temporary path"},
};

constexpr numberedText coreSpanish[] = {
    {20, "Directiva '%s' desconocida"},
    {21, "Inclusión circular: '%s' ya se está leyendo"},
    {24, "Inclusiones anidadas a más de 1000 niveles: '%s' no se lee"},
    {26, "Clase principal sin definir."},
    {62, "El tamaño del archivo zip es sospechosamente pequeño"},
    {66, "stringArray[]: índice del array fuera de ámbito."},
    {70, "Esta aplicación necesita Java %s o posterior."},
    {71, "Esta aplicación necesita Java %s o anterior."},
    {72, "Esta aplicación necesita Java %s."},
    {73, "a %s"},
    {74,
     "La biblioteca '%s' es un módulo de ejecución de Java de 64 bits y este programa es de 32 "
     "bits."},
    {75,
     "La biblioteca '%s' es un módulo de ejecución de Java de 32 bits y este programa es de 64 "
     "bits."},
    {76, "Versión de Java '%s' no válida: se espera un número como 8, 11 o 17"},
    {85, "+CONFIG deber ir seguido de una vía de acceso"},
    {89, "Falló la creación de la MV."},
    {90, "Falló la creación de la MV: %s"},
    {91, "No hay memoria suficiente"},
    {106,
     "Imposible encontrar un módulo de ejecución de Java. Por favor, descargue e installe uno "
     "de " RUNTIME_PAGE},
    {112, "stringArray.remove: índice del array fuera de ámbito."},
    {113, "La aplicación terminó por una excepción no capturada:\n%s"},
    {120, "El puerto de socket '%s' no es un número de 1 a 65535"},
    {130, "El archivo de opciones de la MV del usuario '%s' ocupa más de 1 MiB"},
    {131, "uservmoptions admite on u off, no '%s'"},
    {132, "La dirección de javadownload '%s' no es una dirección https"},
    {133,
     "Imposible encontrar un módulo de ejecución de Java. Por favor, descargue e installe uno "
     "de %s"},
    {134, "Abrir la página de descarga"},
    {135, "Elegir un módulo de ejecución de Java..."},
    {136,
     "La carpeta '%s' no contiene un módulo de ejecución de Java que esta aplicación pueda "
     "usar."},
    {137, "Elija la carpeta de un módulo de ejecución de Java"},
    {138, "Cerrar"},
    {139, "El AppUserModelID '%s' está vacío o tiene más de 128 caracteres"},
};

constexpr numberedText coreEnglish[] = {
    {20, "Unrecognized directive '%s'"},
    {21, "Include cycle: '%s' is already being read"},
    {24, "Includes nested more than 1000 deep: '%s' is not read"},
    {26, "Main class not defined."},
    {62, "Zip file size is unreasonably small"},
    {66, "stringArray[]: Array index out of bounds."},
    {70, "This application needs Java %s or later."},
    {71, "This application needs Java %s or earlier."},
    {72, "This application needs Java %s."},
    {73, "to %s"},
    {74, "The library '%s' is a 64-bit Java runtime and this program is 32-bit."},
    {75, "The library '%s' is a 32-bit Java runtime and this program is 64-bit."},
    {76, "Invalid Java version '%s': expected a number such as 8, 11 or 17"},
    {85, "+CONFIG must be followed by a path"},
    {89, "VM creation failed."},
    {90, "VM creation failed: %s"},
    {91, "Not enough memory"},
    {106,
     "Unable to find a Java Runtime. Please download and install a Java Runtime "
     "from\n" RUNTIME_PAGE},
    {112, "stringArray.remove: Array index out of bounds."},
    {113, "The application ended with an uncaught exception:\n%s"},
    {120, "The socket port '%s' is not a number from 1 to 65535"},
    {130, "The user's VM options file '%s' is larger than 1 MiB"},
    {131, "uservmoptions takes on or off, not '%s'"},
    {132, "The javadownload address '%s' is not an https address"},
    {133, "Unable to find a Java Runtime. Please download and install a Java Runtime from\n%s"},
    {134, "Open the download page"},
    {135, "Choose a Java runtime..."},
    {136, "The folder '%s' holds no Java runtime this application can use."},
    {137, "Choose the folder of a Java runtime"},
    {138, "Close"},
    {139, "The AppUserModelID '%s' is empty or longer than 128 characters"},
};

constexpr textArray<win32Count> win32SpanishTexts(win32Spanish);
constexpr textArray<win32Count> win32EnglishTexts(win32English);
constexpr textArray<coreCount> coreSpanishTexts(coreSpanish);
constexpr textArray<coreCount> coreEnglishTexts(coreEnglish);

// The row of a catalogue for the user's language: the first row whose code
// is the user's or the fallback's. Computed in local storage and published
// whole, so that threads racing on the first use agree.
const messageTable& chooseRow(const messageTable (&rows)[2],
                              std::atomic<const messageTable*>& chosen) {
    const messageTable* row = chosen.load(std::memory_order_acquire);
    if (row != nullptr) return *row;
    const char* user = languageCode();
    const char* fallback = languageTable[sizeof(languageTable) / sizeof(languageTable[0]) - 1].code;
    const messageTable* found = &rows[1];
    for (const messageTable& candidate : rows) {
        char a = asciiLower(candidate.code[0]);
        char b = asciiLower(candidate.code[1]);
        if ((a == asciiLower(user[0]) && b == asciiLower(user[1])) ||
            (a == asciiLower(fallback[0]) && b == asciiLower(fallback[1]))) {
            found = &candidate;
            break;
        }
    }
    chosen.store(found, std::memory_order_release);
    return *found;
}

std::atomic<const messageTable*> chosenWin32Row{nullptr};
std::atomic<const messageTable*> chosenCoreRow{nullptr};
std::atomic<const char*> chosenCode{nullptr};

}  // namespace

const messageTable win32Catalogue[2] = {
    {"es", win32SpanishTexts.texts},
    {"en", win32EnglishTexts.texts},
};
const messageTable coreCatalogue[2] = {
    {"es", coreSpanishTexts.texts},
    {"en", coreEnglishTexts.texts},
};

const char* const javaDownloadPage = RUNTIME_PAGE;

namespace msg {
const messageId noJniApi{win32Catalogue, 23};
const messageId cannotOpenTempFile{win32Catalogue, 28};
const messageId restartTooLong{win32Catalogue, 46};
const messageId registeringExtension{win32Catalogue, 55};
const messageId cannotLoadDll{win32Catalogue, 62};
const messageId cannotCreateKey{win32Catalogue, 75};
const messageId exceptionTrace{win32Catalogue, 100};
const messageId checkingExtension{win32Catalogue, 108};
const messageId cannotOpenFile{win32Catalogue, 131};
const messageId failureCaption{win32Catalogue, 136};
const messageId registryReportsVm{win32Catalogue, 141};
const messageId noSuchKey{win32Catalogue, 161};
const messageId cannotReadString{win32Catalogue, 168};
const messageId cannotCreateTempFile{win32Catalogue, 205};
const messageId cannotWriteTempFile{win32Catalogue, 206};
const messageId noTempPath{win32Catalogue, 217};
const messageId unknownDirective{coreCatalogue, 20};
const messageId includeCycle{coreCatalogue, 21};
const messageId includeTooDeep{coreCatalogue, 24};
const messageId noMainClass{coreCatalogue, 26};
const messageId zipTooSmall{coreCatalogue, 62};
const messageId arrayIndex{coreCatalogue, 66};
const messageId needsJavaOrLater{coreCatalogue, 70};
const messageId needsJavaOrEarlier{coreCatalogue, 71};
const messageId needsJava{coreCatalogue, 72};
const messageId javaRangeTo{coreCatalogue, 73};
const messageId libraryIs64Bit{coreCatalogue, 74};
const messageId libraryIs32Bit{coreCatalogue, 75};
const messageId badJavaVersion{coreCatalogue, 76};
const messageId configNeedsPath{coreCatalogue, 85};
const messageId vmCreationFailed{coreCatalogue, 89};
const messageId vmCreationFailedWith{coreCatalogue, 90};
const messageId outOfMemory{coreCatalogue, 91};
const messageId noRuntime{coreCatalogue, 106};
const messageId removeIndex{coreCatalogue, 112};
const messageId uncaughtException{coreCatalogue, 113};
const messageId badSocketPort{coreCatalogue, 120};
const messageId userFileTooLarge{coreCatalogue, 130};
const messageId badUserVmOptions{coreCatalogue, 131};
const messageId badJavaDownload{coreCatalogue, 132};
const messageId noRuntimeFrom{coreCatalogue, 133};
const messageId openDownloadPage{coreCatalogue, 134};
const messageId chooseRuntime{coreCatalogue, 135};
const messageId notARuntimeFolder{coreCatalogue, 136};
const messageId chooseRuntimeTitle{coreCatalogue, 137};
const messageId closeButton{coreCatalogue, 138};
const messageId badAppUserModelId{coreCatalogue, 139};
}  // namespace msg

static std::uint16_t languageIdOf(const platform::languageName& name) {
    return name.code[0] != 0 ? languageIdForCode(name.code) : name.id;
}

// Captured before the entry point runs: the language is the user's as the
// process started, whatever the directives later put into the environment.
std::uint16_t userLanguageId = languageIdOf(platform::userLanguage());

std::uint16_t languageIdForCode(const char* code) {
    for (const languageEntry& entry : languageTable) {
        if (entry.id != 0 && std::strncmp(entry.code, code, 2) == 0) return entry.id;
    }
    return 0;
}

const char* languageCode() {
    const char* code = chosenCode.load(std::memory_order_acquire);
    if (code != nullptr) return code;
    const languageEntry* entry = languageTable;
    while (entry->id != 0 && entry->id != userLanguageId) ++entry;
    chosenCode.store(entry->code, std::memory_order_release);
    return entry->code;
}

const messageTable& win32Row() { return chooseRow(win32Catalogue, chosenWin32Row); }
const messageTable& coreRow() { return chooseRow(coreCatalogue, chosenCoreRow); }

const char* messageText(messageId id) {
    const bool win32 = id.catalogue == win32Catalogue;
    assert(win32 || id.catalogue == coreCatalogue);
    assert(id.number > 0 && id.number <= (win32 ? win32Count : coreCount));
    const char* text = (win32 ? win32Row() : coreRow()).texts[id.number];
    assert(text != nullptr);
    return text;
}

char* formatMessage(messageId id, const char* argument) {
    constexpr std::size_t bufferSize = 4096;
    char* text = new char[bufferSize];
    std::snprintf(text, bufferSize, messageText(id), argument);
    return text;
}
