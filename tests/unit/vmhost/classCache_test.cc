#include "vmhost/classCache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> optionsFor(int version, archiveKind kind, archiveStep step) {
    stringArray options;
    bool added = addArchiveOptions(version, kind, step, "/c/app", options);
    std::vector<std::string> texts;
    for (int i = 0; i < options.size(); ++i) texts.push_back(options[i]);
    EXPECT_EQ(added, !texts.empty()) << version;
    return texts;
}

TEST(ClassCache, OptionsForEachRuntimeVersion) {
    using list = std::vector<std::string>;
    const list none;
    const list quiet = {"-Xlog:cds*=off"};
    const list quiet25 = {"-Xlog:cds*=off", "-Xlog:aot*=off"};
    auto with = [](list head, list tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const list use = {"-XX:SharedArchiveFile=/c/app"};
    const list atExit = {"-XX:ArchiveClassesAtExit=/c/app"};
    const list autoCreate = {"-XX:+AutoCreateSharedArchive", "-XX:SharedArchiveFile=/c/app"};
    const list aotUse = {"-XX:AOTCache=/c/app"};
    const list aotRecord = {"-XX:AOTMode=record", "-XX:AOTConfiguration=/c/app"};
    struct row {
        int version;
        bool hasJavaProgram;
        archiveKind kind;
        list use;
        list write;
    };
    const row rows[] = {
        {0, true, archiveKind::none, none, none},  // the release file told nothing
        {8, true, archiveKind::none, none, none},
        {12, true, archiveKind::none, none, none},
        {13, true, archiveKind::classesAtExit, with(quiet, use), with(quiet, atExit)},
        {18, true, archiveKind::classesAtExit, with(quiet, use), with(quiet, atExit)},
        {19, true, archiveKind::autoCreate, with(quiet, use), with(quiet, autoCreate)},
        {24, true, archiveKind::autoCreate, with(quiet, use), with(quiet, autoCreate)},
        // Without its java program a runtime cannot make the AOT cache.
        {25, false, archiveKind::autoCreate, with(quiet25, use), with(quiet25, autoCreate)},
        {25, true, archiveKind::aotCache, with(quiet25, aotUse), with(quiet25, aotRecord)},
        {26, true, archiveKind::aotCache, with(quiet25, aotUse), with(quiet25, aotRecord)},
    };
    for (const row& r : rows) {
        archiveKind kind = archiveKindFor(r.version, r.hasJavaProgram);
        EXPECT_EQ(kind, r.kind) << r.version;
        EXPECT_EQ(optionsFor(r.version, kind, archiveStep::use), r.use) << r.version;
        EXPECT_EQ(optionsFor(r.version, kind, archiveStep::write), r.write) << r.version;
    }
}

}  // namespace
