#include "tools/manifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/bundle.h"

namespace {

TEST(Manifest, MainSectionAttributes) {
    jarManifest manifest = parseManifest(
        "Manifest-Version: 1.0\r\n"
        "main-class:  com.example.App \r\n"
        "Add-Opens: java.base/java.lang java.desktop/sun.awt\r\n"
        " .X11\r\n"
        "ADD-EXPORTS: java.base/jdk.internal.misc\r\n"
        "Enable-Native-Access: ALL-UNNAMED\r\n"
        "\r\n"
        "Name: com/example/\r\n"
        "Add-Exports: java.base/sun.nio.ch\r\n");
    EXPECT_EQ(manifest.mainClass, "com.example.App");
    EXPECT_EQ(manifest.addOpens,
              (std::vector<std::string>{"java.base/java.lang", "java.desktop/sun.awt.X11"}));
    EXPECT_EQ(manifest.addExports, std::vector<std::string>{"java.base/jdk.internal.misc"});
    EXPECT_TRUE(manifest.enableNativeAccess);
    EXPECT_EQ(manifestDirectives(manifest, true),
              "mainclass com.example.App\n"
              "addopens java.base/java.lang\n"
              "addopens java.desktop/sun.awt.X11\n"
              "addexports java.base/jdk.internal.misc\n"
              "vmparam --enable-native-access=ALL-UNNAMED\n");
}

TEST(Manifest, LineEndsAndSectionEnd) {
    // LF and CR alone end lines too; a continuation follows either.
    EXPECT_EQ(parseManifest("Main-Class: a.\n B\nAdd-Opens: m/p\n").mainClass, "a.B");
    EXPECT_EQ(parseManifest("Main-Class: a.\r B\rAdd-Opens: m/p\r").addOpens,
              std::vector<std::string>{"m/p"});
    // The main section ends at the first empty line; attributes after it
    // belong to entries.
    jarManifest sections = parseManifest("Manifest-Version: 1.0\n\nMain-Class: not.This\n");
    EXPECT_EQ(sections.mainClass, "");
    EXPECT_EQ(manifestDirectives(sections, false), "");
    // Without ": " a line is no attribute.
    EXPECT_EQ(parseManifest("Main-Class:x.Y\n").mainClass, "");
}

TEST(Manifest, SplashScreenImageBecomesTheSplashDirective) {
    jarManifest manifest =
        parseManifest("Main-Class: a.B\nSplashScreen-Image:  images/splash.png \n");
    EXPECT_EQ(manifestDirectives(manifest, true), "mainclass a.B\nsplash images/splash.png\n");
    EXPECT_EQ(manifestDirectives(parseManifest("Main-Class: a.B\n"), false), "");
}

TEST(Manifest, NativeAccessOnlyForAllUnnamed) {
    EXPECT_THROW(parseManifest("Enable-Native-Access: com.example\n"), bundleError);
    EXPECT_TRUE(parseManifest("Enable-Native-Access: ALL-UNNAMED \n").enableNativeAccess);
}

}  // namespace
