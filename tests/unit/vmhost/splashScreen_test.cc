#include "vmhost/splashScreen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SplashScreen, ScaledNamesAsTheRuntimeNamesThem) {
    const struct {
        const char* name;
        float scale;
        std::vector<std::string> names;
    } cases[] = {
        {"splash.png", 1.0f, {}},
        {"splash.png", 0.5f, {}},
        {"splash.png", 2.0f, {"splash@200pct.png", "splash@2x.png"}},
        {"splash.png", 1.5f, {"splash@150pct.png"}},
        {"splash.png", 1.25f, {"splash@125pct.png"}},
        {"img/a.b/splash.gif", 3.0f, {"img/a.b/splash@300pct.gif", "img/a.b/splash@3x.gif"}},
        {"img.d/splash", 2.0f, {"img.d/splash@200pct", "img.d/splash@2x"}},
        {"C:\\app.d\\splash", 2.0f, {"C:\\app.d\\splash@200pct", "C:\\app.d\\splash@2x"}},
        {"splash", 2.0f, {"splash@200pct", "splash@2x"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scaledImageNames(c.name, c.scale), c.names) << c.name << " " << c.scale;
    }
}

TEST(SplashScreen, TheLastHeadlessOptionCounts) {
    const struct {
        std::vector<const char*> options;
        bool headless;
    } cases[] = {
        {{}, false},
        {{"-Djava.awt.headless=true"}, true},
        {{"-Djava.awt.headless=TRUE"}, true},
        {{"-Djava.awt.headless=false"}, false},
        {{"-Djava.awt.headless=true", "-Djava.awt.headless=false"}, false},
        {{"-Djava.awt.headless=false", "-Xmx1g", "-Djava.awt.headless=True"}, true},
        {{"-Djava.awt.headless=truest"}, false},
        {{"-Djava.awt.headlessness=true"}, false},
    };
    for (const auto& c : cases) {
        stringArray options;
        for (const char* option : c.options) options.add(duplicateString(option));
        EXPECT_EQ(headlessRequested(options), c.headless) << options.size();
    }
}

}  // namespace
