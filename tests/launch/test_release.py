"""zembundle --runtime and --zip: a jlink runtime beside the program, made
from a JDK with the modules the application needs, and the release folder
as one zip that runs where no other Java is installed."""

import glob
import os
import shutil
import struct
import subprocess
import zipfile

import e2e
from e2e import EXE_SUFFIX, JDK_17, TEMURIN_25, WINE, Case, only


def release_modules(runtime):
    with open(os.path.join(runtime, "release")) as release:
        for line in release:
            if line.startswith("MODULES="):
                return set(line.split("=", 1)[1].strip().strip('"').split())
    return set()


class ReleaseTest(Case):

    def zembundle(self, *options, jar=None, check=True):
        if WINE:
            jar = jar or self.path("app.jar")
            if not os.path.exists(jar):
                with zipfile.ZipFile(jar, "w") as z:
                    z.writestr("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n")
            command = [e2e.WINE_RUN, e2e.BUNDLER, "--launcher", e2e.windows_path(self.program),
                       "--jar", e2e.windows_path(jar)]
        else:
            command = [e2e.BUNDLER, "--launcher", self.program, "--jar", jar or e2e.TESTAPPS_JAR]
        result = subprocess.run(command + list(options), env=self.environment(),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
        if check:
            self.assertEqual(result.returncode, 0, result)
        return result

    @only("linux", "jlink of the real JDKs")
    def test_the_unzipped_release_runs_on_its_own_runtime(self):
        for home in (h for h in (JDK_17, TEMURIN_25) if os.path.isdir(h)):
            with self.subTest(home=home):
                folder = self.path(os.path.basename(home))
                os.mkdir(folder)
                self.zembundle("--text", "mainclass testapps.JavaVersion\nclasscache cache",
                               "--output", os.path.join(folder, "MyApp"), "--runtime", home,
                               "--zip", os.path.join(folder, "MyApp.zip"))
                # Debian's unzip, which restores the programs' modes.
                unpacked = os.path.join(folder, "unpacked")
                subprocess.run(["unzip", "-q", os.path.join(folder, "MyApp.zip"), "-d", unpacked],
                               check=True)
                app = os.path.join(unpacked, "MyApp", "MyApp")
                runtime = os.path.join(unpacked, "MyApp", "runtime")
                jdeps = subprocess.run(
                    [os.path.join(home, "bin", "jdeps"), "--print-module-deps",
                     "--ignore-missing-deps", e2e.TESTAPPS_JAR],
                    stdout=subprocess.PIPE, text=True, check=True).stdout.strip().split(",")
                self.assertLessEqual(set(jdeps) | {"java.base"}, release_modules(runtime))
                self.assertTrue(os.path.isfile(os.path.join(runtime, "lib", "server", "classes.jsa")))
                self.assertTrue(os.access(os.path.join(runtime, "bin", "java"), os.X_OK))
                # No JAVA_HOME and no java on PATH: the runtime beside the
                # program runs it, and the class cache records, makes its
                # archive in the background and then uses it.
                env = {"PATH": "/nonexistent", "JAVA_HOME": ""}
                cache = os.path.join(unpacked, "MyApp", "cache")
                traces = []
                for _ in range(2):
                    result = self.launch("+DEBUG", program=app, env=env)
                    self.assertCode(result, 0)
                    self.assertIn("java.home=" + runtime, result.stdout.splitlines(), result)
                    traces.append([line.split('"')[0] for line in result.stdout.splitlines()
                                   if line.startswith("classcache ")])
                    # The making child runs at the lowest priority: on a
                    # busy machine it waits its turn.
                    e2e.wait_for(lambda: glob.glob(os.path.join(cache, "*", "*.stamp")), 180,
                                 "the archive's stamp")
                self.assertEqual(traces, [["classcache records for ", "classcache is made in the background from "],
                                          ["classcache uses "]])

    @only("linux", "jlink of the real JDK")
    def test_the_modules_follow_the_options_and_the_directives(self):
        # The jar needs java.base alone; the splash adds java.desktop.
        jar = self.path("hello.jar")
        with zipfile.ZipFile(e2e.TESTAPPS_JAR) as source, zipfile.ZipFile(jar, "w") as target:
            target.writestr("testapps/Hello.class", source.read("testapps/Hello.class"))
        cases = (
            ((), {"java.base"}, True),
            (("--add-modules", "java.sql", "--add-modules", "java.logging,jdk.zipfs",
              "--strip-native-commands"), {"java.base", "java.sql", "java.logging", "jdk.zipfs"},
             False),
            (("--text", "mainclass testapps.Hello\nsplash splash.png"),
             {"java.base", "java.desktop"}, True),
        )
        for options, modules, java in cases:
            with self.subTest(options=options):
                shutil.rmtree(self.path("runtime"), ignore_errors=True)
                text = () if "--text" in options else ("--text", "mainclass testapps.Hello")
                self.zembundle(*text, *options, "--output", self.path("Hello"), "--runtime", JDK_17,
                               jar=jar)
                runtime = self.path("runtime")
                # java.sql brings java.xml and java.transaction.xa with it.
                self.assertEqual(release_modules(runtime) & (modules | {"java.desktop"}), modules)
                self.assertEqual(os.path.exists(os.path.join(runtime, "bin", "java")), java)
                # Without its programs too (jlink makes the archive with the
                # image's own java).
                self.assertTrue(os.path.isfile(os.path.join(runtime, "lib", "server", "classes.jsa")))
                with open(self.path("Hello"), "rb") as program:
                    self.assertTrue(program.read().rstrip(b"\0").endswith(b"searchjava\n"))

    def test_a_runtime_of_another_system_or_bitness_is_refused(self):
        fake = self.path("jdk32")
        os.makedirs(os.path.join(fake, "lib", "server"))
        # An ELF header of a 32-bit i386 library.
        with open(os.path.join(fake, "lib", "server", "libjvm.so"), "wb") as library:
            library.write(b"\x7fELF\x01\x01\x01" + bytes(9) + struct.pack("<HH", 3, 3) + bytes(40))
        launcher = "a 32-bit Windows program" if "win32" in e2e.PROGRAM else (
            "a 64-bit Windows program" if WINE else "a 64-bit Linux program")
        cases = [(fake, "a 32-bit Linux runtime, and")]
        if os.path.isdir(JDK_17) and WINE:
            cases.append((JDK_17, "a 64-bit Linux runtime, and"))
        for home, what in cases:
            with self.subTest(home=home):
                native = e2e.windows_path(home) if WINE else home
                result = self.zembundle("--text", "mainclass a.B", "--output",
                                        self.native(self.path("App" + EXE_SUFFIX)),
                                        "--runtime", native, check=False)
                self.assertEqual(result.returncode, 1, result)
                self.assertIn("zembundle: the JDK '%s' is %s the launcher '%s' is %s; the runtime "
                              "must be of the launcher's system and bitness"
                              % (native, what, self.native(self.program), launcher),
                              result.stderr.decode(), result)
                self.assertFalse(os.path.exists(self.path("App" + EXE_SUFFIX)))
