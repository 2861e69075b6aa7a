#include "vmhost/classCache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> optionsFor(int version, archiveKind kind, archiveStep step) {
    stringArray options;
    bool added = addArchiveOptions(version, kind, step, "/c/app", "/c/rec", options);
    std::vector<std::string> texts;
    for (int i = 0; i < options.size(); ++i) texts.push_back(options[i]);
    EXPECT_EQ(added, !texts.empty()) << version;
    return texts;
}

TEST(ClassCache, KindAndOptionsForEachRuntime) {
    using list = std::vector<std::string>;
    const list none;
    const list quiet = {"-Xlog:cds*=off"};
    const list quiet25 = {"-Xlog:cds*=off", "-Xlog:aot*=off"};
    auto with = [](list head, list tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const list use = {"-XX:SharedArchiveFile=/c/app"};
    const list record = {"-XX:DumpLoadedClassList=/c/rec"};
    const list make = {"-XX:ArchiveClassesAtExit=/c/app"};
    const list aotUse = {"-XX:AOTCache=/c/app"};
    const list aotRecord = {"-XX:AOTMode=record", "-XX:AOTConfiguration=/c/rec"};
    const list aotMake = {"-XX:AOTMode=create", "-XX:AOTConfiguration=/c/rec",
                          "-XX:AOTCache=/c/app"};
    struct row {
        int version;
        bool aotWanted;
        bool hasBase;
        archiveKind kind;
        list use, record, make;
    };
    const row rows[] = {
        {0, false, true, archiveKind::none, none, none, none},  // no release file
        {12, false, true, archiveKind::none, none, none, none},
        {12, true, true, archiveKind::none, none, none, none},
        {13, false, true, archiveKind::dynamicArchive, with(quiet, use), with(quiet, record),
         with(quiet, make)},
        // A dynamic archive lies on top of the runtime's base archive.
        {17, false, false, archiveKind::none, none, none, none},
        {24, true, true, archiveKind::dynamicArchive, with(quiet, use), with(quiet, record),
         with(quiet, make)},
        // The AOT cache only where the directive file asks for it.
        {25, false, true, archiveKind::dynamicArchive, with(quiet25, use), with(quiet25, record),
         with(quiet25, make)},
        {25, true, true, archiveKind::aotCache, with(quiet25, aotUse), with(quiet25, aotRecord),
         with(quiet25, aotMake)},
        {26, true, false, archiveKind::aotCache, with(quiet25, aotUse), with(quiet25, aotRecord),
         with(quiet25, aotMake)},
    };
    for (const row& r : rows) {
        archiveKind kind = archiveKindFor(r.version, r.aotWanted, r.hasBase);
        EXPECT_EQ(kind, r.kind) << r.version;
        EXPECT_EQ(optionsFor(r.version, kind, archiveStep::use), r.use) << r.version;
        EXPECT_EQ(optionsFor(r.version, kind, archiveStep::record), r.record) << r.version;
        EXPECT_EQ(optionsFor(r.version, kind, archiveStep::make), r.make) << r.version;
    }
}

TEST(ClassCache, OptionsWithWhichNoArchiveIsMade) {
    const char* against[] = {"-javaagent:a.jar",
                             "-agentlib:jdwp=transport=dt_socket",
                             "-agentpath:/x/lib.so",
                             "-Xshare:off",
                             "-Xshare:auto",
                             "--patch-module=java.base=x",
                             "--limit-modules=java.base",
                             "--upgrade-module-path=/m",
                             "-XX:-UseCompressedClassPointers",
                             "-XX:ObjectAlignmentInBytes=16",
                             "-XX:StartFlightRecording",
                             "-XX:StartFlightRecording=duration=1s",
                             "-XX:SharedArchiveFile=/a.jsa",
                             "-XX:ArchiveClassesAtExit=/a.jsa",
                             "-XX:+AutoCreateSharedArchive",
                             "-XX:AOTCache=/a.aot",
                             "-XX:AOTMode=off"};
    for (const char* option : against) {
        stringArray options;
        options.add(duplicateString("-Xmx64m"));
        options.add(duplicateString(option));
        EXPECT_STREQ(optionAgainstArchive(options), option);
    }
    const char* harmless[] = {"-Xmx64m",      "-XX:+UseCompressedClassPointers",
                              "-Xlog:gc",     "--add-modules=java.sql",
                              "-Dagentlib=x", "-XX:+UseG1GC"};
    stringArray options;
    for (const char* option : harmless) options.add(duplicateString(option));
    EXPECT_EQ(optionAgainstArchive(options), nullptr);
}

}  // namespace
