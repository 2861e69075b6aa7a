"""The splash directive: the launcher shows the image through the runtime's
own splash screen library before the VM is created; java.awt.SplashScreen
finds it and the runtime closes it with the application's first window."""

import os
import shutil
import subprocess
import zipfile

import e2e
import images
from e2e import JDK_17, TEMURIN_25, Case, only

RED, BLUE, GREEN = (255, 0, 0), (0, 0, 255), (0, 160, 0)
# The Xvfb screen is 1024 x 768; the splash screen is centred on it.
CENTRE = (512, 384)


def runtimes():
    return [home for home in (JDK_17, TEMURIN_25) if os.path.isdir(home)]


@only("linux", "shows the splash screen of real JDKs on an Xvfb display")
class SplashTest(Case):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.display = e2e.XDisplay()

    @classmethod
    def tearDownClass(cls):
        cls.display.close()
        super().tearDownClass()

    def images_jar(self, method, name="images.jar"):
        """A jar of the 1x image (red, 200 x 100) and its @2x variant (blue,
        400 x 200), every entry compressed by method."""
        path = self.path(name)
        with zipfile.ZipFile(path, "w", method) as jar:
            jar.writestr("img/splash.png", images.png(200, 100, RED))
            jar.writestr("img/splash@2x.png", images.png(400, 200, BLUE))
        return path

    def probe(self, home, env=None, program=None):
        """Starts SplashProbe through the program on the Xvfb display; checks
        what it reports and that the colour at the screen's centre goes once
        the first frame is shown. Returns (report line, colour seen while
        main waits)."""
        gates = (self.path("gate1"), self.path("gate2"))
        process = self.start("+DEBUG", *gates, program=program,
                             env=dict(env or {}, DISPLAY=self.display.name, JAVA_HOME=home))
        report = e2e.wait_for(lambda: next(
            (line for line in iter(process.stdout.readline, "") if line.startswith("splash ")),
            None), 60, "the probe's report")
        colour = images.pixel(self.display.name, *CENTRE)
        open(gates[0], "w").close()
        after = process.stdout.readline().strip()
        gone = images.pixel(self.display.name, *CENTRE)
        open(gates[1], "w").close()
        self.assertEqual(process.wait(60), 0)
        self.assertEqual(after, "after frame: closed")
        self.assertNotEqual(gone, colour, "the splash screen stayed after the first frame")
        return report.strip(), colour

    def test_a_jar_entry_for_each_scale_compression_and_runtime(self):
        for home in runtimes():
            for method in (zipfile.ZIP_DEFLATED, zipfile.ZIP_STORED):
                for scale, colour in ((None, RED), ("2", BLUE)):
                    with self.subTest(home=home, method=method, scale=scale):
                        jar = self.images_jar(method)
                        self.directives("mainclass testapps.SplashProbe", "addpath " + jar,
                                        "addpath " + e2e.TESTAPPS_JAR, "splash img/splash.png")
                        env = {"GDK_SCALE": scale} if scale else {}
                        report, seen = self.probe(home, env)
                        # The URL names the image as given; the size is in
                        # the screen's units, so both variants measure the
                        # same.
                        self.assertEqual(report, "splash jar:file:%s!/img/splash.png 200x100" % jar)
                        self.assertEqual(seen, colour)

    def test_a_file_and_its_scaled_variant(self):
        self.write("art/splash.png", images.png(120, 60, GREEN))
        self.write("art/splash@200pct.png", images.png(240, 120, BLUE))
        self.directives(*self.app("testapps.SplashProbe"), "splash art/splash.png")
        for env, colour in (({}, GREEN), ({"GDK_SCALE": "2"}, BLUE)):
            with self.subTest(env=env):
                report, seen = self.probe(JDK_17, env)
                self.assertEqual(report, "splash file:%s 120x60" % self.path("art", "splash.png"))
                self.assertEqual(seen, colour)

    def test_the_manifest_image_of_a_bundle(self):
        # zembundle turns SplashScreen-Image into the directive; the image is
        # an entry of the jar appended to the program.
        jar = self.path("app.jar")
        with zipfile.ZipFile(e2e.TESTAPPS_JAR) as source, zipfile.ZipFile(jar, "w") as target:
            for entry in source.infolist():
                if entry.filename != "META-INF/MANIFEST.MF":
                    target.writestr(entry, source.read(entry))
            target.writestr("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n"
                            "Main-Class: testapps.SplashProbe\r\n"
                            "SplashScreen-Image: img/splash.png\r\n\r\n")
            target.writestr("img/splash.png", images.png(200, 100, RED), zipfile.ZIP_DEFLATED)
        app = self.path("App")
        subprocess.run([e2e.BUNDLER, "--launcher", self.program, "--jar", jar, "--output", app],
                       check=True)
        for home in runtimes():
            with self.subTest(home=home):
                report, seen = self.probe(home, program=app)
                self.assertEqual(report, "splash jar:file:%s!/img/splash.png 200x100" % app)
                self.assertEqual(seen, RED)

    def test_nothing_is_shown_and_the_launch_goes_on(self):
        self.write("splash.png", images.png(200, 100, RED))
        damaged = self.path("damaged.jar")
        with zipfile.ZipFile(damaged, "w") as jar:
            jar.writestr("splash.png", images.png(200, 100, RED))
        with open(damaged, "r+b") as jar:  # a byte of the stored image changed
            data = jar.read()
            at = data.index(b"IHDR")
            jar.seek(at)
            jar.write(b"X")
        java_base = self.path("java-base")
        subprocess.run([os.path.join(JDK_17, "bin", "jlink"), "--add-modules", "java.base,java.management",
                        "--output", java_base], check=True)
        cases = (
            ("headless", {"DISPLAY": self.display.name}, ["-J-Djava.awt.headless=true"], JDK_17,
             "Splash screen not shown: java.awt.headless is true"),
            ("no display", {}, [], JDK_17, "Splash screen not shown: no display"),
            ("no java.desktop", {"DISPLAY": self.display.name}, [], java_base,
             'Splash screen not shown: the runtime has no "%s/lib/libsplashscreen.so" '
             "(no java.desktop)" % java_base),
            ("damaged entry", {"DISPLAY": self.display.name}, [], JDK_17,
             'Splash image "splash.png" of "%s" not read: the entry does not match its '
             "checksum" % damaged),
        )
        for name, env, args, home, line in cases:
            with self.subTest(name):
                first = [damaged] if name == "damaged entry" else []
                self.directives("mainclass testapps.PrintArgs",
                                *("addpath " + path for path in first + [e2e.TESTAPPS_JAR]),
                                "splash splash.png",
                                "addparam doc")
                result = self.launch("+DEBUG", *args, env=dict(env, JAVA_HOME=home))
                self.assertCode(result, 0)
                self.assertIn(line, result.stdout.splitlines(), result)
                self.assertIn("doc", result.stdout, result)


