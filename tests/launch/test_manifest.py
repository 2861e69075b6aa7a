"""A bundle starts as `java -jar` starts its jar: zembundle writes the
manifest's Main-Class as "mainclass" (when no directives are given), its
Add-Opens and Add-Exports as "addopens" and "addexports" (applied in the
running VM, silently skipping what the runtime lacks) and its
Enable-Native-Access as a VM option."""

import os
import subprocess
import unittest
import zipfile

import e2e
from e2e import Case, only

TEMURIN_25 = "/usr/lib/jvm/temurin-25-jdk-amd64"
ATTRIBUTES = ("Add-Opens: java.base/java.lang java.base/java.util\n"
              "Add-Exports: java.base/jdk.internal.misc\n"
              "Enable-Native-Access: ALL-UNNAMED\n")


@only("linux", "compares with java -jar on real JDKs")
class ManifestTest(Case):

    def jar(self, manifest, name="app.jar"):
        """The test applications in a jar that the jar tool writes (entries
        deflated) with manifest as its main section."""
        classes = self.path("classes")
        if not os.path.isdir(classes):
            with zipfile.ZipFile(e2e.TESTAPPS_JAR) as source:
                for entry in source.namelist():
                    if entry.endswith(".class"):
                        source.extract(entry, classes)
        manifest_file = self.write("manifest.txt", manifest)
        path = self.path(name)
        subprocess.run([os.path.join(e2e.JAVA_HOME, "bin", "jar"), "--create", "--file", path,
                        "--manifest", manifest_file, "-C", classes, "."], check=True)
        return path

    def zembundle(self, jar, *options, output="App"):
        path = self.path(output)
        result = subprocess.run([e2e.BUNDLER, "--launcher", self.program, "--jar", jar, *options,
                                 "--output", path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                encoding="utf-8")
        return path, result

    def comment(self, program):
        with zipfile.ZipFile(program) as bundle:
            return bundle.comment.decode()

    def assertStartsAsJavaJar(self, program, jar):
        """The bundle's output and exit code are `java -jar`'s on each JDK
        here, with the manifest's access granted; returns our results."""
        results = []
        for home in [e2e.JAVA_HOME] + ([TEMURIN_25] if os.path.isdir(TEMURIN_25) else []):
            with self.subTest(home=home):
                ours = self.launch(program=program, env={"JAVA_HOME": home})
                theirs = subprocess.run([os.path.join(home, "bin", "java"), "-jar", jar],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, encoding="utf-8")
                self.assertEqual((ours.returncode, ours.stdout, ours.stderr),
                                 (theirs.returncode, theirs.stdout, theirs.stderr))
                self.assertIn("opens java.lang: yes\nexports jdk.internal.misc: yes\n", ours.stdout)
                results.append(ours)
        return results

    def test_the_bundle_starts_as_java_jar_does(self):
        jar = self.jar("Main-Class: testapps.ManifestProbe\n" + ATTRIBUTES)
        program, made = self.zembundle(jar)
        self.assertEqual((made.returncode, made.stderr), (0, ""))
        self.assertEqual(self.comment(program),
                         "mainclass testapps.ManifestProbe\n"
                         "addopens java.base/java.lang\n"
                         "addopens java.base/java.util\n"
                         "addexports java.base/jdk.internal.misc\n"
                         "vmparam --enable-native-access=ALL-UNNAMED\n")
        self.assertStartsAsJavaJar(program, jar)

    def test_given_directives_keep_their_main_class_and_gain_the_options(self):
        jar = self.jar("Main-Class: testapps.Hello\n" + ATTRIBUTES)
        cases = [
            (["--text", "mainclass testapps.ManifestProbe"], "mainclass testapps.ManifestProbe\n"),
            (["--text", "mainclass testapps.ManifestProbe\r\n"], "mainclass testapps.ManifestProbe\r\n"),
            (["--directives", self.write("app.directives", "mainclass testapps.ManifestProbe\n")],
             "mainclass testapps.ManifestProbe\n"),
        ]
        for options, head in cases:
            with self.subTest(options=options):
                program, made = self.zembundle(jar, *options)
                self.assertEqual((made.returncode, made.stderr), (0, ""))
                comment = self.comment(program)
                self.assertTrue(comment.startswith(head + "addopens java.base/java.lang\n"), comment)
                self.assertEqual([comment.count(word) for word in ("addopens ", "addexports ", "vmparam ")],
                                 [2, 1, 1])
                result = self.launch(program=program)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn("opens java.lang: yes\n", result.stdout)

    def test_what_the_runtime_lacks_is_skipped_silently_as_java_jar_does(self):
        # A module no runtime has, a package its module lacks, an entry that
        # is no pair: no warning, and the others are applied.
        jar = self.jar("Main-Class: testapps.ManifestProbe\n"
                       "Add-Opens: jdk.deploy/com.sun.deploy java.desktop/com.apple.eawt java.base/java.lang\n"
                       "Add-Exports: java.base/jdk.internal.misc jdk.deploy/com.sun.deploy.config java.base\n")
        program, made = self.zembundle(jar)
        self.assertEqual((made.returncode, made.stderr), (0, ""))
        for ours in self.assertStartsAsJavaJar(program, jar):
            self.assertEqual(ours.stderr, "")
        traced = [line for line in self.launch("+DEBUG", program=program).stdout.splitlines()
                  if line.startswith(("addopens ", "addexports "))]
        self.assertEqual(traced, [
            'addopens "jdk.deploy/com.sun.deploy" skipped: not in this runtime',
            'addopens "java.desktop/com.apple.eawt" skipped: not in this runtime',
            'addopens "java.base/java.lang" applied',
            'addexports "java.base/jdk.internal.misc" applied',
            'addexports "jdk.deploy/com.sun.deploy.config" skipped: not in this runtime',
            'addexports "java.base" skipped: not in this runtime'])

    def test_a_bundle_made_with_vm_options_for_the_manifest_still_starts(self):
        # Bundles made before carry the entries as VM options: the VM applies
        # them (and warns about what it lacks) as it always did.
        jar = self.jar("Main-Class: testapps.ManifestProbe\n")
        program, made = self.zembundle(jar, "--text", "mainclass testapps.ManifestProbe\n"
                                       "vmparam --add-opens=java.base/java.lang=ALL-UNNAMED\n"
                                       "vmparam --add-exports=java.base/jdk.internal.misc=ALL-UNNAMED\n"
                                       "vmparam --add-opens=jdk.deploy/com.sun.deploy=ALL-UNNAMED\n")
        self.assertEqual(made.returncode, 0, made.stderr)
        result = self.launch(program=program)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("opens java.lang: yes\nexports jdk.internal.misc: yes\n", result.stdout)
        self.assertIn("Unknown module: jdk.deploy specified to --add-opens", result.stderr)

    def test_a_jar_without_attributes_keeps_the_directives_as_given(self):
        jar = self.jar("Created-By: a test\n")
        program, made = self.zembundle(jar, "--text", "mainclass testapps.Hello")
        self.assertEqual((made.returncode, made.stderr), (0, ""))
        self.assertEqual(self.comment(program), "mainclass testapps.Hello")

    def test_manifests_the_bundler_refuses(self):
        stored = self.path("stored.jar")
        with zipfile.ZipFile(stored, "w", zipfile.ZIP_STORED) as archive:
            archive.writestr("meta-inf/manifest.mf", "Main-Class: testapps.Hello\n")
        self.assertEqual(self.comment(self.zembundle(stored)[0]), "mainclass testapps.Hello\n")
        damaged = self.path("damaged.jar")
        with open(stored, "rb") as source:
            data = source.read()
        with open(damaged, "wb") as out:
            out.write(data.replace(b"Main-Class: testapps.Hello", b"Main-Class: testapps.Hellp"))
        none = self.path("none.jar")
        with zipfile.ZipFile(none, "w") as archive:
            archive.writestr("testapps/Nothing.txt", "x")
        cases = [
            (self.jar("Created-By: a test\n", name="nomain.jar"), "names no Main-Class in its manifest"),
            (none, "names no Main-Class in its manifest"),
            (damaged, "its manifest does not match its checksum"),
            (self.jar("Main-Class: testapps.Hello\nEnable-Native-Access: com.example\n", name="native.jar"),
             "only ALL-UNNAMED is allowed"),
        ]
        for jar, message in cases:
            with self.subTest(jar=os.path.basename(jar)):
                program, made = self.zembundle(jar, output="Refused")
                self.assertEqual(made.returncode, 1)
                self.assertIn(message, made.stderr)
                self.assertTrue(made.stderr.startswith("zembundle: '%s' " % jar), made.stderr)
                self.assertFalse(os.path.exists(program))


@only("wine", "the test VM, like Java 8, names no Java 9 or later")
class ModuleAccessWithoutModulesTest(Case):

    def test_a_runtime_without_modules_skips_the_entries(self):
        self.directives(*self.app("print", "addopens java.base/java.lang", "addexports java.base/sun.nio.ch"))
        result = self.launch("+DEBUG", "doc")
        self.assertCode(result, 0)
        self.assertEqual(result.vm.args, ["doc"], result)
        self.assertEqual([line for line in result.stdout.splitlines() if line.startswith("add")], [
            'addopens "java.base/java.lang" skipped: this runtime has no modules',
            'addexports "java.base/sun.nio.ch" skipped: this runtime has no modules'])
        self.assertEqual([c for c in result.vm.log.all("findclass") if b"Module" in c], [])
        self.assertNoViolations(result)


if __name__ == "__main__":
    unittest.main()
