"""Single-file programs written by zembundle: the launcher reads its
directives from the appended archive's comment, and the VM loads the
application's classes from the program file itself."""

import io
import os
import signal
import subprocess
import time
import unittest
import zipfile

import e2e
from e2e import EXE_SUFFIX, LINUX, PATH_SEPARATOR, WINE, Case, only


def values(lines, word):
    """The values of the directives word among lines, in order."""
    return [line.split(" ", 1)[1] for line in lines if line.startswith(word + " ")]


class BundleTest(Case):

    def test_the_comment_runs_the_application_from_the_program_file(self):
        lines = list(self.app("print", "addpath lib.jar"))
        app = self.bundle(lines)
        # The directive file beside it is not read.
        self.directives("mainclass other.Main", name="App.config")
        result = self.launch("doc", program=app)
        self.assertCode(result, 0)
        self.assertEqual(result.vm.args, ["doc"], result)
        class_path = [self.native(app)] + values(lines, "addpath")[:-1] + [self.native(self.path("lib.jar"))]
        self.assertEqual((result.vm.properties["tarvik.executable.path"],
                          result.vm.properties["java.class.path"]),
                         (self.native(app), PATH_SEPARATOR.join(class_path)), result)
        if WINE:
            self.assertEqual(result.vm.options, [
                "exit", "abort", "vfprintf", "-Djava.class.path=" + PATH_SEPARATOR.join(class_path),
                "-Dsun.java.command=app.Main doc", "-Dsun.java.launcher=SUN_STANDARD", "-Dtestvm.scenario=print",
                "-Dtarvik.executable.path=" + self.native(app)], result)
            self.assertEqual(result.vm.log.all("main"), [b"app/Main"])
            self.assertNoViolations(result)

    def test_an_empty_comment_is_read_and_the_directive_file_is_not(self):
        app = self.bundle([], console=True)
        self.directives(*self.app("print"), name="App.config")
        self.directives(*self.app("print"))
        self.assertFailure(self.launch(program=app, console=True, shows_text=True),
                           "Main class not defined.")

    def test_a_big_program(self):
        # The launcher, a gap (sparse on disk) and the archive: past the
        # 32-bit sizes on Linux, past 31 bits on Windows (which loads no
        # program file of 4 GB or more), the directives at the real end are
        # still read, and the VM loads the classes from the program file.
        gap = (4 << 30) if LINUX else (2 << 30)
        small = self.bundle([line for line in self.app("print") if not line.startswith("addpath ")])
        with open(self.program, "rb") as launcher:
            launcher_size = len(launcher.read())
        with open(small, "rb") as bundle:
            bundle.seek(launcher_size)
            archive = bundle.read()
        big = self.path("Big" + EXE_SUFFIX)
        with open(big, "wb") as out:
            with open(self.program, "rb") as launcher:
                out.write(launcher.read())
            out.seek(gap + 1000)
            out.write(archive)
        os.chmod(big, 0o755)
        result = self.launch("x", program=big)
        self.assertCode(result, 0)
        self.assertEqual(result.vm.args, ["x"], result)
        self.assertEqual(result.vm.properties["java.class.path"], self.native(big))

    def test_config_wins_over_the_comment_and_keeps_the_program_off_the_class_path(self):
        app = self.bundle(["mainclass from.Comment"])
        lines = self.app("print")
        self.directives(*lines, name="other.config")
        result = self.launch("+CONFIG", "other.config", program=app)
        self.assertCode(result, 0)
        paths = values(lines, "addpath")
        self.assertEqual(result.vm.properties.get("java.class.path"),
                         PATH_SEPARATOR.join(paths) if paths else None, result)
        if WINE:
            self.assertEqual(result.vm.log.all("main"), [b"app/Main"])

    @only("wine", "Java 9 and later have no -Xbootclasspath/p, so the JVM refuses it")
    def test_program_can_move_itself_to_the_boot_class_path(self):
        app = self.bundle(list(self.app("print", "addbootpath App.exe")))
        result = self.launch(program=app)
        self.assertCode(result, 0)
        self.assertNotIn("java.class.path", result.vm.properties)
        self.assertIn("-Xbootclasspath/p:" + self.native(app), result.vm.options)

    @only("linux", "runs the program file with java itself")
    def test_the_java_runtime_reads_the_archive_behind_the_launcher(self):
        app = self.bundle([])
        result = subprocess.run([e2e.JAVA, "-cp", app, "testapps.PrintArgs", "x"], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, encoding="utf-8", timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.splitlines()[:2], ["argc=1", "arg[0]=x"])

    @only("linux", "a Windows command line is too short to hand zembundle this text")
    def test_a_comment_of_65535_bytes(self):
        head = "mainclass testapps.PrintArgs\naddparam "
        filler = "y" * (65535 - len(head))
        app = self.bundle([head + filler])
        result = self.launch(program=app)
        self.assertCode(result, 0)
        self.assertEqual(result.vm.args, [filler])

    @only("linux", "zembundle's checks of its input, the same code in its Windows build")
    def test_the_bundler_refuses_an_archive_with_data_in_front_of_it(self):
        inner = self.bundle(["mainclass testapps.Hello", ""], output="Inner")
        result = self.run_bundler(inner, "mainclass testapps.PrintArgs", "Outer")
        self.assertEqual(result.returncode, 1)
        self.assertIn("is not a plain ZIP archive", result.stderr)
        self.assertFalse(os.path.exists(self.path("Outer")))

    @only("linux", "zembundle's checks of its input, the same code in its Windows build")
    def test_the_bundler_refuses_what_it_cannot_rewrite(self):
        zip64 = io.BytesIO()
        limit = zipfile.ZIP_FILECOUNT_LIMIT
        zipfile.ZIP_FILECOUNT_LIMIT = 0  # makes the writer add ZIP64 end records
        try:
            with zipfile.ZipFile(zip64, "w") as archive:
                archive.writestr("a.txt", "x")
        finally:
            zipfile.ZIP_FILECOUNT_LIMIT = limit
        cases = [
            (self.write("big.jar", zip64.getvalue()), "mainclass a.B",
             "zembundle: '%s' is a ZIP64 archive, whose end records cannot be rewritten safely\n"
             % self.path("big.jar")),
            (self.write("text.jar", "no archive " * 10), "mainclass a.B",
             "zembundle: '%s' is not a ZIP archive: no end-of-central-directory record with a comment "
             "that reaches the end\n" % self.path("text.jar")),
            (e2e.TESTAPPS_JAR, "x" * 65536,
             "zembundle: the directive text is 65536 bytes long; an archive comment holds at most 65535\n"),
        ]
        for jar, text, message in cases:
            with self.subTest(jar=jar):
                self.write("App", "previous")
                result = self.run_bundler(jar, text, "App")
                self.assertEqual((result.returncode, result.stderr), (1, message))
                with open(self.path("App")) as previous:
                    self.assertEqual(previous.read(), "previous")
                self.assertEqual(sorted(os.listdir(self.dir)), ["App", "ZembraW", "big.jar", "text.jar", "tmp"])

    @only("linux", "stops zembundle with Linux signals")
    def test_an_interrupted_bundler_leaves_no_temporary_file(self):
        # A large stored entry keeps the bundler writing long enough to be
        # stopped in the middle of it.
        jar = self.path("big.jar")
        with zipfile.ZipFile(jar, "w") as archive:
            archive.writestr(zipfile.ZipInfo("big.bin"), bytes(128 << 20))
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=number.name):
                bundler = subprocess.Popen([e2e.BUNDLER, "--launcher", self.program, "--jar", jar, "--text",
                                            "mainclass a.B", "--output", self.path("App")])
                deadline = time.monotonic() + 20
                while not [n for n in os.listdir(self.dir) if n.startswith("App.tmp")]:
                    self.assertLess(time.monotonic(), deadline, "no temporary file appeared")
                    self.assertIsNone(bundler.poll(), "the bundler ended before it was interrupted")
                    time.sleep(0.001)
                bundler.send_signal(number)
                self.assertEqual(bundler.wait(30), -number)
                self.assertEqual(sorted(os.listdir(self.dir)), ["ZembraW", "big.jar", "tmp"])

    def run_bundler(self, jar, text, output):
        return subprocess.run([e2e.BUNDLER, "--launcher", self.program, "--jar", jar, "--text", text,
                               "--output", self.path(output)],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, encoding="utf-8")


if __name__ == "__main__":
    unittest.main()
