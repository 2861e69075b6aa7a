#include "vmhost/moduleAccess.h"

#include <gtest/gtest.h>

namespace {

TEST(ModuleAccess, EntriesSplitAsTheJdksLauncherSplitsThem) {
    const struct {
        const char* entry;
        const char* module;  // null: no pair, skipped
        const char* package;
    } rows[] = {
        {"java.base/java.lang", "java.base", "java.lang"},
        {"java.desktop/sun.awt.X11", "java.desktop", "sun.awt.X11"},
        {"java.base/java.lang/", "java.base", "java.lang"},  // trailing '/' ignored
        {"java.base/java.lang//", "java.base", "java.lang"},
        {"/java.lang", "", "java.lang"},  // no module of that name, then
        {"java.base/java/lang", nullptr, nullptr},
        {"java.base//java.lang", nullptr, nullptr},
        {"java.base/", nullptr, nullptr},
        {"java.base", nullptr, nullptr},
        {"", nullptr, nullptr},
        {"/", nullptr, nullptr},
    };
    for (const auto& row : rows) {
        ownedText module(duplicateString("stale")), package(duplicateString("stale"));
        bool split = splitModulePackage(row.entry, module, package);
        EXPECT_EQ(split, row.module != nullptr) << row.entry;
        if (row.module == nullptr) {
            EXPECT_EQ(module, nullptr) << row.entry;
            EXPECT_EQ(package, nullptr) << row.entry;
            continue;
        }
        EXPECT_STREQ(module.get(), row.module) << row.entry;
        EXPECT_STREQ(package.get(), row.package) << row.entry;
    }
}

}  // namespace
