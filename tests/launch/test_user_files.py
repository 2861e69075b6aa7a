"""The user's own files and the Windows program's face: the VM options
file (its place, its order among the options, refused inputs), the
javadownload page and the no-runtime box with its buttons, the chosen Java
home remembered in the settings file, and under Wine the manifest, the
AppUserModelID, +CONSOLE and a program folder past 260 characters."""

import os
import shutil
import subprocess
import unittest
import zipfile

from e2e import (BUILD, BUNDLER, FAILED, JAVA_HOME, LINUX, TESTVM, WINE, WINE_RUN, Case,
                 DisplayCase, XDisplay, have_display_tools, only, wait_for, windows_path)

DEFAULT_PAGE = "https://downloads.tarvik.com/kettlor/resources/javaruntime.html"
NO_RUNTIME = ("Unable to find a Java Runtime. Please download and install a Java Runtime "
              "from\n")


class UserFilesCase(Case):
    """Each test runs a program of its own name, so that its user files
    (in the test's XDG_CONFIG_HOME on Linux, in the prefix's shared
    %APPDATA% under Wine) are its own."""

    def setUp(self):
        super().setUp()
        self.name = "Opt%d" % os.getpid() + self.id().rsplit(".", 1)[-1][-12:]
        # Under Wine the console program writes failures to its output pipe.
        self.program = self.install(self.name + (".exe" if WINE else ""), console=WINE)
        if WINE:
            user = os.environ.get("USER", "root")
            roaming = os.path.join(BUILD, "wineprefix", "drive_c", "users", user, "AppData",
                                   "Roaming")
            self.folder = os.path.join(roaming, self.name)
        else:
            self.folder = self.path("config", self.name)
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        os.makedirs(self.folder, exist_ok=True)
        self.options_file = os.path.join(self.folder, self.name + ".vmoptions")
        # The path as the program names it (Wine: below the user's profile).
        self.options_name = ("C:\\users\\%s\\AppData\\Roaming\\%s\\%s.vmoptions" % (
            user, self.name, self.name) if WINE else self.options_file)
        self.settings_file = os.path.join(self.folder, self.name + ".settings")

    def environment(self, **extra):
        env = super().environment(**extra)
        if LINUX:
            env.setdefault("XDG_CONFIG_HOME", self.path("config"))
        return env

    def write_options(self, data):
        with open(self.options_file, "wb") as out:
            out.write(data if isinstance(data, bytes) else data.encode("utf-8"))


class VmOptionsFileTest(UserFilesCase):

    def test_options_come_after_the_directives_and_before_the_command_line(self):
        self.write_options("\ufeff# the user's own\r\n  -Dorder=user  \n\n\t# indented\n"
                           "-Duser.only=a b\n")
        self.directives(*self.app("print", "vmparam -Dorder=directive"))
        result = self.launch("-J-Dorder=command", "+DEBUG")
        self.assertCode(result, 0)
        ours = [o for o in result.vm.options if o.startswith(("-Dorder=", "-Duser.only"))]
        self.assertEqual(ours, ["-Dorder=directive", "-Dorder=user", "-Duser.only=a b",
                                "-Dorder=command"], result)
        self.assertIn("User VM options from " + self.options_name, result.stdout)

    def test_off_or_missing_file_adds_nothing(self):
        for lines, write in (((), False), (("uservmoptions off",), True)):
            with self.subTest(lines=lines):
                if write:
                    self.write_options("-Dfrom.user=1\n")
                self.directives(*self.app("print", *lines))
                result = self.launch()
                self.assertCode(result, 0)
                self.assertNotIn("-Dfrom.user=1", result.vm.options)

    def test_on_turns_it_back_on(self):
        self.write_options("-Dfrom.user=1\n")
        self.directives(*self.app("print", "uservmoptions off", "uservmoptions on"))
        self.assertIn("-Dfrom.user=1", self.launch().vm.options)

    def test_what_is_not_a_small_regular_file_is_refused(self):
        def sparse(path):
            with open(path, "wb") as out:
                out.truncate(1 << 30)
        cases = [("folder", os.mkdir, "Unable to open '%s'"),
                 ("1 GB", sparse, "The user's VM options file '%s' is larger than 1 MiB")]
        if LINUX:
            cases.append(("FIFO", os.mkfifo, "Unable to open '%s'"))
        for what, make, message in cases:
            with self.subTest(what):
                if os.path.isdir(self.options_file):
                    os.rmdir(self.options_file)
                elif os.path.lexists(self.options_file):
                    os.remove(self.options_file)
                make(self.options_file)
                self.directives(*self.app("print"))
                result = self.launch(timeout=20)
                self.assertFailure(result, message % self.options_name)

    def test_directive_values_are_checked(self):
        for line, message in (
                ("uservmoptions no", "uservmoptions takes on or off, not 'no'"),
                ("javadownload http://example.org/java",
                 "The javadownload address 'http://example.org/java' is not an https address"),
                ("javadownload https://",
                 "The javadownload address 'https://' is not an https address"),
                ("appusermodelid " + "x" * 129,
                 "The AppUserModelID '%s' is empty or longer than 128 characters" % ("x" * 129))):
            with self.subTest(line):
                self.directives(*self.app("print", line))
                self.assertFailure(self.launch(), message)

    @only("linux", "the real VM reports its heap")
    def test_the_users_heap_limit_wins_over_the_directives(self):
        source = self.write("MaxMemory.java", "public class MaxMemory { public static void "
                            "main(String[] a) { System.out.println(Runtime.getRuntime()"
                            ".maxMemory() >> 20); } }")
        subprocess.run([os.path.join(JAVA_HOME, "bin", "javac"), "-d", self.dir, source],
                       check=True, timeout=120)
        self.directives("mainclass MaxMemory", "addpath " + self.dir, "vmparam -Xmx64m")
        small = int(self.launch().stdout)
        self.write_options("-Xmx512m\n")
        large = int(self.launch().stdout)
        self.assertLess(small, 70)
        self.assertGreater(large, 400)


