"""The test case: a fresh folder with the launcher, the directive files and
the test application, launches on either back end and their checks."""

import os
import shlex
import shutil
import subprocess
import tempfile
import time
import unittest
import zipfile

from .backend import (APP_JAR, BUNDLER, CONSOLE_PROGRAM, EXE_SUFFIX, FAILED, JAVA_HOME, LINUX, PROGRAM,
                      TESTAPPS_JAR, TESTVM, WINE, WINE_RUN)
from .results import Result, VmView
from .text import console_text, output_text, plain_letters
from .vmlog import VmLog
from .waiting import stop_at_cleanup
from .wine import language, locale_folder, wine_base_environment, wine_temp_folder, windows_path


_APPS = {
    # behaviour: (main class, arguments given with addparam[, directives])
    "print": ("testapps.PrintArgs", ()),
    "exit": ("testapps.ExitMain", ("{}",)),
    "thread-exit": ("testapps.ExitThread", ("{}",)),
    "linger": ("testapps.LingeringThread", ()),
    "linger-exit": ("testapps.LingeringThread", ("{}",)),
    "throw": ("testapps.ThrowMain", ()),
    "nomain": ("no.such.Main", ()),
    "nomethod": ("testapps.Report", ()),
    # A heap the machine cannot reserve: the VM dies while being created.
    "create-abort": ("testapps.PrintArgs", (), ("vmparam -Xmx100000g",)),
}


