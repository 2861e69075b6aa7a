"""Finding the Java runtime: the javapath directive, else the registry keys a
Java runtime installer writes (in the registry view of the program: 32-bit
programs see HKLM\\SOFTWARE through Wow6432Node, as on 64-bit Windows)."""

import os
import shutil
import unittest

from e2e import (FAILED, REG_VIEW, TESTVM, Case, only, reg, reg_delete_key, wine_command,
                 windows_path)

JRE = "HKLM\\SOFTWARE\\JavaSoft\\Java Runtime Environment"
NO_RUNTIME = "Unable to find a Java Runtime. Please download and install a Java Runtime from\n"
NO_RUNTIME_PATH = "/kettlor/resources/javaruntime.html"
# The test VM importing a DLL of the tests' own name, and that DLL.
DEPENDENT_VM = os.environ.get("ZEMBRA_TESTVM_DEPENDENT", "")
DEPENDENCY = os.environ.get("ZEMBRA_TESTVM_DEPENDENCY", "")
OTHER_VIEW = "/reg:64" if REG_VIEW == "/reg:32" else "/reg:32"


def wine_reg(*args):
    """`wine reg` with the view given in the arguments."""
    wine_command(["reg"] + list(args))


def register_runtime(version, library, current_version=None):
    reg("add", JRE, "/v", "CurrentVersion", "/d", current_version or version, "/f")
    if library is not None:
        reg("add", JRE + "\\" + version, "/v", "RuntimeLib", "/d", library, "/f")