class NoRuntimeTest(UserFilesCase):
    """The no-runtime message and its page, on a console."""

    def no_runtime_directives(self, *extra):
        if WINE:
            return ("mainclass app.Main",) + extra
        return ("mainclass testapps.PrintArgs",) + extra

    def no_java_environment(self):
        if WINE:
            return {}
        return {"JAVA_HOME": "", "PATH": self.path("bin")}

    def test_the_console_names_the_page(self):
        os.makedirs(self.path("bin"), exist_ok=True)
        for extra, page in (((), DEFAULT_PAGE),
                            (("javadownload https://example.org/get-java",),
                             "https://example.org/get-java")):
            with self.subTest(page):
                self.directives(*self.no_runtime_directives(*extra))
                result = self.launch(env=self.no_java_environment())
                self.assertFailure(result, NO_RUNTIME + page)


FAKE_DIALOG = """#!/bin/sh
# Stands for zenity: each dialog (the no-runtime box, the folder dialog)
# prints the next of the answers, the button pressed or the folder chosen.
echo "$@" >> "%(log)s"
answer=""
rest=""
first=1
while IFS= read -r line; do
  if [ $first = 1 ]; then answer=$line; first=0; else rest="$rest$line
"; fi
done < "%(answers)s"
printf '%%s' "$rest" > "%(answers)s"
echo "$answer"
# As zenity: a chosen folder ends with 0, an extra button with 1.
[ "$1" = --file-selection ] && exit 0
exit 1
"""


