/*
 * Shows the configured splash image with the splash library that belongs to the chosen Java
 * runtime. showSplashScreen first rules out the cases where nothing can appear, then derives the
 * library's path from the VM library's, loads it and resolves its functions. findImage next picks
 * the image, trying names for the display's scale before the plain one, and the first class path
 * entry before the file system. Only with an image in hand is the library initialised and given
 * the scale, the image and its names, in that order. Failure is never reported to the caller; it
 * shows up only in the trace.
 */
#include "vmhost/splashScreen.h"

#include <cstring>

#include "config/strings.h"
#include "driver/process.h"
#include "platform/platform.h"
#include "platform/quoteArgument.h"
#include "vmhost/jarEntry.h"
#include "vmhost/javaRelease.h"

namespace {

// The largest image read from a jar into memory.
constexpr std::size_t largestSplashImage = 64u << 20;

#if defined(_WIN32)
constexpr const char* splashLibraryName = "splashscreen.dll";
#else
constexpr const char* splashLibraryName = "libsplashscreen.so";
#endif

// The library's entry points, as the JDK's launcher declares them (C
// calling convention on every platform).
using splashInitFunction = void (*)();
using splashLoadMemoryFunction = int (*)(void* data, int size);
using splashLoadFileFunction = int (*)(const char* fileName);
using splashSetFileJarNameFunction = void (*)(const char* fileName, const char* jarName);
using splashSetScaleFactorFunction = void (*)(float scaleFactor);

// Nothing checks the symbol against the requested type, so the alias given here must match the
// library's C signature exactly.
template <typename function>
function entryPoint(void* library, const char* name) {
    return reinterpret_cast<function>(platform::findSymbol(library, name));
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The quoted text is copied into a string because ownedText gives up its buffer on return.
std::string quoted(const std::string& text) {
    ownedText quotedText(platform::quoteArgument(text.c_str()));
    return quotedText.get();
}

// The splash library of the runtime whose VM library is vmLibrary: in the
// folder above the library's own (lib/server/libjvm.so beside
// lib/libsplashscreen.so, bin\server\jvm.dll beside bin\splashscreen.dll,
// and the same in a JRE 8's lib/<arch>).
std::string splashLibraryOf(const char* vmLibrary) {
    std::string folder = vmLibrary;
    // Each round drops one path component and the separators before it:
    // "/opt/jre/lib/server/libjvm.so" becomes "/opt/jre/lib/server", then "/opt/jre/lib". The size
    // test keeps a lone root separator from being removed.
    for (int level = 0; level < 2; ++level) {
        while (!folder.empty() && !isSeparator(folder.back())) folder.pop_back();
        while (folder.size() > 1 && isSeparator(folder.back())) folder.pop_back();
    }
    return folder + (platform::nativePathStyle == pathStyle::windows ? "\\" : "/") +
           splashLibraryName;
}

// The image chosen: bytes read from a jar entry, or a file to load.
struct splashImage {
    // Tells which fields count: when set, bytes and jarName describe the image; when clear,
    // fileName is a path to load and jarName stays empty.
    bool inMemory = false;
    std::string bytes;
    std::string fileName;  // the entry's name, or the file's path
    std::string jarName;   // the jar, or empty for a file
    float scale = 1;
};

// The candidates for name at scale, the scaled ones first, each with its
// scale.
std::vector<std::pair<std::string, float>> candidatesOf(const std::string& name, float scale) {
    // The scale travels with each name because the library must be told the scale of the image
    // actually found: falling back to the plain name on a display at 2 has to report 1.
    std::vector<std::pair<std::string, float>> found;
    for (const std::string& scaled : scaledImageNames(name, scale))
        found.emplace_back(scaled, scale);
    found.emplace_back(name, 1.0f);
    return found;
}

bool findImage(const javaVm& settings, float scale, splashImage& image) {
    const stringArray& classPath = settings.classPath.entries();
    if (classPath.size() > 0) {
        const char* jar = classPath[0];
        for (const auto& [name, itsScale] : candidatesOf(settings.splashImage, scale)) {
            jarEntryResult result =
                readJarEntry(jar, name.c_str(), largestSplashImage, image.bytes);
            if (result == jarEntryResult::found) {
                image.inMemory = true;
                image.fileName = name;
                image.jarName = jar;
                image.scale = itsScale;
                return true;
            }
            // A missing entry or a first class path entry that is no archive is an ordinary
            // outcome and passes silently. Other results are traced, and the search still goes on
            // to the next candidate.
            if (result != jarEntryResult::missing && result != jarEntryResult::noArchive) {
                trace("Splash image %s of %s not read: %s\n", quoted(name).c_str(),
                      quoted(jar).c_str(), describeJarEntryResult(result));
            }
        }
    }
    // Reached only when no jar candidate could be read; the names now derive from splashFile
    // instead of splashImage.
    for (const auto& [path, itsScale] : candidatesOf(settings.splashFile, scale)) {
        if (platform::isFile(path.c_str())) {
            image.fileName = path;
            image.scale = itsScale;
            return true;
        }
    }
    trace(
        "Splash screen not shown: %s is neither an entry of the first class path jar nor a "
        "file\n",
        quoted(settings.splashImage).c_str());
    return false;
}

}  // namespace

std::vector<std::string> scaledImageNames(const std::string& name, float scale) {
    std::vector<std::string> names;
    if (!(scale > 1.0f)) return names;
    std::size_t lastComponent = name.find_last_of("/\\");
    std::size_t dot = name.rfind('.');
    // A dot before the last separator belongs to a folder, as in "img.d/logo"; the name then has
    // no extension and the suffix goes at its end.
    if (dot == std::string::npos || (lastComponent != std::string::npos && dot < lastComponent)) {
        dot = name.size();
    }
    const std::string stem = name.substr(0, dot), extension = name.substr(dot);
    const int percent = static_cast<int>(scale * 100);
    names.push_back(stem + "@" + std::to_string(percent) + "pct" + extension);
    // Holds only for whole scales: 1.5 compares 150 with 100 and gets no "x" name.
    if (scale * 100 == static_cast<float>(static_cast<int>(scale) * 100)) {
        names.push_back(stem + "@" + std::to_string(static_cast<int>(scale)) + "x" + extension);
    }
    return names;
}

// The last matching parameter wins, so "true" followed by "false" yields false. A value other than
// "true", in whatever letter case, counts as false.
bool headlessRequested(const stringArray& vmParams) {
    static const char prefix[] = "-Djava.awt.headless=";
    bool headless = false;
    for (int i = 0; i < vmParams.size(); ++i) {
        if (std::strncmp(vmParams[i], prefix, sizeof prefix - 1) == 0) {
            headless = compareNoCase(vmParams[i] + sizeof prefix - 1, "true") == 0;
        }
    }
    return headless;
}

void showSplashScreen(const javaVm& settings, const char* vmLibrary) {
    if (settings.splashImage == nullptr) return;
    if (headlessRequested(settings.vmParams)) {
        trace("Splash screen not shown: java.awt.headless is true\n");
        return;
    }
    if (!platform::hasDisplay()) {
        trace("Splash screen not shown: no display\n");
        return;
    }
    const std::string libraryPath = splashLibraryOf(vmLibrary);
    if (!platform::isFile(libraryPath.c_str())) {
        trace("Splash screen not shown: the runtime has no %s (no java.desktop)\n",
              quoted(libraryPath).c_str());
        return;
    }
    ownedText home(javaHomeOfLibrary(vmLibrary));
    void* library = platform::loadLibrary(libraryPath.c_str(), home.get());
    // The library is not unloaded again, on the early return below or after the image is shown.
    auto init = library ? entryPoint<splashInitFunction>(library, "SplashInit") : nullptr;
    auto loadMemory =
        library ? entryPoint<splashLoadMemoryFunction>(library, "SplashLoadMemory") : nullptr;
    auto loadFile =
        library ? entryPoint<splashLoadFileFunction>(library, "SplashLoadFile") : nullptr;
    auto setNames = library
                        ? entryPoint<splashSetFileJarNameFunction>(library, "SplashSetFileJarName")
                        : nullptr;
    // These four are needed together, so one missing function is treated like a library that did
    // not load.
    if (!init || !loadMemory || !loadFile || !setNames) {
        trace("Splash screen not shown: %s cannot be loaded\n", quoted(libraryPath).c_str());
        return;
    }
    // Older runtimes' libraries have no scale factor: they show the image
    // as it is.
    auto setScale = entryPoint<splashSetScaleFactorFunction>(library, "SplashSetScaleFactor");

    splashImage image;
    // Without a scale function the search runs at 1, which leaves only the plain name: a larger
    // variant could not be declared as such. Searching before init leaves the library
    // uninitialised when there is no image.
    if (!findImage(settings, setScale ? platform::displayScale() : 1.0f, image)) return;
    init();
    if (setScale) setScale(image.scale);
    // The cast to int cannot overflow, as entries are read with a limit of 64 << 20, or 67108864
    // bytes.
    int shown = image.inMemory
                    ? loadMemory(image.bytes.data(), static_cast<int>(image.bytes.size()))
                    : loadFile(image.fileName.c_str());
    // As the JDK's launcher does, java.awt.SplashScreen's URL names the
    // image as given, whichever variant is shown.
    if (image.inMemory) {
        setNames(settings.splashImage, image.jarName.c_str());
    } else {
        setNames(settings.splashFile, nullptr);
    }
    if (image.inMemory) {
        trace("Splash screen %s of %s, scale %g: %s\n", quoted(image.fileName).c_str(),
              quoted(image.jarName).c_str(), static_cast<double>(image.scale),
              shown ? "shown" : "not shown by the runtime");
    } else {
        trace("Splash screen %s, scale %g: %s\n", quoted(image.fileName).c_str(),
              static_cast<double>(image.scale), shown ? "shown" : "not shown by the runtime");
    }
}
