#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "desktop/desktopTesting.h"
#include "desktop/fileAssociation.h"
#include "driver/catalogue.h"
#include "win32Testing.h"

namespace {

const char* const viewer = "C:\\Apps\\ViewerW.exe";

std::string formatted(messageId id, const char* first, const char* second = "") {
    char line[4096];
    std::snprintf(line, sizeof line, messageText(id), first, second);
    return line;
}

// The launcher at C:\Apps\ViewerW.exe, with HKEY_CLASSES_ROOT redirected to
// a scratch key for the test.
class Association : public testing::Test {
protected:
    programAt program{viewer};
    scratchKey classes{HKEY_CLASSES_ROOT};

    void registerText() { registerAssociation("text/plain", "txt", ",1", viewer, viewer); }
    bool checkText() { return isAssociationRegistered("text/plain", "txt", ",1", viewer, viewer); }
};

TEST_F(Association, RegistrationLeavesExactlyTheLayout) {
    registerText();
    EXPECT_EQ(classes.value(".txt", ""), "1:Viewer.txtFile");
    EXPECT_EQ(classes.value(".txt", "Content Type"), "1:text/plain");
    EXPECT_EQ(classes.value("Viewer.txtFile", "EditFlags"), "4:0");
    EXPECT_EQ(classes.value("Viewer.txtFile", "BrowserFlags"), "4:8");
    EXPECT_EQ(classes.value("Viewer.txtFile\\DefaultIcon", ""), "1:C:\\Apps\\ViewerW.exe,1");
    EXPECT_EQ(classes.value("Viewer.txtFile\\shell", ""), "1:open");
    EXPECT_EQ(classes.value("Viewer.txtFile\\shell\\open\\command", ""),
              "1:C:\\Apps\\ViewerW.exe +SHELL \"%1\"");
    // Nothing else: no description, no value on shell\open, no other verb.
    EXPECT_EQ(classes.counts(".txt"), "2/0");
    EXPECT_EQ(classes.counts("Viewer.txtFile"), "2/2");
    EXPECT_EQ(classes.counts("Viewer.txtFile\\shell"), "1/1");
    EXPECT_EQ(classes.counts("Viewer.txtFile\\shell\\open"), "0/1");

    EXPECT_TRUE(checkText());
    EXPECT_TRUE(isAssociationRegistered("text/plain", ".txt", ",1", viewer, viewer));

    // Registering again writes the same values and leaves the same layout.
    registerAssociation("text/plain", ".txt", ",1", viewer, viewer);
    EXPECT_EQ(classes.counts(".txt"), "2/0");
    EXPECT_EQ(classes.counts("Viewer.txtFile"), "2/2");
    EXPECT_TRUE(checkText());
}

TEST_F(Association, TracesOfARegistrationAndOfACheck) {
    capturedTrace registration;
    registerText();
    EXPECT_EQ(registration.output(), "DDE Name = 'Viewer'\n" +
                                         formatted(msg::registeringExtension, ".txt", viewer) +
                                         "setting '' to 'Viewer.txtFile'\n"
                                         "setting 'Content Type' to 'text/plain'\n"
                                         "setting 'EditFlags' to '0'\n"
                                         "setting 'BrowserFlags' to '8'\n"
                                         "setting '' to 'C:\\Apps\\ViewerW.exe,1'\n"
                                         "setting '' to 'open'\n"
                                         "setting '' to 'C:\\Apps\\ViewerW.exe +SHELL \"%1\"'\n");
    capturedTrace check;
    EXPECT_TRUE(checkText());
    EXPECT_EQ(check.output(),
              "DDE Name = 'Viewer'\n" + formatted(msg::checkingExtension, ".txt") +
                  " = Viewer.txtFile (expecting Viewer.txtFile)\n"
                  "Content Type = text/plain (expecting text/plain)\n"
                  "EditFlags = 0 (expecting 0)\n"
                  "BrowserFlags = 8 (expecting 8)\n"
                  " = C:\\Apps\\ViewerW.exe,1 (expecting C:\\Apps\\ViewerW.exe,1)\n"
                  " = open (expecting open)\n"
                  " = C:\\Apps\\ViewerW.exe +SHELL \"%1\" (expecting C:\\Apps\\ViewerW.exe "
                  "+SHELL \"%1\")\n");
}

TEST_F(Association, NullContentTypeIsNeitherWrittenNorCompared) {
    classes.setText(".txt", "Content Type", "application/x-other");
    registerAssociation(nullptr, "txt", ",1", viewer, viewer);
    EXPECT_EQ(classes.value(".txt", "Content Type"), "1:application/x-other");
    EXPECT_TRUE(isAssociationRegistered(nullptr, "txt", ",1", viewer, viewer));
    EXPECT_FALSE(checkText());
}

TEST_F(Association, IconsAreCompletedOnlyAfterAComma) {
    registerAssociation(nullptr, "txt", ",2", viewer, viewer);
    EXPECT_EQ(classes.value("Viewer.txtFile\\DefaultIcon", ""), "1:C:\\Apps\\ViewerW.exe,2");
    EXPECT_TRUE(isAssociationRegistered(nullptr, "txt", ",2", viewer, viewer));
    EXPECT_FALSE(isAssociationRegistered(nullptr, "txt", ",1", viewer, viewer));
    registerAssociation(nullptr, "txt", "", viewer, viewer);
    EXPECT_EQ(classes.value("Viewer.txtFile\\DefaultIcon", ""), "1:");
    EXPECT_TRUE(isAssociationRegistered(nullptr, "txt", "", viewer, viewer));
}

// Each row spoils one part of a correct registration; the check answers
// false, printing the exception line only where a key is missing.
TEST_F(Association, AnyDifferenceAnswersFalse) {
    struct row {
        const char* what;
        std::function<void(scratchKey&)> spoil;
        bool exceptionLine;
    };
    const row rows[] = {
        {"no extension key", [](scratchKey& k) { k.remove(".txt"); }, false},
        // Answered before any file type key is opened: none exists here.
        {"extension names another type",
         [](scratchKey& k) {
             k.setText(".txt", "", "Other.txtFile");
             k.remove("Viewer.txtFile");
         },
         false},
        {"other content type",
         [](scratchKey& k) { k.setText(".txt", "Content Type", "text/html"); }, false},
        {"no file type key", [](scratchKey& k) { k.remove("Viewer.txtFile"); }, true},
        {"EditFlags as text", [](scratchKey& k) { k.setText("Viewer.txtFile", "EditFlags", "0"); },
         false},
        {"other BrowserFlags",
         [](scratchKey& k) { k.setNumber("Viewer.txtFile", "BrowserFlags", 0); }, false},
        {"no DefaultIcon key", [](scratchKey& k) { k.remove("Viewer.txtFile\\DefaultIcon"); },
         true},
        {"other icon",
         [](scratchKey& k) {
             k.setText("Viewer.txtFile\\DefaultIcon", "", "C:\\Apps\\ViewerW.exe,2");
         },
         false},
        {"other verb", [](scratchKey& k) { k.setText("Viewer.txtFile\\shell", "", "edit"); },
         false},
        {"no command key", [](scratchKey& k) { k.remove("Viewer.txtFile\\shell\\open\\command"); },
         true},
        {"command in other letter case",
         [](scratchKey& k) {
             k.setText("Viewer.txtFile\\shell\\open\\command", "",
                       "C:\\Apps\\ViewerW.exe +shell \"%1\"");
         },
         false},
        {"command as REG_EXPAND_SZ",
         [](scratchKey& k) {
             k.setText("Viewer.txtFile\\shell\\open\\command", "",
                       "C:\\Apps\\ViewerW.exe +SHELL \"%1\"", REG_EXPAND_SZ);
         },
         false},
    };
    const std::string exceptionLine = formatted(msg::exceptionTrace, messageText(msg::noSuchKey));
    for (const row& r : rows) {
        registerText();
        r.spoil(classes);
        capturedTrace trace;
        EXPECT_FALSE(checkText()) << r.what;
        std::string output = trace.output();
        bool printed = output.size() >= exceptionLine.size() &&
                       output.compare(output.size() - exceptionLine.size(), std::string::npos,
                                      exceptionLine) == 0;
        EXPECT_EQ(printed, r.exceptionLine) << r.what << "\n" << output;
        classes.remove(".txt");
        classes.remove("Viewer.txtFile");
    }
}

TEST_F(Association, ExtensionOfAnotherTypeIsAnsweredFirst) {
    registerText();
    classes.setText(".txt", "", "Other.txtFile");
    capturedTrace trace;
    EXPECT_FALSE(checkText());
    // Nothing of the file type was read.
    EXPECT_EQ(trace.output(), "DDE Name = 'Viewer'\n" + formatted(msg::checkingExtension, ".txt") +
                                  " = Other.txtFile (expecting Viewer.txtFile)\n");
}

TEST_F(Association, KeyThatCannotBeCreatedEndsTheRegistration) {
    // The extension's key name fits the registry's limit of 255
    // characters, the file type's (Viewer.<extension>File) does not.
    const std::string extension(252, 'e');
    const std::string typeName = "Viewer." + extension + "File";
    capturedTrace trace;
    registerAssociation("text/plain", extension.c_str(), ",1", viewer, viewer);
    const std::string output = trace.output();
    EXPECT_EQ(output, "DDE Name = 'Viewer'\n" +
                          formatted(msg::registeringExtension, ("." + extension).c_str(), viewer) +
                          "setting '' to '" + typeName + "'\n" +
                          "setting 'Content Type' to 'text/plain'\n" +
                          formatted(msg::exceptionTrace, messageText(msg::cannotCreateKey)));
    // What was written stays.
    EXPECT_EQ(classes.value(("." + extension).c_str(), ""), "1:" + typeName);
    EXPECT_EQ(classes.counts(("." + extension).c_str()), "2/0");
}

TEST_F(Association, NativesRegisterAndCheckThroughJni) {
    fakeJni jni;
    fakeString type("text/plain"), extension("txt"), icon(",1"), path(viewer);
    EXPECT_FALSE(jni.check(associationNatives, &type, &extension, &icon, &path));
    jni.add(associationNatives, &type, &extension, &icon, &path);
    EXPECT_TRUE(jni.check(associationNatives, &type, &extension, &icon, &path));
    EXPECT_TRUE(jni.check(associationNatives, nullptr, &extension, &icon, &path));
    EXPECT_EQ(classes.value("Viewer.txtFile\\shell\\open\\command", ""),
              "1:C:\\Apps\\ViewerW.exe +SHELL \"%1\"");
    EXPECT_EQ(jni.acquired, 15);
    EXPECT_TRUE(jni.held.empty());
    EXPECT_TRUE(jni.mistakes.empty()) << testing::PrintToString(jni.mistakes);
}

// Each row sets up what was there before the registration; the removal
// takes back what the registration wrote and leaves the rest.
TEST_F(Association, RemovalLeavesWhatWasThereBefore) {
    struct row {
        const char* what;
        std::function<void(scratchKey&)> before;
        const char* extensionCounts;  // of .txt after the removal
        const char* contentType;      // .txt's "Content Type" after the removal
    };
    const row rows[] = {
        {"nothing", [](scratchKey&) {}, "absent", "absent"},
        {"another program's value and subkey",
         [](scratchKey& k) {
             k.setText(".txt", "PerceivedType", "text");
             k.setText(".txt\\OpenWithProgids", "Other.txt", "");
         },
         "1/1", "absent"},
        // Left alone by a registration without a content type.
        {"a content type of its own",
         [](scratchKey& k) { k.setText(".txt", "Content Type", "text/x-other"); }, "1/0",
         "1:text/x-other"},
    };
    for (const row& r : rows) {
        classes.remove(".txt");
        classes.remove("Viewer.txtFile");
        r.before(classes);
        registerAssociation(nullptr, "txt", ",1", viewer, viewer);
        ASSERT_TRUE(isAssociationRegistered(nullptr, "txt", ",1", viewer, viewer)) << r.what;
        removeAssociation(nullptr, "txt", viewer);
        EXPECT_FALSE(isAssociationRegistered(nullptr, "txt", ",1", viewer, viewer)) << r.what;
        EXPECT_EQ(classes.counts(".txt"), r.extensionCounts) << r.what;
        EXPECT_EQ(classes.value(".txt", ""), "absent") << r.what;
        EXPECT_EQ(classes.value(".txt", "Content Type"), r.contentType) << r.what;
        EXPECT_FALSE(classes.has("Viewer.txtFile")) << r.what;
    }
}

TEST_F(Association, RemovalTakesTheContentTypeItWrote) {
    registerText();
    removeAssociation("text/html", ".txt", viewer);  // not the type it wrote: it stays
    EXPECT_EQ(classes.value(".txt", "Content Type"), "1:text/plain");
    EXPECT_EQ(classes.counts(".txt"), "1/0");
    registerText();
    removeAssociation("text/plain", "txt", viewer);
    EXPECT_FALSE(classes.has(".txt"));
    EXPECT_FALSE(classes.has("Viewer.txtFile"));
}

TEST_F(Association, RemovalLeavesAnotherProgramsExtension) {
    registerText();
    classes.setText(".txt", "", "Other.txtFile");
    classes.setText("Viewer.txtFile\\shell\\edit\\command", "", "C:\\Other.exe \"%1\"");
    removeAssociation("text/plain", "txt", viewer);
    EXPECT_EQ(classes.value(".txt", ""), "1:Other.txtFile");
    EXPECT_EQ(classes.value(".txt", "Content Type"), "1:text/plain");
    // The file type's own values are gone; the verb another program added
    // keeps the keys above it.
    EXPECT_EQ(classes.counts("Viewer.txtFile"), "0/1");
    EXPECT_EQ(classes.counts("Viewer.txtFile\\shell"), "0/1");
    EXPECT_FALSE(classes.has("Viewer.txtFile\\DefaultIcon"));
    EXPECT_FALSE(classes.has("Viewer.txtFile\\shell\\open"));
}

}  // namespace
