"""File associations on a Linux desktop, read back by the desktop's own
tools: shared-mime-info's database, glib's gio and xdg-utils' xdg-mime, in a
temporary HOME with its XDG folders and no desktop session."""

import os
import shutil
import subprocess
import unittest

import e2e
from e2e import Case, XDisplay, free_port, have_display_tools, wait_for

TYPE = "application/x-zembra-doc"
ENTRY = "Viewer.zdocFile.desktop"
# Another application's lines, which every step must leave as they are.
OTHERS = ("# kept as it is\n"
          "[Default Applications]\n"
          "text/plain=other.desktop\n"
          "\n"
          "[Added Associations]\n"
          "text/plain=other.desktop;\n"
          "image/png=viewer.desktop;other.desktop;\n")


def tool(name):
    return shutil.which(name, path="/usr/bin:/bin")


class DesktopAssociationTest(Case):

    def setUp(self):
        super().setUp()
        missing = [t for t in ("update-mime-database", "update-desktop-database", "gio", "xdg-mime")
                   if tool(t) is None]
        if missing:
            self.skipTest("missing: " + ", ".join(missing))
        # A program path with a blank; the application's name is Viewer.
        os.mkdir(self.path("my apps"))
        self.program = self.install(os.path.join("my apps", "ViewerW"))
        self.data = self.path("data")
        self.config = self.path("config")
        os.makedirs(self.config)
        self.list_file = os.path.join(self.config, "mimeapps.list")
        self.document = self.write("letter.zdoc", "a document\n")
        self.port = free_port()

    def desktop_env(self):
        return {"XDG_DATA_HOME": self.data, "XDG_CONFIG_HOME": self.config,
                "XDG_DATA_DIRS": "/usr/share", "XDG_CONFIG_DIRS": "/etc/xdg"}

    def run_operations(self, *operations, content_type=TYPE, debug=False, association_jar=None):
        lines = ["mainclass testapps.Associations", "addpath " + e2e.TESTAPPS_JAR,
                 "addpath " + (association_jar or e2e.APP_JAR), "socket %d" % self.port,
                 "vmparam -Dzembra.assoc.ext=zdoc"]
        if content_type is not None:
            lines.append("vmparam -Dzembra.assoc.type=" + content_type)
        lines += ["addparam " + o for o in operations]
        self.directives(*lines, name="associations.config")
        args = (["+DEBUG"] if debug else []) + ["+CONFIG", self.path("associations.config")]
        result = self.launch(*args, env=self.desktop_env())
        self.assertCode(result, 0)
        return result

    def answers(self, *operations, **kwargs):
        result = self.run_operations(*operations, **kwargs)
        return [line for line in result.stdout.splitlines() if "=" in line and " " not in line]

    def desktop(self, *command):
        env = self.environment(**self.desktop_env())
        return subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              encoding="utf-8", timeout=60, cwd=self.dir)

    def gio_open(self, document):
        # The program that gio starts inherits its output, so that a pipe
        # would stay open for as long as the program runs.
        opened = subprocess.run(["gio", "open", document], env=self.environment(**self.desktop_env()),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, timeout=60, cwd=self.dir)
        self.assertEqual(opened.returncode, 0)

    def read(self, path):
        with open(path, encoding="utf-8") as f:
            return f.read()

    def entry_file(self):
        return os.path.join(self.data, "applications", ENTRY)

    def test_add_check_remove_as_the_desktop_sees_them(self):
        for content_type, mime_type in ((TYPE, TYPE), (None, "application/x-viewer-zdoc")):
            with self.subTest(content_type=content_type):
                with open(self.list_file, "w", encoding="utf-8") as f:
                    f.write(OTHERS)
                self.assertEqual(self.answers("check", "add", "check", content_type=content_type),
                                 ["check=false", "add=true", "check=true"])

                info = self.desktop("gio", "info", "-a", "standard::content-type", self.document)
                self.assertIn("standard::content-type: " + mime_type, info.stdout, info)
                mime = self.desktop("gio", "mime", mime_type)
                self.assertIn("Default application for \u201c%s\u201d: %s" % (mime_type, ENTRY),
                              mime.stdout, mime)
                query = self.desktop("xdg-mime", "query", "default", mime_type)
                self.assertEqual(query.stdout.strip(), ENTRY, query)

                entry = self.read(self.entry_file())
                self.assertIn('\nExec="%s" +SHELL %%f\n' % self.program, entry)
                self.assertIn("\nMimeType=%s;\n" % mime_type, entry)
                self.assertIn("\nStartupWMClass=testapps-Associations\n", entry)
                self.assertNotIn("Icon=", entry)
                validate = self.desktop("desktop-file-validate", self.entry_file())
                self.assertEqual(validate.returncode, 0, validate)
                self.assertEqual(self.read(self.list_file),
                                 OTHERS.replace("other.desktop\n\n", "other.desktop\n%s=%s;\n\n"
                                                % (mime_type, ENTRY), 1)
                                 + "%s=%s;\n" % (mime_type, ENTRY))

                self.assertEqual(self.answers("remove", "check", content_type=content_type),
                                 ["remove=true", "check=false"])
                self.assertEqual(self.read(self.list_file), OTHERS)
                self.assertEqual(os.listdir(os.path.join(self.data, "mime", "packages")), [])
                self.assertFalse(os.path.exists(self.entry_file()))
                info = self.desktop("gio", "info", "-a", "standard::content-type", self.document)
                self.assertNotIn(mime_type, info.stdout)

    def test_the_default_before_comes_back(self):
        # The type had a default and an added association of another
        # program; remove gives both back byte for byte, without a file the
        # list did not exist before and is gone again.
        cases = [
            ("[Default Applications]\n%s=other.desktop\n[Added Associations]\n%s=other.desktop\n"
             % (TYPE, TYPE),
             "[Default Applications]\n%s=%s;other.desktop\n[Added Associations]\n%s=%s;other.desktop\n"
             % (TYPE, ENTRY, TYPE, ENTRY)),
            (None, "[Default Applications]\n%s=%s;\n[Added Associations]\n%s=%s;\n"
             % (TYPE, ENTRY, TYPE, ENTRY)),
        ]
        for before, during in cases:
            with self.subTest(before=before):
                if before is not None:
                    with open(self.list_file, "w", encoding="utf-8") as f:
                        f.write(before)
                elif os.path.exists(self.list_file):
                    os.remove(self.list_file)
                self.assertEqual(self.answers("add", "check"), ["add=true", "check=true"])
                self.assertEqual(self.read(self.list_file), during)
                self.assertEqual(self.answers("remove"), ["remove=true"])
                if before is None:
                    self.assertFalse(os.path.exists(self.list_file))
                else:
                    self.assertEqual(self.read(self.list_file), before)

    def test_check_answers_false_when_a_part_differs(self):
        changes = [
            ("another program path in the entry",
             lambda: self.rewrite(self.entry_file(), self.program, self.program + "2")),
            ("another default", lambda: self.rewrite(self.list_file, TYPE + "=" + ENTRY,
                                                     TYPE + "=other.desktop;" + ENTRY, 1)),
            ("type file gone", lambda: os.remove(os.path.join(
                self.data, "mime", "packages", "Viewer-zdoc.xml"))),
            ("database without the type", lambda: os.remove(os.path.join(self.data, "mime", "globs2"))),
        ]
        for name, change in changes:
            with self.subTest(name):
                self.assertEqual(self.answers("add", "check"), ["add=true", "check=true"])
                change()
                self.assertEqual(self.answers("check"), ["check=false"])

    def rewrite(self, path, old, new, count=-1):
        text = self.read(path)
        self.assertIn(old, text)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace(old, new, count))

    def test_a_data_folder_that_cannot_be_written(self):
        os.makedirs(self.data)
        if os.geteuid() == 0:
            if subprocess.run(["chattr", "+i", self.data], stderr=subprocess.DEVNULL).returncode:
                self.skipTest("chattr +i does not work here")
            self.addCleanup(subprocess.run, ["chattr", "-i", self.data])
        else:
            os.chmod(self.data, 0o555)
            self.addCleanup(os.chmod, self.data, 0o755)
        with open(self.list_file, "w", encoding="utf-8") as f:
            f.write(OTHERS)
        result = self.run_operations("add", "check", debug=True)
        self.assertIn("add=true\n", result.stdout)
        self.assertIn("check=false\n", result.stdout)
        self.assertIn("Cannot create the folder '%s/mime/packages'\n" % self.data, result.stdout)
        self.assertEqual(os.listdir(self.data), [])
        self.assertEqual(self.read(self.list_file), OTHERS)

    def test_unusable_arguments_touch_nothing(self):
        # A type that would add lines or list entries to mimeapps.list, or
        # that is no type at all.
        for content_type in ("text/plain;x=1", "text/plain=other.desktop", "text", "a/b/c",
                             "[Default Applications]/x"):
            with self.subTest(content_type=content_type):
                result = self.run_operations("add", "check", "remove", debug=True,
                                             content_type=content_type)
                line = "'%s' is not a MIME type\n" % content_type
                self.assertEqual(result.stdout.count(line), 3, result)
                self.assertFalse(os.path.exists(self.data))
                self.assertFalse(os.path.exists(self.list_file))

    def test_a_class_from_before_the_removal_native_keeps_the_other_two(self):
        old = os.environ.get("ZEMBRA_OLDASSOC_JAR", "")
        self.assertTrue(os.path.exists(old), "ZEMBRA_OLDASSOC_JAR does not name a built file")
        result = self.run_operations("check", "add", "check", association_jar=old)
        self.assertEqual((result.stdout, result.stderr), ("check=false\nadd=true\ncheck=true\n", ""))

    def test_gio_open_starts_the_program_and_then_forwards_to_it(self):
        self.assertEqual(self.answers("add"), ["add=true"])
        received = self.path("received.txt")
        ready = self.path("ready")
        # The program's own directives: the running instance listens on the
        # same port.
        self.directives("mainclass testapps.ListenerApp", "addpath " + e2e.TESTAPPS_JAR,
                        "addpath " + e2e.APP_JAR, "socket %d" % self.port,
                        "vmparam -Dzembra.test.out=" + received,
                        "vmparam -Dzembra.test.ready=" + ready,
                        "vmparam -Dzembra.test.expect=1", name="my apps/ViewerW.config")
        second = self.write("second letter.zdoc", "another document\n")
        self.gio_open(self.document)
        wait_for(lambda: os.path.exists(ready), what="the instance that gio started")
        self.gio_open(second)
        wait_for(lambda: "open " in (self.read(received) if os.path.exists(received) else ""),
                 what="the forwarded document")
        self.assertEqual(self.read(received).splitlines(),
                         ["arg " + self.document, "open " + second])

    @unittest.skipUnless(have_display_tools() and tool("xprop"), "needs Xvfb, xdotool and xprop")
    def test_the_entry_names_the_class_of_the_applications_windows(self):
        self.answers("add")
        entry = self.read(self.entry_file())
        wanted = [line for line in entry.splitlines() if line.startswith("StartupWMClass=")]
        display = XDisplay()
        self.addCleanup(display.close)
        self.directives("mainclass testapps.Associations", "addpath " + e2e.TESTAPPS_JAR,
                        "addpath " + e2e.APP_JAR, "addparam window",
                        name="my apps/ViewerW.config")
        self.start(env=dict(self.desktop_env(), DISPLAY=display.name))
        window = display.find_window("Associations")
        self.assertIsNotNone(window)
        prop = subprocess.run(["xprop", "-id", window, "WM_CLASS"], stdout=subprocess.PIPE,
                              encoding="utf-8", env=dict(os.environ, DISPLAY=display.name),
                              timeout=30)
        self.assertEqual(prop.stdout.strip(),
                         'WM_CLASS(STRING) = "testapps-Associations", "testapps-Associations"')
        self.assertEqual(wanted, ["StartupWMClass=testapps-Associations"])


if __name__ == "__main__":
    unittest.main()
