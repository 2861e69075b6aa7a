"""The runtime search of searchjava / minjava / maxjava. Two runtimes of
different versions are installed: on Linux the JDK 17 that JAVA_HOME names
and a newer JDK under /usr/lib/jvm (the Java that runs tells its version
from inside); under Wine fake Java homes that hold the test VM as their VM
library and a release file, registered with `wine reg add` in the program's
own registry view, set as JAVA_HOME, or put on the PATH. The +DEBUG trace
tells which one was chosen and why the others were not."""

import os
import re
import shutil
import unittest

import e2e
from e2e import FAILED, LINUX, WINE, Case, facts, only, reg, reg_delete_key, windows_path

NEWER_JDK = e2e.TEMURIN_25
SOFTWARE = "HKLM\\SOFTWARE\\"


def set_value(key, name, data):
    """Sets the text value name of the key below HKLM\\SOFTWARE (made as needed)."""
    reg("add", SOFTWARE + key, "/v", name, "/d", data, "/f")


# Every key the search reads; the tests own them while they run.
SEARCHED_KEYS = ["JavaSoft", "Eclipse Adoptium", "AdoptOpenJDK", "Eclipse Foundation",
                 "Microsoft\\JDK", "Azul Systems", "BellSoft"]
PROGRAM_BITS = 32 if e2e.REG_VIEW == "/reg:32" else 64
CANDIDATE = re.compile(r"^Java runtime candidate \((.*?)\): library (.*?), version (\w+)"
                       r"(?:, ([^:]*))?: (.*)$")
NO_RUNTIME = "Unable to find a Java Runtime."


def linux_library(home):
    return os.path.join(home, "lib", "server", "libjvm.so")


def other_bitness_library():
    """A real DLL of the other bitness: Wine's own kernel32 from the prefix
    (system32 holds the 64-bit DLLs, syswow64 the 32-bit ones)."""
    folder = "system32" if PROGRAM_BITS == 32 else "syswow64"
    return os.path.join(e2e.BUILD, "wineprefix", "drive_c", "windows", folder, "kernel32.dll")


def clear_keys():
    for key in SEARCHED_KEYS:
        reg_delete_key(SOFTWARE + key)


