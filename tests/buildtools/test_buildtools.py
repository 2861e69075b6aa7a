"""The build entries for zembundle, from an empty project to a program that
starts: the Maven plugin (installed from its sources into a local
repository), the Gradle plugin (published into a folder), the CMake
function, each offline against Debian's packages and with the zembundle of
the release folder that `cmake --install` lays out."""

import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile
from xml.etree import ElementTree

SOURCE = os.environ["ZEMBRA_SOURCE"]
BUILD = os.environ["ZEMBRA_BUILD"]
CMAKE = os.environ["ZEMBRA_CMAKE"]
HERE = os.path.dirname(os.path.abspath(__file__))
LINE = "Hi from the sample application one two\n"


def run(command, cwd, timeout=240, **env):
    """Runs command; fails the test with its output when it fails."""
    result = subprocess.run(command, cwd=cwd, env=dict(os.environ, **env), stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, timeout=timeout)
    if result.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s"
                             % (command, result.returncode, result.stdout.decode(errors="replace")))
    return result.stdout.decode(errors="replace")


class BuildToolsTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="zembra-buildtools-")
        cls.release = os.path.join(cls.work, "release")
        run([CMAKE, "--install", BUILD, "--prefix", cls.release], cwd=cls.work)
        # The plugins build in a copy, leaving the source tree as it is.
        cls.tools = os.path.join(cls.work, "tools")
        for name in ("maven-plugin", "gradle-plugin"):
            top = os.path.join(SOURCE, "tools", name)
            # Without the build products of a build made by hand there.
            shutil.copytree(top, os.path.join(cls.tools, name),
                            ignore=lambda folder, names: {"target", "build", ".gradle"} if folder == top else set())

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def project(self, name):
        """A new project folder with the sample's sources and the build
        files of tests/buildtools/<name>."""
        folder = os.path.join(self.work, name + "-sample")
        shutil.copytree(os.path.join(HERE, "sample"), folder)
        for f in os.listdir(os.path.join(HERE, name)):
            shutil.copy(os.path.join(HERE, name, f), folder)
        return folder

    def assertStarts(self, program):
        self.assertEqual(run([program, "one", "two"], cwd=self.work, timeout=60), LINE)

    def assertReleaseStarts(self, zip_file, name="hello-sample"):
        """The zip unpacked by unzip holds the program and its runtime (with
        java.sql, without bin/java), and the program starts with that
        runtime on a machine whose PATH and JAVA_HOME give no Java."""
        unpacked = tempfile.mkdtemp(prefix="unzipped-", dir=self.work)
        run(["unzip", "-q", zip_file, "-d", unpacked], cwd=self.work)
        runtime = os.path.join(unpacked, name, "runtime")
        with open(os.path.join(runtime, "release")) as f:
            modules = re.search(r'^MODULES="(.*)"$', f.read(), re.M).group(1).split()
        self.assertIn("java.sql", modules)
        self.assertFalse(os.path.exists(os.path.join(runtime, "bin", "java")))
        env = {key: value for key, value in os.environ.items() if key != "JAVA_HOME"}
        env["PATH"] = "/nonexistent"
        result = subprocess.run([os.path.join(unpacked, name, name), "+DEBUG", "one", "two"], cwd=self.work,
                                env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
        output = result.stdout.decode(errors="replace")
        self.assertEqual(result.returncode, 0, output)
        self.assertTrue(output.endswith(LINE), output)
        chosen = [line for line in output.splitlines() if line.endswith(": chosen")]
        self.assertEqual(len(chosen), 1, output)
        self.assertIn("(beside the program %s)" % runtime, chosen[0])

    def maven(self):
        """The Maven command line of an offline build, with the plugin
        installed (once) into the local repository."""
        maven = ["mvn", "-o", "-B", "-q", "-s", os.path.join(self.tools, "maven-plugin", "debian-settings.xml"),
                 "-Daether.offline.protocols=file", "-Dmaven.repo.local=" + os.path.join(self.work, "m2")]
        plugin = os.path.join(self.work, "m2", "com", "tarvik", "zembra-maven-plugin", "1.0.0",
                              "zembra-maven-plugin-1.0.0.jar")
        if not os.path.exists(plugin):
            run(maven + ["install"], cwd=os.path.join(self.tools, "maven-plugin"))
        return maven, plugin

    def gradle(self):
        """The Gradle command line of an offline build, its user home, and
        the repository folder with the plugin published (once)."""
        home = os.path.join(self.work, "gradle-home")
        repository = os.path.join(self.work, "gradle-repository")
        gradle = ["gradle", "--offline", "--no-daemon", "-q"]
        if not os.path.exists(repository):
            run(gradle + ["publishToFolder", "-Pzembra.repository=" + repository],
                cwd=os.path.join(self.tools, "gradle-plugin"), GRADLE_USER_HOME=home)
        return gradle, home, repository

    def zembundle_keys(self):
        """The keys of zembundle's config file, from the options its usage
        lists, and those of them that are flags: the keys whose value the
        file gives as true or false."""
        zembundle = os.path.join(self.release, "zembundle")
        usage = run([zembundle, "--help"], cwd=self.work)
        keys = {re.sub("-([a-z])", lambda m: m.group(1).upper(), option)
                for option in re.findall(r"--([a-z][a-z-]*)", usage)} - {"config", "help"}
        flags = set()
        config = os.path.join(self.work, "probe.json")
        for key in keys:
            with open(config, "w") as f:
                json.dump({key: 7}, f)
            result = subprocess.run([zembundle, "--config", config], stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, timeout=60)
            if b"is not true or false" in result.stdout:
                flags.add(key)
            else:
                self.assertIn(b"is not a string", result.stdout, key)
        return keys, flags

    def test_each_entry_takes_every_key_of_zembundle(self):
        # Each entry has a parameter for each key, a boolean one for a flag.
        keys, flags = self.zembundle_keys()
        self.assertTrue(flags)
        _, plugin = self.maven()
        with zipfile.ZipFile(plugin) as jar:
            descriptor = ElementTree.fromstring(jar.read("META-INF/maven/plugin.xml"))
        parameters = {p.findtext("name"): p.findtext("type") for p in descriptor.find("mojos").iter("parameter")}
        self.assertEqual(set(parameters) - {"zembraHome", "buildDirectory", "artifactId"}, keys)
        self.assertEqual({name for name, kind in parameters.items() if kind == "boolean"}, flags)
        _, _, repository = self.gradle()
        javap = run([os.path.join(os.environ["JAVA_HOME"], "bin", "javap"), "-cp",
                     os.path.join(repository, "com", "tarvik", "zembra-gradle-plugin", "1.0.0",
                                  "zembra-gradle-plugin-1.0.0.jar"),
                     "com.tarvik.zembra.gradle.ZembraBundle"], cwd=self.work)
        setters = {name[0].lower() + name[1:]: kind for name, kind in re.findall(r" set(\w+)\(([\w.]+)\)", javap)}
        self.assertEqual(set(setters) - {"zembraHome", "fileDescription"} | {"description"}, keys)
        self.assertEqual({name for name, kind in setters.items() if kind == "boolean"}, flags)
        script = os.path.join(self.work, "keys.cmake")
        with open(script, "w") as f:
            f.write('include(%s/cmake/Zembra.cmake)\n'
                    'message("${_zembra_path_keys};${_zembra_output_keys};${_zembra_text_keys}")\n'
                    'message("${_zembra_flag_keys}")\n' % self.release)
        cmake_keys, cmake_flags = run([CMAKE, "-P", script], cwd=self.work).split()
        self.assertEqual(set(cmake_keys.split(";")) | set(cmake_flags.split(";")), keys)
        self.assertEqual(set(cmake_flags.split(";")), flags)

    def test_maven_plugin(self):
        maven, _ = self.maven()
        project = self.project("maven")
        # Run from another folder: the relative zip is the project's.
        run(maven + ["-f", os.path.join(project, "pom.xml"), "-Dzembra.home=" + self.release, "package"],
            cwd=self.work)
        self.assertStarts(os.path.join(project, "target", "hello-sample"))
        self.assertReleaseStarts(os.path.join(project, "target", "hello-sample.zip"))
        # Without the release the goal says what to set.
        output = subprocess.run(maven[:3] + maven[4:] + ["-Dzembra.home=" + self.work, "package"], cwd=project,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=240)
        self.assertNotEqual(output.returncode, 0)
        self.assertIn(b"set zembraHome to the folder of an unpacked ZembraW release", output.stdout)

    def test_gradle_plugin(self):
        gradle, home, repository = self.gradle()
        project = self.project("gradle")
        # Run from another folder: the relative zip is the project's.
        run(gradle + ["-p", project, "zembraBundle", "-Pzembra.repository=" + repository,
                      "-Pzembra.home=" + self.release], cwd=self.work, GRADLE_USER_HOME=home)
        self.assertStarts(os.path.join(project, "build", "hello-sample"))
        self.assertReleaseStarts(os.path.join(project, "build", "hello-sample.zip"))

    def test_cmake_function(self):
        project = self.project("cmake")
        build = os.path.join(project, "build")
        run([CMAKE, "-S", project, "-B", build, "-G", "Ninja", "-DZEMBRA_RELEASE=" + self.release], cwd=project)
        run([CMAKE, "--build", build], cwd=project)
        self.assertStarts(os.path.join(build, "hello-sample"))
        # A second build has nothing to do; a changed jar is bundled again.
        self.assertIn("no work to do", run([CMAKE, "--build", build], cwd=project))
        with open(os.path.join(project, "src/main/java/com/example/hello/Hello.java"), "r+") as f:
            source = f.read().replace("from the sample", "from the changed sample")
            f.seek(0)
            f.write(source)
        run([CMAKE, "--build", build], cwd=project)
        self.assertEqual(run([os.path.join(build, "hello-sample"), "x"], cwd=self.work),
                         "Hi from the changed sample application x\n")

    def test_cmake_writes_each_kind_of_key(self):
        # A path read is named from the source folder, one written (the
        # output, the zip) from the build folder, a text stays as it is and
        # a flag is a JSON boolean, there only when given; the zip is a file
        # the build makes.
        project = os.path.join(self.work, "kinds")
        os.makedirs(project)
        with open(os.path.join(project, "CMakeLists.txt"), "w") as f:
            f.write("cmake_minimum_required(VERSION 3.25)\nproject(kinds NONE)\n"
                    "include(%s/cmake/Zembra.cmake)\n"
                    "zembra_bundle(TARGET with-flag JAR app.jar OUTPUT out/App RUNTIME jdk ZIP App.zip\n"
                    "              ADD_MODULES java.sql,java.naming APP_ID \"Example \\\"App\\\"\"\n"
                    "              EXECUTION_LEVEL highestAvailable STRIP_NATIVE_COMMANDS)\n"
                    "zembra_bundle(TARGET without-flag JAR app.jar OUTPUT Plain)\n" % self.release)
        build = os.path.join(project, "build")
        run([CMAKE, "-S", project, "-B", build, "-G", "Ninja"], cwd=project)
        with open(os.path.join(build, "out", "App.zembra.json")) as f:
            config = json.load(f)
        self.assertEqual(config, {
            "launcher": os.path.join(self.release, "ZembraW"),
            "jar": os.path.join(project, "app.jar"),
            "runtime": os.path.join(project, "jdk"),
            "output": os.path.join(build, "out", "App"),
            "zip": os.path.join(build, "App.zip"),
            "executionLevel": "highestAvailable",
            "appId": 'Example "App"',
            "addModules": "java.sql,java.naming",
            "stripNativeCommands": True,
        })
        with open(os.path.join(build, "Plain.zembra.json")) as f:
            self.assertNotIn("stripNativeCommands", json.load(f))
        run(["ninja", "-C", build, "-t", "query", os.path.join(build, "App.zip")], cwd=project)

    def test_cmake_refuses_a_target_named_like_its_output(self):
        for name, outputs in (("program", "OUTPUT App"), ("zip", "OUTPUT app ZIP dist/App")):
            with self.subTest(name):
                project = os.path.join(self.work, "same-name-" + name)
                os.makedirs(project)
                with open(os.path.join(project, "CMakeLists.txt"), "w") as f:
                    f.write("cmake_minimum_required(VERSION 3.25)\nproject(same NONE)\n"
                            "include(%s/cmake/Zembra.cmake)\n"
                            "zembra_bundle(TARGET App JAR app.jar %s)\n" % (self.release, outputs))
                result = subprocess.run([CMAKE, "-S", project, "-B", os.path.join(project, "build"), "-G", "Ninja"],
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(b"the target 'App' has the name of its output", result.stdout)


if __name__ == "__main__":
    unittest.main()