@only("linux", "the Linux program's box is a zenity dialog")
class LinuxRuntimeBoxTest(UserFilesCase):

    def setUp(self):
        super().setUp()
        self.bin = self.path("bin")
        os.makedirs(self.bin)
        self.opened = self.path("opened.txt")
        self.script("xdg-open", '#!/bin/sh\nprintf "%%s|" "$@" > "%s"\n' % self.opened)
        self.directives("mainclass testapps.PrintArgs", "addpath " + self.app()[1].split(" ", 1)[1],
                        "javadownload https://example.org/java?a=1&b=$(id)")

    def script(self, name, text):
        path = os.path.join(self.bin, name)
        with open(path, "w") as out:
            out.write(text)
        os.chmod(path, 0o755)

    def gui_environment(self, display=":0"):
        return {"JAVA_HOME": "", "PATH": self.bin, "DISPLAY": display}

    def fake_dialog(self, *answers):
        self.dialog_log = self.path("dialog.log")
        answers_file = self.path("answers.txt")
        with open(answers_file, "w") as out:
            out.write("\n".join(answers) + "\n")
        self.script("zenity", FAKE_DIALOG % {"log": self.dialog_log, "answers": answers_file})

    def test_without_a_dialog_program_the_message_is_the_line(self):
        result = self.launch("+GUI", env=self.gui_environment())
        self.assertFailure(result, NO_RUNTIME + "https://example.org/java?a=1&b=$(id)")

    def test_open_hands_the_address_to_the_opener_as_one_argument(self):
        self.fake_dialog("Open the download page")
        result = self.launch("+GUI", env=self.gui_environment())
        self.assertEqual(result.code, FAILED, result)
        self.assertOpened()

    def assertOpened(self):
        # The opener runs on without the launcher waiting for it.
        wait_for(lambda: os.path.exists(self.opened) and os.path.getsize(self.opened) > 0, 10,
                 "the opener to run")
        with open(self.opened) as f:
            self.assertEqual(f.read(), "https://example.org/java?a=1&b=$(id)|")

    def test_a_chosen_home_is_checked_remembered_and_used_next_time(self):
        # A folder without a runtime is named in the box, which comes again.
        self.fake_dialog("Choose a Java runtime...", self.dir, "Close")
        result = self.launch("+GUI", env=self.gui_environment(), timeout=30)
        with open(self.dialog_log) as f:
            self.assertIn("The folder '%s' holds no Java runtime" % self.dir, f.read())
        self.assertEqual(result.code, FAILED, result)
        self.assertFalse(os.path.exists(self.settings_file))

        self.fake_dialog("Choose a Java runtime...", JAVA_HOME)
        with open(self.path("run.out"), "w+b") as out:
            result = self.launch("+GUI", "first", env=self.gui_environment(), stdout=out)
            self.assertEqual(result.code, 0, result)
            # The program started again, found the remembered home and ran.
            out.seek(0)
            self.assertIn(b"arg[0]=first", out.read())
        with open(self.settings_file) as f:
            self.assertIn("javahome=" + JAVA_HOME + "\n", f.read())
        os.remove(os.path.join(self.bin, "zenity"))
        result = self.launch("again", env=self.gui_environment())
        self.assertEqual(result.code, 0, result)
        self.assertEqual(result.vm.args, ["again"])

    @unittest.skipUnless(have_display_tools() and shutil.which("zenity"),
                         "Xvfb, xdotool and zenity are needed")
    def test_the_box_shows_its_buttons(self):
        os.symlink(shutil.which("zenity"), os.path.join(self.bin, "zenity"))
        display = XDisplay()
        self.addCleanup(display.close)
        process = self.start("+GUI", env=self.gui_environment(display.name))
        window = display.find_window("Launch Failure")
        self.assertIsNotNone(window, "no box appeared")
        folder = os.path.join(BUILD, "e2e-linux-screenshots")
        os.makedirs(folder, exist_ok=True)
        display.screenshot(os.path.join(folder, "no-runtime-box.png"))
        display.xdotool("windowfocus", "--sync", window)
        display.xdotool("key", "--window", window, "Tab", "Return")
        process.communicate(timeout=30)
        self.assertEqual(process.returncode, FAILED)
        self.assertOpened()