class JavaSearchTest(Case):

    def setUp(self):
        super().setUp()
        if LINUX:
            if not os.path.isfile(linux_library(e2e.JAVA_HOME)):
                self.skipTest("no JDK at " + e2e.JAVA_HOME)
        else:
            clear_keys()
            self.addCleanup(clear_keys)
        self.console_program = self.install(console=True)

    def environment(self, **extra):
        env = super().environment()
        if WINE:
            # JAVA_HOME and the PATH's extra folders only where a test sets them.
            for name in ("JAVA_HOME", "WINEPATH"):
                env.pop(name, None)
        env.update(extra)
        return env

    def home(self, name, version=None, layout="bin\\server", library=None):
        """Wine: a Java home in the test folder with library (the test VM by
        default) as its VM library and, when version is given, a release
        file; returns (home, library) as Windows paths."""
        folder = self.path("homes", name)
        target = os.path.join(folder, *layout.split("\\"), "jvm.dll")
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(library or e2e.TESTVM, target)
        if version is not None:
            with open(os.path.join(folder, "release"), "w") as f:
                f.write('IMPLEMENTOR="Test"\nJAVA_VERSION="%s"\n' % version)
        return windows_path(folder), windows_path(target)

    def two_runtimes(self):
        """Installs an older and a newer runtime; returns ((feature, library)
        of the older, of the newer)."""
        if LINUX:
            if not os.path.isfile(linux_library(NEWER_JDK)):
                self.skipTest("no newer JDK at " + NEWER_JDK)
            return (17, linux_library(e2e.JAVA_HOME)), (25, linux_library(NEWER_JDK))
        jdk11, lib11 = self.home("jdk11", "11.0.21")
        jdk17, lib17 = self.home("jdk17", "17.0.9")
        set_value("JavaSoft\\JDK\\11", "JavaHome", jdk11)
        set_value("Microsoft\\JDK\\17.0.9.8\\hotspot\\MSI", "Path", jdk17)
        return (11, lib11), (17, lib17)

    def app_directives(self, *extra):
        # The launcher must find the runtime itself.
        return self.app("testapps.JavaVersion" if LINUX else "print", *extra, runtime=False)

    def candidates(self, result):
        """The trace's candidate lines as (where, library, version, kind, verdict)."""
        found = []
        for line in result.stdout.split("\n"):
            match = CANDIDATE.match(line)
            if match:
                found.append(tuple(g or "" for g in match.groups()))
        return found

    def search(self, *directives, env=None):
        self.directives(*self.app_directives(*directives))
        return self.launch("+DEBUG", env=env)

    def chosen_library(self, result):
        """Runs fine and traces exactly one chosen candidate: its library
        (on Linux checked against the Java that ran)."""
        self.assertCode(result, 0)
        chosen = [c for c in self.candidates(result) if c[4] == "chosen"]
        self.assertEqual(len(chosen), 1, result)
        if LINUX:
            home = facts(result.stdout, "")["java.home"]
            self.assertEqual(os.path.realpath(linux_library(home)), os.path.realpath(chosen[0][1]))
            return os.path.realpath(chosen[0][1])
        self.assertTrue(result.vm.log.has("create"), result)
        return chosen[0][1]

    def same_library(self, library):
        return os.path.realpath(library) if LINUX else library

    def failure_text(self, *directives, env=None):
        """Fails before the VM runs (on a console under Wine): the text shown."""
        self.directives(*self.app_directives(*directives), name=self.config_name(self.console_program))
        result = self.launch(program=self.console_program, env=env, console=True,
                             shows_text=True)
        self.assertCode(result, FAILED)
        if WINE:
            self.assertFalse(result.vm.log.has("create"), result)
        return result.stdout

    def test_bounds_choose_between_two_runtimes(self):
        (old, old_library), (new, new_library) = self.two_runtimes()
        for directives, library in ((["searchjava"], new_library),
                                    (["maxjava %d" % old], old_library),
                                    (["minjava %d" % old, "maxjava %d" % (new - 1)], old_library),
                                    (["minjava %d" % (old + 1)], new_library),
                                    (["minjava %d" % new], new_library),
                                    (["minjava 1.8"], new_library),
                                    (["minjava %d" % new, "maxjava %d" % new], new_library)):
            with self.subTest(directives):
                result = self.search(*directives)
                self.assertEqual(self.chosen_library(result), self.same_library(library))
                if LINUX:
                    self.assertEqual(facts(result.stdout, "")["feature"], str(new if library == new_library else old))
        for directives, bound in ((["minjava %d" % (new + 4)],
                                   "This application needs Java %d or later." % (new + 4)),
                                  (["maxjava 8"], "This application needs Java 8 or earlier."),
                                  (["minjava %d" % (old + 1), "maxjava %d" % (new - 1)],
                                   "This application needs Java %d to %d." % (old + 1, new - 1)),
                                  (["minjava 99"], "This application needs Java 99 or later.")):
            with self.subTest(directives):
                text = self.failure_text(*directives)
                self.assertIn(bound + "\n" + NO_RUNTIME, text)

    def test_runtime_beside_the_program_wins(self):
        self.two_runtimes()
        if LINUX:
            # A link to the JDK 17 as the application's own runtime folder.
            os.symlink(e2e.JAVA_HOME, self.path("runtime"))
            library = self.path("runtime", "lib", "server", "libjvm.so")
        else:
            target = self.path("runtime", "bin", "server", "jvm.dll")
            os.makedirs(os.path.dirname(target))
            shutil.copyfile(e2e.TESTVM, target)
            library = windows_path(target)
        result = self.search("searchjava")
        self.assertCode(result, 0)
        chosen = [c for c in self.candidates(result) if c[4] == "chosen"]
        self.assertEqual([(c[0], c[1]) for c in chosen],
                         [("beside the program " + self.native(self.path("runtime")), library)], result)
        if LINUX:
            self.assertEqual(facts(result.stdout, "")["feature"], "17")

    def test_javapath_is_checked_against_the_bounds(self):
        (old, library), (new, _) = self.two_runtimes()
        text = self.failure_text("maxjava %d" % (old - 1), "javapath " + library)
        self.assertIn("This application needs Java %d or earlier." % (old - 1), text)
        text = self.failure_text("minjava %d" % new, "javapath " + library)
        self.assertIn("This application needs Java %d or later." % new, text)
        result = self.search("maxjava %d" % old, "javapath " + library)
        self.assertCode(result, 0)
        self.assertIn("javapath: library %s, version %d" % (library, old), result.stdout)
        # Without bounds javapath runs as before, the search or not.
        for extra in ((), ("searchjava",)):
            with self.subTest(extra):
                result = self.search("javapath " + library, *extra)
                self.assertCode(result, 0)
                if LINUX:
                    self.assertEqual(facts(result.stdout, "")["feature"], str(old))

    def test_bad_version_argument(self):
        for directive in ("minjava", "maxjava"):
            with self.subTest(directive):
                text = self.failure_text(directive + " seventeen")
                self.assertIn("Invalid Java version 'seventeen'", text)

    @only("linux", "without the directives Linux takes JAVA_HOME, Windows the registry (below)")
    def test_without_the_directives_java_home_is_used(self):
        self.two_runtimes()
        result = self.search()
        self.assertEqual(facts(result.stdout, "")["feature"], "17")
        self.assertNotIn("Java runtime candidate", result.stdout)

    @only("wine", "without the directives Linux takes JAVA_HOME (above), Windows the registry")
    def test_without_the_directives_only_the_old_key_counts(self):
        home, library = self.home("jdk17", "17.0.9")
        set_value("JavaSoft\\JDK\\17", "JavaHome", home)
        set_value("Eclipse Adoptium\\JDK\\17.0.9.9\\hotspot\\MSI", "Path", home)
        os.makedirs(self.path("runtime", "bin", "server"))
        shutil.copyfile(e2e.TESTVM, self.path("runtime", "bin", "server", "jvm.dll"))
        text = self.failure_text(env={"JAVA_HOME": home, "WINEPATH": home + "\\bin"})
        self.assertIn(NO_RUNTIME, text)
        self.assertNotIn("Java runtime candidate", text)
        set_value("JavaSoft\\Java Runtime Environment", "CurrentVersion", "1.8")
        set_value("JavaSoft\\Java Runtime Environment\\1.8", "RuntimeLib", library)
        result = self.search()
        self.assertCode(result, 0)
        self.assertIn("Registry reports Win32 VM at %s\n" % library, result.stdout)
        self.assertEqual(self.candidates(result), [])

    @only("wine", "the places are the Windows registry's and the Windows folder layout")
    def test_each_place_alone_is_found(self):
        places = [
            ("runtime beside the program", lambda h, lib: None, "runtime"),
            ("jre beside the program", lambda h, lib: None, "jre"),
            ("old key", lambda h, lib: (
                set_value("JavaSoft\\Java Runtime Environment", "CurrentVersion", "1.8"),
                set_value("JavaSoft\\Java Runtime Environment\\1.8", "RuntimeLib", lib)), None),
            ("JavaSoft JDK", lambda h, lib:
                set_value("JavaSoft\\JDK\\17.0.9", "JavaHome", h), None),
            ("JavaSoft JRE", lambda h, lib:
                set_value("JavaSoft\\JRE\\21", "RuntimeLib", lib), None),
            ("JavaSoft Java Development Kit", lambda h, lib:
                set_value("JavaSoft\\Java Development Kit\\1.8.0_392", "JavaHome", h), None),
            ("Eclipse Adoptium", lambda h, lib:
                set_value("Eclipse Adoptium\\JDK\\21.0.1.12\\hotspot\\MSI", "Path", h), None),
            ("AdoptOpenJDK", lambda h, lib:
                set_value("AdoptOpenJDK\\JRE\\11.0.11.9\\hotspot\\MSI", "Path", h), None),
            ("Eclipse Foundation", lambda h, lib:
                set_value("Eclipse Foundation\\JDK\\17.0.2.8\\hotspot\\MSI", "Path", h), None),
            ("Microsoft", lambda h, lib:
                set_value("Microsoft\\JDK\\17.0.9.8\\hotspot\\MSI", "Path", h), None),
            ("Zulu", lambda h, lib:
                set_value("Azul Systems\\Zulu\\zulu-17", "InstallationPath", h + "\\"), None),
            ("Liberica", lambda h, lib:
                set_value("BellSoft\\Liberica\\JDK 17", "InstallationPath", h), None),
            ("JAVA_HOME", lambda h, lib: {"JAVA_HOME": h + "\\"}, None),
            ("PATH", lambda h, lib: {"WINEPATH": h + "\\bin"}, None),
        ]
        for name, prepare, beside in places:
            with self.subTest(name):
                clear_keys()
                shutil.rmtree(self.path("homes"), True)
                for folder in ("runtime", "jre"):
                    shutil.rmtree(self.path(folder), True)
                if beside:
                    target = self.path(beside, "bin", "server", "jvm.dll")
                    os.makedirs(os.path.dirname(target))
                    shutil.copyfile(e2e.TESTVM, target)
                    library = windows_path(target)
                    env = None
                else:
                    home, library = self.home("jdk", "17.0.9")
                    with open(self.path("homes", "jdk", "bin", "java.exe"), "wb") as f:
                        f.write(b"MZ")
                    env = prepare(home, library)
                    env = env if isinstance(env, dict) else None
                result = self.search("searchjava", env=env)
                self.assertEqual(self.chosen_library(result).lower(), library.lower(), result)
                self.assertNoViolations(result)

    @only("wine", "a Windows PATH entry in quotes may hold ';'")
    def test_a_quoted_path_entry_with_a_semicolon(self):
        home, library = self.home("h2a;b", "17.0.9")
        with open(self.path("homes", "h2a;b", "bin", "java.exe"), "wb") as f:
            f.write(b"MZ")
        result = self.search("searchjava", env={"WINEPATH": '"%s\\bin"' % home})
        self.assertEqual(self.chosen_library(result).lower(), library.lower(), result)

    @only("wine", "the places are the Windows registry's and the Windows folder layout")
    def test_trace_lists_every_place_in_order(self):
        beside = self.path("jre", "bin", "server", "jvm.dll")
        os.makedirs(os.path.dirname(beside))
        shutil.copyfile(e2e.TESTVM, beside)
        with open(self.path("jre", "release"), "w") as f:
            f.write('JAVA_VERSION="1.8.0_402"\n')
        _, old = self.home("old")
        set_value("JavaSoft\\Java Runtime Environment", "CurrentVersion", "1.8")
        set_value("JavaSoft\\Java Runtime Environment\\1.8", "RuntimeLib", old)
        jdk11, _ = self.home("jdk11", "11.0.21")
        jdk17, _ = self.home("jdk17", "17.0.9")
        set_value("JavaSoft\\JDK", "CurrentVersion", "11")
        set_value("JavaSoft\\JDK\\11", "JavaHome", jdk11)
        set_value("JavaSoft\\JDK\\17", "JavaHome", jdk17)
        other, _ = self.home("other", "25", library=other_bitness_library())
        set_value("Eclipse Adoptium\\JDK\\25.0.1.8\\hotspot\\MSI", "Path", other)
        set_value("Azul Systems\\Zulu\\zulu-21", "InstallationPath",
                  windows_path(self.path("nowhere")))
        java_home, _ = self.home("javahome", "21.0.1")

        result = self.search("minjava 11", env={"JAVA_HOME": java_home})
        self.assertCode(result, 0)
        seen = [(c[0].split(" ")[0], c[2], c[4]) for c in self.candidates(result)]
        self.assertEqual(seen, [
            ("beside", "unknown", "skipped: no VM library"),
            ("beside", "8", "skipped: below minjava"),
            ("registry", "8", "skipped: below minjava"),
            ("registry", "11", "skipped: another runtime was chosen"),
            ("registry", "17", "skipped: another runtime was chosen"),
            ("vendor", "25", "skipped: other bitness than the program"),
            ("vendor", "unknown", "skipped: no VM library"),
            ("JAVA_HOME", "21", "chosen"),
        ], result)
        # Where each was found: the key, with the program's view implied.
        wheres = [c[0] for c in self.candidates(result)]
        self.assertIn("registry HKLM\\SOFTWARE\\JavaSoft\\JDK\\17", wheres)
        self.assertIn("vendor registry HKLM\\SOFTWARE\\Eclipse Adoptium\\JDK\\25.0.1.8\\hotspot\\MSI",
                      wheres)
        kinds = [c[3] for c in self.candidates(result) if c[3]]
        self.assertIn("%d-bit PE" % (96 - PROGRAM_BITS), kinds[-2])
        self.assertTrue(kinds[-1].startswith("%d-bit PE" % PROGRAM_BITS), kinds)

    @only("wine", "the bin\\client layout of the Windows Java 8 runtimes")
    def test_bin_client_java8_home(self):
        home, library = self.home("jre8", "1.8.0_392", layout="bin\\client")
        set_value("Eclipse Adoptium\\JRE\\8.0.392.8\\hotspot\\MSI", "Path", home)
        result = self.search("minjava 8", "maxjava 8")
        self.assertEqual(self.chosen_library(result), library)
        self.assertEqual([c[2] for c in self.candidates(result)], ["unknown", "unknown", "8"])

    @only("wine", "the 32-bit and 64-bit Windows programs meet runtimes of the other bitness")
    def test_other_bitness_library(self):
        home, library = self.home("other", "17.0.9", library=other_bitness_library())
        set_value("JavaSoft\\JDK\\17", "JavaHome", home)
        # The search skips it and says why...
        result = self.search("searchjava")
        self.assertCode(result, FAILED)
        self.assertEqual([c[4] for c in self.candidates(result)],
                         ["skipped: no VM library", "skipped: no VM library",
                          "skipped: other bitness than the program"], result)
        # ... and javapath naming it fails with a message that says so.
        text = self.failure_text("searchjava", "javapath " + library)
        # (The console wraps the long line.)
        self.assertIn("The library '%s' is a %d-bit Java runtime and this program is %d-bit."
                      % (library, 96 - PROGRAM_BITS, PROGRAM_BITS), text.replace("\n", ""))
        # Without the new directives it is loaded as before, and cannot be;
        # the reason follows the message (on its own line, which the console
        # may wrap).
        text = self.failure_text("javapath " + library)
        self.assertIn("Unable to load the DLL '%s'The library '%s' is a %d-bit Java runtime and this "
                      "program is %d-bit." % (library, library, 96 - PROGRAM_BITS, PROGRAM_BITS),
                      text.replace("\n", ""))

    @only("linux", "a 32-bit library of the i386 multiarch folder")
    def test_javapath_to_a_32_bit_library(self):
        library = "/usr/lib/i386-linux-gnu/libc.so.6"
        if not os.path.isfile(library):
            self.skipTest("no 32-bit libc at " + library)
        self.assertEqual(self.failure_text("javapath " + library),
                         "Unable to load the DLL '%s'\nThe library '%s' is a 32-bit Java runtime and "
                         "this program is 64-bit.\n" % (library, library))
        # A library that is no library at all keeps the one line.
        text = self.write("text.so", "not a library\n")
        self.assertEqual(self.failure_text("javapath " + text), "Unable to load the DLL '%s'\n" % text)


if __name__ == "__main__":
    unittest.main()
