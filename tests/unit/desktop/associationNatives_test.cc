#include <gtest/gtest.h>

#include <string>

#include "desktop/desktopTesting.h"
#include "desktop/fileAssociation.h"

namespace {

TEST(AssociationNatives, TableNamesAndSignatures) {
    EXPECT_STREQ(associationNatives[0].name, "checkAssociation0");
    EXPECT_STREQ(associationNatives[0].signature,
                 "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Z");
    EXPECT_STREQ(associationNatives[1].name, "addAssociation0");
    EXPECT_STREQ(associationNatives[1].signature,
                 "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V");
    EXPECT_STREQ(associationRemoveNatives[0].name, "removeAssociation0");
    EXPECT_STREQ(associationRemoveNatives[0].signature, "(Ljava/lang/String;Ljava/lang/String;)V");
}

// Calls that cannot name an association answer false, register nothing,
// release every string they fetched and leave no error pending. None of
// them reaches the registry.
TEST(AssociationNatives, UnusableArgumentsAnswerFalseAndReleaseEverything) {
    programAt program("C:\\Apps\\ViewerW.exe");
    fakeString type("text/plain"), extension("zembranull"), icon(",1"),
        path("C:\\Apps\\ViewerW.exe");
    fakeString broken("unavailable", true);
    struct row {
        const char* what;
        jstring type, extension, icon, path;
    };
    const row rows[] = {
        {"null extension", &type, nullptr, &icon, &path},
        {"null icon", &type, &extension, nullptr, &path},
        {"null program path", &type, &extension, &icon, nullptr},
        {"all null", nullptr, nullptr, nullptr, nullptr},
        {"content type the VM cannot supply", &broken, &extension, &icon, &path},
        {"extension the VM cannot supply", &type, &broken, &icon, &path},
        {"program path the VM cannot supply", nullptr, &extension, &icon, &broken},
    };
    for (const row& r : rows) {
        fakeJni jni;
        capturedTrace trace;
        EXPECT_FALSE(jni.check(associationNatives, r.type, r.extension, r.icon, r.path)) << r.what;
        jni.add(associationNatives, r.type, r.extension, r.icon, r.path);
        // Removal takes the first two only: the rows where those are unusable.
        if (r.type == &broken || r.extension != &extension)
            jni.remove(associationRemoveNatives, r.type, r.extension);
        EXPECT_EQ(trace.output(), "") << r.what;  // nothing was looked at
        EXPECT_TRUE(jni.held.empty()) << r.what;
        EXPECT_TRUE(jni.mistakes.empty()) << r.what << ": " << testing::PrintToString(jni.mistakes);
        EXPECT_FALSE(jni.pendingError) << r.what;
    }
}

#if !defined(_WIN32)
// On Linux the natives reach the desktop's operations: an empty extension
// names no association, which each of them says; every string is released.
TEST(AssociationNatives, LinuxOperationsAreReached) {
    programAt program("/opt/viewer/ViewerW");
    fakeString type("text/plain"), extension(""), icon(""), path("/opt/viewer/ViewerW");
    fakeJni jni;
    capturedTrace trace;
    EXPECT_FALSE(jni.check(associationNatives, &type, &extension, &icon, &path));
    jni.add(associationNatives, &type, &extension, &icon, &path);
    jni.remove(associationRemoveNatives, &type, &extension);
    EXPECT_EQ(trace.output(),
              "Checking extension '.'\nNo extension given\n"
              "Registering extension '.' to '/opt/viewer/ViewerW'\nNo extension given\n"
              "Removing extension '.'\nNo extension given\n");
    EXPECT_EQ(jni.acquired, 10);
    EXPECT_TRUE(jni.held.empty());
}
#endif

}  // namespace