@only("wine", "the registry keys of the Windows Java runtime installers")
class RuntimeTest(Case):

    def setUp(self):
        super().setUp()
        reg_delete_key("HKLM\\SOFTWARE\\JavaSoft")
        self.addCleanup(reg_delete_key, "HKLM\\SOFTWARE\\JavaSoft")
        self.console_program = self.install(console=True)

    def write_directives(self, extra=()):
        lines = list(self.app("print", *extra, runtime=False))
        self.directives(*lines, name="Zembra.config")
        self.directives(*lines, name="ZembraW.config")

    def failure_line(self):
        result = self.launch(program=self.console_program, console=True, shows_text=True)
        self.assertCode(result, FAILED)
        self.assertFalse(result.vm.log.has("create"), result)
        return result.stdout

    def assertNoRuntime(self):
        text = self.failure_line()
        self.assertIn(NO_RUNTIME, text)
        after = text[text.index(NO_RUNTIME) + len(NO_RUNTIME):].split("\n")[0]
        self.assertRegex(after.strip(), r"^https?://[^/ ]+" + NO_RUNTIME_PATH + r"$")
        self.assertNotIn("No such registry key", text)
        self.assertNotIn("Cannot locate registry string value", text)

    def test_registry_runtime_is_loaded(self):
        dll = windows_path(TESTVM)
        register_runtime("1.8", dll)
        self.write_directives()
        result = self.launch("+DEBUG", "a")
        self.assertCode(result, 0)
        self.assertEqual(result.vm.args, ["a"])
        out = result.stdout.replace("\r\n", "\n")
        self.assertEqual(out.count("Registry reports Win32 VM at "), 1, result)
        self.assertIn(("Registry reports Win32 VM at %s\n" % dll), out)
        # The launch trace follows; without javapath it begins with the options.
        self.assertLess(out.index("Registry reports"), out.index("\noptions "), result)
        self.assertNotIn("(null)", out)
        self.assertNoViolations(result)

    def test_javapath_wins_over_the_registry(self):
        register_runtime("1.8", windows_path(self.path("not-there.dll")))
        self.write_directives(["javapath " + windows_path(TESTVM)])
        result = self.launch("+DEBUG")
        self.assertCode(result, 0)
        self.assertTrue(result.vm.log.has("create"))
        self.assertNotIn("Registry reports", result.stdout)

    def test_missing_javapath_library_does_not_fall_back(self):
        register_runtime("1.8", windows_path(TESTVM))
        missing = windows_path(self.path("missing", "jvm.dll"))
        self.write_directives(["javapath " + missing])
        self.assertIn(("Unable to load the DLL '%s'" % missing), self.failure_line())

    def test_incomplete_registry_gives_the_no_runtime_message(self):
        cases = [
            ("no key", lambda: None),
            ("CurrentVersion names a missing subkey",
             lambda: register_runtime("1.8", windows_path(TESTVM), current_version="9.9")),
            ("version subkey without RuntimeLib", lambda: (
                register_runtime("1.8", None),
                reg("add", JRE + "\\1.8", "/v", "JavaHome", "/d", "C:\\jre", "/f"))),
            ("no CurrentVersion", lambda: reg("add", JRE + "\\1.8", "/v", "RuntimeLib", "/d",
                                              windows_path(TESTVM), "/f")),
            ("runtime only in the other registry view", lambda: (
                wine_reg("add", JRE, "/v", "CurrentVersion", "/d", "1.8", "/f", OTHER_VIEW),
                wine_reg("add", JRE + "\\1.8", "/v", "RuntimeLib", "/d", windows_path(TESTVM),
                         "/f", OTHER_VIEW))),
        ]
        self.write_directives()
        for name, prepare in cases:
            with self.subTest(name):
                reg_delete_key("HKLM\\SOFTWARE\\JavaSoft")
                wine_reg("delete", "HKLM\\SOFTWARE\\JavaSoft", "/f", OTHER_VIEW)
                prepare()
                self.assertNoRuntime()
        wine_reg("delete", "HKLM\\SOFTWARE\\JavaSoft", "/f", OTHER_VIEW)

    def test_registry_library_that_cannot_load(self):
        missing = windows_path(self.path("gone", "jvm.dll"))
        register_runtime("1.8", missing)
        self.write_directives()
        text = self.failure_line()
        self.assertIn(("Unable to load the DLL '%s'" % missing), text)
        self.assertNotIn(NO_RUNTIME, text)

    def test_the_dlls_the_vm_library_imports_come_from_the_homes_bin(self):
        # As a real jvm.dll in bin\\server imports the C runtime in bin.
        library = self.path("home", "bin", "server", "jvm.dll")
        os.makedirs(os.path.dirname(library))
        shutil.copyfile(DEPENDENT_VM, library)
        self.write_directives(["javapath " + windows_path(library)])
        elsewhere = self.path("elsewhere")
        os.mkdir(elsewhere)
        cases = [
            # (where the imported DLL is, whether the library loads)
            ("home\\bin", True),
            ("nowhere", False),
            # Neither the current folder nor the library's parent is searched.
            ("elsewhere", False),
            ("home", False),
        ]
        for folder, loads in cases:
            with self.subTest(folder):
                placed = self.path(*folder.split("\\"), os.path.basename(DEPENDENCY))
                if folder != "nowhere":
                    shutil.copyfile(DEPENDENCY, placed)
                result = self.launch(program=self.console_program, console=True, shows_text=True,
                                     cwd=elsewhere)
                if folder != "nowhere":
                    os.remove(placed)
                if loads:
                    self.assertCode(result, 0)
                    self.assertEqual(result.vm.log.all("dependency"), [b"bin"], result)
                else:
                    self.assertCode(result, FAILED)
                    self.assertFalse(result.vm.log.has("create"), result)
                    self.assertIn("Unable to load the DLL '%s'" % windows_path(library),
                                  result.stdout.replace("\n", ""))

    def test_registry_library_without_the_invocation_api(self):
        kernel32 = "C:\\windows\\system32\\kernel32.dll"
        register_runtime("1.8", kernel32)
        self.write_directives()
        self.assertIn(("No JNI invocation API in DLL '%s'" % kernel32),
                      self.failure_line())


if __name__ == "__main__":
    unittest.main()
