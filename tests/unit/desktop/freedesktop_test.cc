#include "desktop/freedesktop.h"

#include <gtest/gtest.h>

#include <string>

#include "config/strings.h"

namespace {

using namespace freedesktop;

std::string take(char* text) {
    ownedText owned(text);
    return owned.get();
}

TEST(Freedesktop, NamesFromTheProgramAndTheExtension) {
    struct row {
        const char* program;
        const char* extension;
        const char* application;
        const char* id;
        const char* typeFile;
        const char* type;
    };
    const row rows[] = {
        {"/opt/viewer/ViewerW", "txt", "Viewer", "Viewer.txtFile.desktop", "Viewer-txt.xml",
         "application/x-viewer-txt"},
        {"/opt/viewer/viewerw", "TXT", "viewer", "viewer.TXTFile.desktop", "viewer-TXT.xml",
         "application/x-viewer-txt"},
        {"/opt/viewer/Viewer", "tar.gz", "Viewer", "Viewer.tar.gzFile.desktop", "Viewer-tar.gz.xml",
         "application/x-viewer-tar.gz"},
        // Nothing of a blank or a '/' reaches a file name.
        {"/opt/My Apps/My ViewerW", "a/../b c", "My Viewer", "My_Viewer.a_.._b_cFile.desktop",
         "My_Viewer-a_.._b_c.xml", "application/x-my_viewer-a_.._b_c"},
        {"/opt/W", "x", "W", "W.xFile.desktop", "W-x.xml", "application/x-w-x"},
        {"ViewerW", "x", "Viewer", "Viewer.xFile.desktop", "Viewer-x.xml",
         "application/x-viewer-x"},
    };
    for (const row& r : rows) {
        std::string application = take(applicationName(r.program));
        EXPECT_EQ(application, r.application) << r.program;
        EXPECT_EQ(take(desktopFileId(application.c_str(), r.extension)), r.id) << r.program;
        EXPECT_EQ(take(typeFileName(application.c_str(), r.extension)), r.typeFile) << r.program;
        std::string type = take(derivedType(application.c_str(), r.extension));
        EXPECT_EQ(type, r.type) << r.program;
        EXPECT_TRUE(isMimeType(type.c_str())) << type;
    }
}

TEST(Freedesktop, MimeTypes) {
    for (const char* good : {"text/plain", "application/vnd.ms-excel", "image/svg+xml",
                             "application/x-my_type", "a/b"}) {
        EXPECT_TRUE(isMimeType(good)) << good;
    }
    for (const char* bad :
         {"", "text", "text/", "/plain", "a/b/c", "text/plain;x=1", "text/plain=other.desktop",
          "text/pl ain", "text/plain\n[x]", "-text/plain", "text/-plain"}) {
        EXPECT_FALSE(isMimeType(bad)) << bad;
    }
}

TEST(Freedesktop, WindowClassOfTheMainClass) {
    EXPECT_EQ(take(windowClass("com/example/Viewer")), "com-example-Viewer");
    EXPECT_EQ(take(windowClass("com.example.Viewer$Main")), "com-example-Viewer$Main");
    EXPECT_EQ(take(windowClass("Main")), "Main");
}

// The quoting of an Exec= argument, then the escapes of a string value:
// a reader that undoes the escapes and then the quotes gets the path back.
TEST(Freedesktop, ExecArgumentsAreQuoted) {
    struct row {
        const char* argument;
        const char* written;
    };
    const row rows[] = {
        {"/opt/viewer/ViewerW", "\"/opt/viewer/ViewerW\""},
        {"/opt/my apps/ViewerW", "\"/opt/my apps/ViewerW\""},
        {"/opt/a\"b", "\"/opt/a\\\\\"b\""},
        {"/opt/$HOME`x`", "\"/opt/\\\\$HOME\\\\`x\\\\`\""},
        {"/opt/a\\b", "\"/opt/a\\\\\\\\b\""},
        {"/opt/100%f", "\"/opt/100%%f\""},
        {"/opt/a\nb\tc", "\"/opt/a\\nb\\tc\""},
        {"/opt/'a';|&<>~*?#()", "\"/opt/'a';|&<>~*?#()\""},
    };
    for (const row& r : rows) EXPECT_EQ(take(execArgument(r.argument)), r.written) << r.argument;
}

TEST(Freedesktop, DesktopEntry) {
    entryFields fields{"Viewer", "/opt/my apps/ViewerW", true, "text/plain", "", nullptr};
    EXPECT_EQ(take(desktopEntry(fields)),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Viewer\n"
              "Exec=\"/opt/my apps/ViewerW\" +SHELL %f\n"
              "MimeType=text/plain;\n"
              "NoDisplay=true\n");
    entryFields full{" Viewer\n2", "/opt/ViewerW",     false,
                     "text/plain", "/opt/icons/v.png", "com-example-Viewer"};
    EXPECT_EQ(take(desktopEntry(full)),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=\\sViewer\\n2\n"
              "Exec=\"/opt/ViewerW\" %f\n"
              "MimeType=text/plain;\n"
              "Icon=/opt/icons/v.png\n"
              "StartupWMClass=com-example-Viewer\n"
              "NoDisplay=true\n");
}

TEST(Freedesktop, TypeDefinitionIsEscaped) {
    EXPECT_EQ(take(typeDefinition("text/x-a", "A <&> \"document\"", "a&b")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
              "  <mime-type type=\"text/x-a\">\n"
              "    <comment>A &lt;&amp;&gt; &quot;document&quot;</comment>\n"
              "    <glob pattern=\"*.a&amp;b\"/>\n"
              "  </mime-type>\n"
              "</mime-info>\n");
}

// Each row: a list, the same list with our id put first for text/plain in
// [Default Applications], and whether removing it again gives the list
// back byte for byte.
TEST(Freedesktop, MimeAppsEditsChangeOnlyTheirLine) {
    const char* const id = "Viewer.txtFile.desktop";
    struct row {
        const char* what;
        const char* before;
        const char* during;
        bool restored;
    };
    const row rows[] = {
        {"no list", "", "[Default Applications]\ntext/plain=Viewer.txtFile.desktop;\n", true},
        {"no such section", "[Added Associations]\nimage/png=a.desktop;\n",
         "[Added Associations]\nimage/png=a.desktop;\n"
         "[Default Applications]\ntext/plain=Viewer.txtFile.desktop;\n",
         true},
        {"a last line without its end", "[Added Associations]\nimage/png=a.desktop;",
         "[Added Associations]\nimage/png=a.desktop;\n"
         "[Default Applications]\ntext/plain=Viewer.txtFile.desktop;\n",
         false},
        {"section without the type, then another section",
         "[Default Applications]\n# mine\nimage/png=a.desktop\n\n[Added Associations]\nx/y=b;\n",
         "[Default Applications]\n# mine\nimage/png=a.desktop\n"
         "text/plain=Viewer.txtFile.desktop;\n\n[Added Associations]\nx/y=b;\n",
         true},
        {"another default", "[Default Applications]\ntext/plain=other.desktop\n",
         "[Default Applications]\ntext/plain=Viewer.txtFile.desktop;other.desktop\n", true},
        {"another default, blanks and CRLF",
         "[Default Applications]\r\n text/plain = other.desktop;b.desktop;\r\n",
         "[Default Applications]\r\n text/plain = Viewer.txtFile.desktop;other.desktop;b.desktop;"
         "\r\n",
         true},
        {"our id second",
         "[Default Applications]\ntext/plain=other.desktop;Viewer.txtFile.desktop;\n",
         "[Default Applications]\ntext/plain=Viewer.txtFile.desktop;other.desktop;\n", false},
        {"already first", "[Default Applications]\ntext/plain=Viewer.txtFile.desktop\n",
         "[Default Applications]\ntext/plain=Viewer.txtFile.desktop\n", false},
        {"the type in another section only", "[Added Associations]\ntext/plain=other.desktop;\n",
         "[Added Associations]\ntext/plain=other.desktop;\n"
         "[Default Applications]\ntext/plain=Viewer.txtFile.desktop;\n",
         true},
        {"a similar key and id", "[Default Applications]\ntext/plainer=Viewer.txtFile.desktop2\n",
         "[Default Applications]\ntext/plainer=Viewer.txtFile.desktop2\n"
         "text/plain=Viewer.txtFile.desktop;\n",
         true},
    };
    for (const row& r : rows) {
        std::string during = take(withAssociation(r.before, defaultApplications, "text/plain", id));
        EXPECT_EQ(during, r.during) << r.what;
        EXPECT_TRUE(listsAssociation(during.c_str(), defaultApplications, "text/plain", id, true))
            << r.what;
        EXPECT_FALSE(listsAssociation(during.c_str(), addedAssociations, "text/plain", id, false))
            << r.what;
        std::string after =
            take(withoutAssociation(during.c_str(), defaultApplications, "text/plain", id));
        EXPECT_FALSE(listsAssociation(after.c_str(), defaultApplications, "text/plain", id, false))
            << r.what;
        if (r.restored) {
            EXPECT_EQ(after, r.before) << r.what;
        }
    }
}

TEST(Freedesktop, RemovalLeavesWhatIsNotOurs) {
    const char* const id = "Viewer.txtFile.desktop";
    const char* const list =
        "[Default Applications]\ntext/plain=other.desktop;\ntext/html=\n"
        "[Added Associations]\ntext/plain=a.desktop;Viewer.txtFile.desktop;b.desktop\n";
    // Not listed: nothing changes, not even an empty value.
    EXPECT_EQ(take(withoutAssociation(list, defaultApplications, "text/plain", id)), list);
    EXPECT_EQ(take(withoutAssociation(list, defaultApplications, "text/html", id)), list);
    EXPECT_EQ(take(withoutAssociation(list, addedAssociations, "text/plain", id)),
              "[Default Applications]\ntext/plain=other.desktop;\ntext/html=\n"
              "[Added Associations]\ntext/plain=a.desktop;b.desktop\n");
    EXPECT_FALSE(listsAssociation(list, addedAssociations, "text/plain", id, true));
    EXPECT_TRUE(listsAssociation(list, addedAssociations, "text/plain", id, false));
}

}  // namespace
