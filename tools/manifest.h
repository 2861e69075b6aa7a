// What `java -jar` reads from a jar's manifest, turned into launcher
// directives, so that a bundle starts as `java -jar` would start the jar.
#pragma once

#include <istream>
#include <string>
#include <vector>

// The attributes of a manifest's main section that `java -jar` acts on.
struct jarManifest {
    std::string mainClass;                // Main-Class, without blanks around it; empty when absent
    std::vector<std::string> addOpens;    // Add-Opens: "module/package" entries
    std::vector<std::string> addExports;  // Add-Exports: the same
    bool enableNativeAccess = false;      // Enable-Native-Access: ALL-UNNAMED
    std::string splashImage;              // SplashScreen-Image, trimmed; empty when absent
};

// The main section of manifest text (JAR file format: lines ending in CR
// LF, LF or CR; a line that starts with one blank continues the one before;
// attribute names in any letter case; the section ends at the first empty
// line). Raises bundleError for an Enable-Native-Access other than
// ALL-UNNAMED, which `java -jar` refuses as well.
jarManifest parseManifest(const std::string& text);

// The manifest of the ZIP archive at jarPath (META-INF/MANIFEST.MF, the
// name in any letter case, stored or deflated); an empty one when the
// archive has none. Raises bundleError when the archive or its manifest
// cannot be read: a damaged entry, another compression method, a wrong
// checksum, or a manifest larger than 16 MiB.
jarManifest readManifest(const std::string& jarPath);

// The directive lines, each ending in "\n", that start the jar as
// `java -jar` does: "mainclass" with Main-Class when withMainClass, "splash"
// with SplashScreen-Image, then an "addopens" and an "addexports" line for
// each entry (applied when the VM runs, skipping what that runtime lacks,
// as `java -jar` does), and "vmparam --enable-native-access=ALL-UNNAMED".
std::string manifestDirectives(const jarManifest& manifest, bool withMainClass);

// The directive text of a bundle of the jar at jarPath: given (when
// haveGiven), else a "mainclass" line with its Main-Class; then the
// lines of its manifest, after a line end when given lacks one. The
// manifest's "splash" line comes first, so that a "splash" of given
// replaces it.
// Raises bundleError, naming the jar, when it or its manifest cannot be
// read, and when nothing names the main class.
std::string bundleDirectives(const std::string& jarPath, const std::string& given, bool haveGiven);