@only("wine", "the Windows program's resources and calls")
class WindowsProgramTest(Case):

    def manifest(self, program):
        return subprocess.run(["wrestool", "--raw", "-x", "-t", "24", program],
                              stdout=subprocess.PIPE, check=True).stdout.decode("utf-8")

    @unittest.skipUnless(shutil.which("wrestool"), "icoutils is not installed")
    def test_the_manifest_holds_dpi_long_path_and_execution_level(self):
        text = self.manifest(self.program)
        for setting in ("<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">"
                        "true/pm</dpiAware>", ">PerMonitorV2, PerMonitor</dpiAwareness>",
                        ">true</longPathAware>", 'requestedExecutionLevel level="asInvoker"'):
            self.assertIn(setting, text)
        for level in ("highestAvailable", "requireAdministrator", "asInvoker"):
            with self.subTest(level):
                built = self.bundle(["mainclass app.Main"], output=level + ".exe")
                subprocess.run([WINE_RUN, BUNDLER, "--launcher", windows_path(self.program),
                                "--jar", windows_path(self.path("app.jar")),
                                "--text", "mainclass app.Main", "--execution-level", level,
                                "--app-id", "Tarvik.Test",
                                "--output", windows_path(built)], check=True, timeout=60,
                               env=self.environment(), stdout=subprocess.DEVNULL)
                self.assertIn('requestedExecutionLevel level="%s"' % level, self.manifest(built))
                with zipfile.ZipFile(built) as z:
                    self.assertEqual(z.comment.decode().split(),
                                     ["mainclass", "app.Main", "appusermodelid", "Tarvik.Test"])
        refused = subprocess.run([WINE_RUN, BUNDLER, "--launcher", windows_path(self.program),
                                  "--jar", windows_path(self.path("app.jar")),
                                  "--execution-level", "root", "--output", "x.exe"],
                                 env=self.environment(), stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(refused.returncode, 2)
        self.assertIn(b"--execution-level takes asInvoker", refused.stderr)

    def test_the_app_user_model_id_reaches_the_system_before_the_vm(self):
        self.directives("mainclass app.Main", "javapath " + windows_path(TESTVM),
                        "vmparam -Dtestvm.scenario=appid", "appusermodelid Tarvik.Kettlor.Test")
        env = self.environment()
        env["WINEPREFIX"] = os.path.join(env.get("ZEMBRA_BUILD", BUILD), "wineprefix")
        env["WINEDEBUG"] = "fixme+shcore"
        run = subprocess.run(["wine", self.program], env=env, cwd=self.dir, timeout=60,
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        self.assertEqual(run.returncode, 0, run)
        err = run.stderr.decode("utf-8", "replace")
        read_back = [line for line in self.vm_log().events() if line.startswith("appid ")]
        if "GetCurrentProcessExplicitAppUserModelID" in err and "stub" in err:
            # Wine keeps no identity: its shell reports the one it was given.
            self.assertIn('SetCurrentProcessExplicitAppUserModelID L"Tarvik.Kettlor.Test"', err)
            self.assertLess(err.index("SetCurrentProcessExplicitAppUserModelID"),
                            err.index("GetCurrentProcessExplicitAppUserModelID"))
        else:
            self.assertEqual(read_back, ["appid Tarvik.Kettlor.Test"])

    def test_console_flag_shows_the_output_on_the_parents_console(self):
        self.directives("mainclass app.Main", "javapath " + windows_path(TESTVM),
                        "vmparam -Dtestvm.scenario=appid")
        result = self.launch("+CONSOLE", console=True, shows_text=True)
        self.assertCode(result, 0)
        self.assertIn("testvm appid", result.stdout)
        # Without a console to attach to, nothing changes.
        self.assertCode(self.launch("+CONSOLE"), 0)

    def test_directives_and_jars_in_a_folder_past_260_characters(self):
        # The program itself stays in a short folder: 64-bit Wine starts no
        # program from a path that long.
        folder = self.path(*["d" * 60] * 5)
        os.makedirs(folder)
        self.assertGreater(len(windows_path(folder)), 300)
        with zipfile.ZipFile(os.path.join(folder, "app.jar"), "w") as z:
            z.writestr("app/Main.class", b"\xca\xfe\xba\xbe")
        with open(os.path.join(folder, "more.config"), "wb") as out:
            out.write(b"addpath app.jar\r\n")
        with open(os.path.join(folder, "app.config"), "wb") as out:
            out.write(("mainclass app.Main\r\njavapath %s\r\ninclude more.config\r\n" %
                       windows_path(TESTVM)).encode())
        result = self.launch("+CONFIG", windows_path(os.path.join(folder, "app.config")), "arg")
        self.assertCode(result, 0)
        self.assertIn("-Djava.class.path=" + windows_path(os.path.join(folder, "app.jar")),
                      result.vm.options)
        self.assertEqual(result.vm.args, ["arg"])


@only("wine", "the Windows program's box is a task dialog")
@unittest.skipUnless(have_display_tools(), "Xvfb and xdotool are not installed")
class WindowsRuntimeBoxTest(DisplayCase):

    display_prefix = "e2e-wine-runtime-box"

    def test_the_box_shows_its_buttons(self):
        self.directives("mainclass app.Main", "javadownload https://example.org/java")
        process = self.start_raw([WINE_RUN, self.program], "en")
        code, _, _ = self.close_box("Launch Failure", process, "no-runtime-box.png")
        self.assertEqual(code, FAILED)


if __name__ == "__main__":
    unittest.main()
