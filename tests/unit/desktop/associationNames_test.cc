#include <gtest/gtest.h>

#include <string>

#include "desktop/desktopTesting.h"
#include "desktop/fileAssociation.h"

namespace {

std::string taken(char* text) {
    ownedText owned(text);
    return owned.get();
}

TEST(AssociationNames, DdeNameDropsExtensionGuiLetterAndFolders) {
    struct row {
        const char* path;
        const char* name;
    };
    const row rows[] = {
        {"C:\\Apps\\ViewerW.exe", "Viewer"},
        {"C:\\Apps\\viewerw.exe", "viewer"},
        {"C:\\Apps\\Viewer.exe", "Viewer"},
        {"C:\\Apps\\Zembra.EXE", "Zembra"},
        {"ViewerW.exe", "Viewer"},             // no folder at all
        {"C:\\My Apps\\Tool W.bin", "Tool "},  // the last four bytes, whatever they are
        {"C:\\Apps\\W.exe", ""},
        {"C:\\Apps\\.exe", ""},
        {"exe", ""},  // shorter than the extension
        {"", ""},
        {"C:\\WWW\\Www.exe", "Ww"},  // only one 'W' goes
    };
    for (const row& r : rows) EXPECT_EQ(taken(ddeName(r.path)), r.name) << r.path;
}

TEST(AssociationNames, DdeNameIsTraced) {
    capturedTrace trace;
    ownedText name(ddeName("C:\\Apps\\ViewerW.exe"));
    EXPECT_EQ(trace.output(), "DDE Name = 'Viewer'\n");
}

TEST(AssociationNames, FileTypeNameComesFromTheLaunchersOwnPath) {
    const char* const console = "C:\\Apps\\ViewerW.exe";
    EXPECT_EQ(taken(fileTypeName(".txt", console)), "Viewer.txtFile");
    EXPECT_EQ(taken(fileTypeName("txt", console)), "Viewer.txtFile");
    {
        capturedTrace trace;
        ownedText name(fileTypeName(".md", console));
        EXPECT_EQ(trace.output(), "DDE Name = 'Viewer'\n");  // derived anew on every call
    }
    EXPECT_EQ(taken(fileTypeName(".txt", "C:\\Apps\\Viewer.exe")), "Viewer.txtFile");
}

TEST(AssociationNames, DottedExtension) {
    const char* dotted = ".txt";
    dottedExtension same(dotted);
    EXPECT_EQ(same.text(), dotted);  // used as it is
    dottedExtension added("txt");
    EXPECT_STREQ(added.text(), ".txt");
    dottedExtension empty("");
    EXPECT_STREQ(empty.text(), ".");
}

TEST(AssociationNames, IconAndOpenCommand) {
    const char* program = "C:\\Apps\\ViewerW.exe";
    EXPECT_EQ(taken(completedIcon(",1", program)), "C:\\Apps\\ViewerW.exe,1");
    EXPECT_EQ(taken(completedIcon(",2", program)), "C:\\Apps\\ViewerW.exe,2");
    EXPECT_EQ(taken(completedIcon("D:\\icons\\doc.ico,0", program)), "D:\\icons\\doc.ico,0");
    EXPECT_EQ(taken(completedIcon("", program)), "");
    EXPECT_EQ(taken(openCommand(program)), "C:\\Apps\\ViewerW.exe +SHELL \"%1\"");
    // A path with blanks is written as it is, unquoted.
    EXPECT_EQ(taken(openCommand("C:\\Program Files\\Viewer\\ViewerW.exe")),
              "C:\\Program Files\\Viewer\\ViewerW.exe +SHELL \"%1\"");
}

}  // namespace