class Case(unittest.TestCase):
    """A test in a fresh folder with the launcher copied into it (see the
    module's text)."""

    maxDiff = None
    console = False

    # Wine: what the wrapper is given as ZEMBRA_BUILD (the prefix lies in its
    # folder "wineprefix"), and the X display of the programs; a class that
    # shows windows uses a prefix of its own (see DisplayCase).
    wine_build = None
    display_name = None

    @classmethod
    def wine_environment(cls):
        env = wine_base_environment()
        if cls.wine_build:
            env["ZEMBRA_BUILD"] = cls.wine_build
        if cls.display_name:
            env["DISPLAY"] = cls.display_name
        return env

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.keeper = None
        if not WINE:
            return
        missing = [name for name, value in (("ZEMBRA_PROGRAM", PROGRAM), ("ZEMBRA_TESTVM", TESTVM),
                                            ("ZEMBRA_WINE", WINE_RUN)) if not value]
        if missing:
            raise AssertionError("not set: " + ", ".join(missing))
        # A wineserver ends a few seconds after its last program. The program
        # that starts it passes its output handles on to the server and the
        # prefix's services, so a test that reads a program's output to its
        # end would wait until they are gone. One idle program with no output
        # starts them and keeps them up while the tests of this class run.
        quiet = dict(env=cls.wine_environment(), stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL)
        cls.keeper = subprocess.Popen([WINE_RUN, "cmd"], stdin=subprocess.PIPE, **quiet)
        subprocess.run([WINE_RUN, "cmd", "/c", "echo"], stdin=subprocess.DEVNULL, timeout=120,
                       **quiet)

    @classmethod
    def tearDownClass(cls):
        if cls.keeper is not None:
            cls.keeper.stdin.close()
            try:
                cls.keeper.wait(30)
            except subprocess.TimeoutExpired:
                cls.keeper.kill()
                cls.keeper.wait()
        super().tearDownClass()

    def setUp(self):
        required = [("ZEMBRA_PROGRAM", PROGRAM)]
        if LINUX:
            required += [("ZEMBRA_TESTAPPS_JAR", TESTAPPS_JAR), ("ZEMBRA_APP_JAR", APP_JAR)]
        else:
            required += [("ZEMBRA_TESTVM", TESTVM)]
        for name, value in required:
            if not value or not os.path.exists(value):
                self.fail(name + " does not name a built file: '" + value + "'")
        self.dir = os.path.realpath(tempfile.mkdtemp(prefix="zembra-e2e-"))
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        self.tmp = os.path.join(self.dir, "tmp")
        os.mkdir(self.tmp)
        self.log_path = os.path.join(self.dir, "testvm.log")
        self.program = self.install(console=self.console)

    # -------------------------------------------------------------- files

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def native(self, path):
        """The path as the program sees it."""
        return windows_path(path) if WINE else path

    def install(self, name=None, console=False):
        """Copies the launcher into the folder as name (default ZembraW, or
        Zembra for the console program, with .exe on Wine); its Linux path."""
        name = name or ("Zembra" if console else "ZembraW") + EXE_SUFFIX
        target = self.path(name)
        shutil.copy2(CONSOLE_PROGRAM if console else PROGRAM, target)
        return target

    def write(self, name, data):
        """Writes a file (text or bytes) into the test folder; its path."""
        path = self.path(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(data if isinstance(data, bytes) else data.encode("utf-8"))
        return path

    def config_name(self, program=None):
        """The name of the directive file beside a program."""
        base = os.path.basename(program or self.program)
        if base.lower().endswith(".exe"):
            base = base[:-4]
        return base + ".config"

    def directives(self, *lines, name=None):
        """Writes a directive file, one directive (text or bytes) per
        argument, with the back end's line ends; returns its path."""
        end = b"\r\n" if WINE else b"\n"
        return self.write(name or self.config_name(), b"".join(
            (line.encode("utf-8") if isinstance(line, str) else line) + end for line in lines))

    def app(self, behaviour="print", *extra, runtime=True):
        """The directives that run the test application with a behaviour,
        then the extra ones (see the module's text)."""
        name, _, value = behaviour.partition(":")
        if WINE:
            if name not in _APPS:
                raise ValueError("the test VM has no behaviour " + behaviour)
            start = ["mainclass app.Main"]
            if runtime:
                start.append("javapath " + windows_path(TESTVM))
            return tuple(start + ["vmparam -Dtestvm.scenario=" + behaviour]) + tuple(extra)
        main, params, *more = _APPS.get(name, (behaviour, ()))
        return (("mainclass " + main, "addpath " + TESTAPPS_JAR, "addpath " + APP_JAR)
                + tuple("addparam " + p.format(value) for p in params) + tuple(more and more[0])
                + tuple(extra))

    def temp_files(self):
        return sorted(os.listdir(self.tmp))

    def temp_folder(self):
        """(native, Linux) path of a plain launch's temporary folder."""
        if WINE:
            return wine_temp_folder()
        return self.tmp, self.tmp

    # -------------------------------------------------------------- launches

    def environment(self, **extra):
        if WINE:
            env = self.wine_environment()
            env["ZEMBRA_TESTVM_LOG"] = windows_path(self.log_path)
        else:
            env = {
                "PATH": "/usr/bin:/bin",
                "HOME": self.dir,
                "LANG": "C.UTF-8",
                "JAVA_HOME": JAVA_HOME,
                "TMPDIR": self.tmp,
            }
            # A sanitizer build's settings reach the launcher.
            for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
                if name in os.environ:
                    env[name] = os.environ[name]
        env.update(extra)
        return env

    def language(self, lang):
        return language(lang)

    def fresh_log(self):
        if os.path.exists(self.log_path):
            os.remove(self.log_path)

    def command(self, program, args, console=False):
        """The command line that runs program with args."""
        if LINUX:
            return [program, *args]
        if not console:
            return [WINE_RUN, program, *args]
        temp = windows_path(self.tmp)
        line = "title T&& set TMP=%s&& set TEMP=%s&& %s%s" % (
            temp, temp, windows_path(program), "".join(" " + a for a in args))
        return ["script", "-qec", shlex.join([WINE_RUN, "cmd", "/c", line]), "/dev/null"]

    def launch(self, *args, env=None, program=None, cwd=None, timeout=60, console=False,
               stdout=None, preexec=None, shows_text=False):
        """Runs the program, waits for it and for everything that still
        holds its output; returns a Result. preexec runs in the new process
        before the program starts. shows_text: the program is known to show
        a line on a Wine console (see below)."""
        console = console and WINE
        # A Wine console read through a pseudo-terminal now and then shows
        # nothing at all of a program that ends at once (the exit code is
        # there, the text is not): a launch that is known to show a line
        # and shows none is run once more.
        retry = console and shows_text and stdout is None
        for _ in range(2 if retry else 1):
            self.fresh_log()
            start = time.monotonic()
            process = subprocess.run(
                self.command(program or self.program, args, console), cwd=cwd or self.dir,
                env=self.environment(**(env or {})), stdin=subprocess.DEVNULL,
                stdout=stdout if stdout is not None else subprocess.PIPE, stderr=subprocess.PIPE,
                timeout=timeout, preexec_fn=preexec)
            seconds = time.monotonic() - start
            out = process.stdout or b""
            if stdout is not None:
                stdout.seek(0)
                out = stdout.read()
            if console:
                out = console_text(out)
            if not retry or out.strip():
                break
        if WINE:
            vm = VmView.from_log(VmLog(self.log_path))
        else:
            vm = VmView.from_report(output_text(out))
        return Result(process.returncode, out, process.stderr, vm, seconds, console)

    def start(self, *args, env=None, program=None, preexec=None):
        """Starts the program without waiting (text-mode pipes); the test
        ends it, or the cleanup kills it."""
        self.fresh_log()
        process = subprocess.Popen(self.command(program or self.program, args), cwd=self.dir,
                                   env=self.environment(**(env or {})), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   encoding="utf-8", errors="backslashreplace", preexec_fn=preexec)
        stop_at_cleanup(self, process)
        return process

    def vm_log(self):
        """Wine: the test VM's log as it stands now."""
        return VmLog(self.log_path)

    def bundle(self, directives, jar=None, output=None, console=False):
        """A single-file program made with zembundle: the launcher, then jar,
        with the directives (a list of lines) as the archive's comment."""
        output = self.path(output or "App" + EXE_SUFFIX)
        if WINE:
            if jar is None:
                jar = self.path("app.jar")
                with zipfile.ZipFile(jar, "w") as z:
                    z.writestr("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n")
                    z.writestr("app/Main.class", b"\xca\xfe\xba\xbe")
            command = [WINE_RUN, BUNDLER, "--launcher",
                       windows_path(CONSOLE_PROGRAM if console else PROGRAM),
                       "--jar", windows_path(jar), "--text", "\r\n".join(directives),
                       "--output", windows_path(output)]
        else:
            command = [BUNDLER, "--launcher", self.program, "--jar", jar or TESTAPPS_JAR,
                       "--text", "\n".join(directives), "--output", output]
        result = subprocess.run(command, env=self.environment(), stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(result.returncode, 0, result)
        return output

    # -------------------------------------------------------------- checks

    def assertFailure(self, result, message):
        """Failed before the VM ran: exit code -2 and the message line on
        standard output (on a Wine console: among the lines shown)."""
        if not result.on_console:
            self.assertEqual((result.code, result.stdout), (FAILED, message + "\n"), result)
            return
        shown = [line.strip() for line in result.stdout.split("\n")]
        if locale_folder() is None:
            message = plain_letters(message)
        self.assertIn(message, shown, result)
        self.assertEqual(result.code, FAILED, result)

    def assertRan(self, result, stdout, code=0):
        self.assertEqual((result.returncode, result.stdout), (code, stdout), result)

    def assertCode(self, result, code):
        self.assertEqual(result.code, code, result)

    def assertNoViolations(self, result):
        if result.vm.log is not None:
            self.assertEqual(result.vm.log.violations(), [], result)
