// The splash screen of the "splash" directive, shown through the runtime's
// own splash screen library after the VM library is loaded and before the
// VM is created, as the JDK's launcher shows the manifest's
// SplashScreen-Image: java.awt.SplashScreen then finds it, and the runtime
// closes it when the application's first window appears.
#pragma once

#include <string>
#include <vector>

#include "config/settings.h"

// The names of an image's variants for a display scale, in the order they
// are tried: "<stem>@<scale x 100>pct<extension>", then, for a whole scale,
// "<stem>@<scale>x<extension>" ("splash@150pct.png"; "splash@200pct.png",
// "splash@2x.png"); none for a scale of 1 or less. The extension starts at
// the last '.' of the last path component; a name without one gets the
// suffix at its end.
std::vector<std::string> scaledImageNames(const std::string& name, float scale);

// Whether the VM options ask for a headless runtime (the last
// -Djava.awt.headless= is "true", in any letter case).
bool headlessRequested(const stringArray& vmParams);

// Shows settings' splash image (splashImage: an entry of the first class
// path jar, else the file splashFile), picking the variant for the display's
// scale, through the splash screen library beside the VM library's folder
// (lib/libsplashscreen.so, bin\splashscreen.dll). Nothing is shown, and the
// launch goes on, when the options ask for a headless runtime, when there is
// no display, when the runtime has no such library (no java.desktop) or when
// the image cannot be found or read; with tracing a line says which.
void showSplashScreen(const javaVm& settings, const char* vmLibrary);