@only("wine", "the test runtime's splash screen library records its calls")
class SplashLibraryTest(Case):

    def home(self):
        """A runtime home of the test VM and the test splash library; the
        javapath of its VM library."""
        home = self.path("home")
        os.makedirs(os.path.join(home, "bin", "server"))
        shutil.copyfile(e2e.TESTVM, os.path.join(home, "bin", "server", "jvm.dll"))
        shutil.copyfile(os.environ["ZEMBRA_TESTSPLASH"], os.path.join(home, "bin", "splashscreen.dll"))
        return "javapath " + e2e.windows_path(os.path.join(home, "bin", "server", "jvm.dll"))

    def test_the_calls_come_before_the_vm_is_created(self):
        javapath = self.home()
        jar = self.path("images.jar")
        self.write("art/splash.png", b"the file's image")
        cases = (
            ("deflated entry", zipfile.ZIP_DEFLATED, [], [
                ("splash-init", b""), ("splash-scale", b"1"),
                ("splash-memory", b"the entry's image " * 20),
                ("splash-name", b"art/splash.png"), ("splash-jar", self.native(jar).encode())]),
            ("stored entry", zipfile.ZIP_STORED, [], [
                ("splash-init", b""), ("splash-scale", b"1"),
                ("splash-memory", b"the entry's image " * 20),
                ("splash-name", b"art/splash.png"), ("splash-jar", self.native(jar).encode())]),
            ("file", None, [], [
                ("splash-init", b""), ("splash-scale", b"1"),
                ("splash-file", self.native(self.path("art", "splash.png")).encode()),
                ("splash-name", self.native(self.path("art", "splash.png")).encode()),
                ("splash-jar", b"(none)")]),
            ("headless", zipfile.ZIP_DEFLATED, ["-J-Djava.awt.headless=true"], []),
        )
        for name, method, args, calls in cases:
            with self.subTest(name):
                with zipfile.ZipFile(jar, "w") as images_jar:
                    if method is not None:
                        images_jar.writestr("art/splash.png", b"the entry's image " * 20, method)
                    else:
                        images_jar.writestr("other.png", b"")
                self.directives("mainclass app.Main", javapath, "vmparam -Dtestvm.scenario=print",
                                "addpath images.jar", "splash art/splash.png")
                result = self.launch(*args)
                self.assertCode(result, 0)
                self.assertNoViolations(result)
                log = result.vm.log.entries
                self.assertEqual([entry for entry in log if entry[0].startswith("splash-")], calls)
                # Every call is made before the VM's creation.
                self.assertEqual(log[len(calls)][0] if calls else log[0][0], "create", log)
