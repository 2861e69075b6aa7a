"""classcache: the launcher keeps one class-data archive per application,
written at the VM's exit by the launch that holds the application's lock and
used by the launches after it. Whatever happens to the archive or its
folder, a launch prints, and ends, exactly as it does without the cache.
On Linux the real JDKs write and read the archive (their class loading log
tells whether it was used); under Wine the test VM writes a read-only
archive at its exit, as HotSpot does, and its log shows the options each
runtime version gets."""

import glob
import os
import re
import shutil
import subprocess
import unittest

import e2e
from e2e import LINUX, Case, only, windows_path

TEMURIN_25 = "/usr/lib/jvm/temurin-25-jdk-amd64"
HOMES = [e2e.JAVA_HOME] + ([TEMURIN_25] if os.path.isdir(TEMURIN_25) else [])

WRITE_17 = ["-Xlog:cds*=off", "-XX:ArchiveClassesAtExit=%s.jsa.tmp"]
WRITE_21 = ["-Xlog:cds*=off", "-XX:+AutoCreateSharedArchive", "-XX:SharedArchiveFile=%s.jsa.tmp"]
WRITE_25 = ["-Xlog:cds*=off", "-Xlog:aot*=off", "-XX:+AutoCreateSharedArchive",
            "-XX:SharedArchiveFile=%s.jsa.tmp"]
FILES = [".jsa", ".lock", ".stamp"]
# A runtime of Java 25 or later with its java program keeps the AOT cache.
AOT_FILES = [".aot", ".lock", ".stamp"]


def files_of(home):
    """The cache's files of one application on the runtime at home."""
    return AOT_FILES if home == TEMURIN_25 else FILES


class CacheCase(Case):

    def setUp(self):
        super().setUp()
        self.jar = self.path("app.jar")
        if LINUX:
            # A copy of the application, so that a test can change it.
            shutil.copy2(e2e.TESTAPPS_JAR, self.jar)
        else:
            with open(self.jar, "wb") as f:
                f.write(b"PK\x05\x06" + bytes(18))
        self.cache = self.path("cache")
        self.log = self.path("load.log")
        # While JDK 25 writes the archive it copies symbols in whole words,
        # past the end of their memory blocks: AddressSanitizer sees the
        # VM's malloc in a sanitizer build and reports the VM's own read.
        self.suppressions = self.write("asan.supp",
                                       "interceptor_via_fun:ArchiveBuilder::make_shallow_copy\n")

    def environment(self, **extra):
        env = super().environment(**extra)
        if "ASAN_OPTIONS" in env:
            env["ASAN_OPTIONS"] += ":suppressions=" + self.suppressions
        return env

    def files(self, folder=None):
        folder = folder or self.cache
        return sorted(os.path.splitext(name)[1] for name in os.listdir(folder))

    def log_option(self):
        # The class loading log goes to a file: it tells whether the VM took
        # the application's classes from the archive, and it is the same
        # option with the cache and without. Without rotation, launches at
        # once do not rename each other's file.
        return "vmparam -Xlog:class+load=info:file=%s::filecount=0" % self.log

    def vm_home(self, version, java=False):
        """Wine: a Java home with the test VM as its library, and with java,
        the test java program (tests/testvm/testjava.cc) as its bin\\java.exe,
        made once (a new library would be a new runtime); returns the
        library's Windows path."""
        folder = self.path("home" + version + ("java" if java else ""))
        library = os.path.join(folder, "bin", "server", "jvm.dll")
        if not os.path.exists(library):
            os.makedirs(os.path.dirname(library))
            shutil.copyfile(e2e.TESTVM, library)
            if java:
                shutil.copyfile(os.environ["ZEMBRA_TESTJAVA"], os.path.join(folder, "bin", "java.exe"))
            with open(os.path.join(folder, "release"), "w") as f:
                f.write('JAVA_VERSION="%s"\n' % version)
        return windows_path(library)


class WrittenAndUsedTest(CacheCase):

    def cached_launch(self, behaviour, home):
        """A launch of the application with the cache (Linux: on the runtime
        at home); returns (result, whether the VM took the classes from the
        archive)."""
        if LINUX:
            lines = [line.replace("addpath " + e2e.TESTAPPS_JAR, "addpath " + self.jar)
                     for line in self.app(behaviour, self.log_option(), "classcache " + self.cache)]
        else:
            lines = self.app(behaviour, "javapath " + self.vm_home("21"), "addpath app.jar",
                             "classcache " + self.native(self.cache), runtime=False)
        self.directives(*lines)
        if os.path.exists(self.log):
            os.remove(self.log)
        result = self.launch(env={"JAVA_HOME": home} if LINUX else None)
        if LINUX:
            main = [line.split(" ", 1)[1] for line in lines if line.startswith("mainclass ")][0]
            with open(self.log, encoding="utf-8") as log:
                return result, "%s source: shared objects file" % main in log.read()
        stem = [name for name in os.listdir(self.cache) if name.endswith(".jsa")][0][:-len(".jsa")]
        stem = self.native(os.path.join(self.cache, stem))
        options = [o for o in result.vm.options if o.startswith(("-XX:", "-Xlog:", "-Xshare"))]
        used = ["-Xlog:cds*=off", "-XX:SharedArchiveFile=%s.jsa" % stem]
        if options != used:
            self.assertEqual(options, [o.replace("%s", stem) for o in WRITE_21], result)
        return result, options == used

    def test_written_used_and_written_again_when_a_jar_changes(self):
        # Through the end of main and through the exit hook.
        for home in HOMES if LINUX else [None]:
            for behaviour, code in (("print", 0), ("exit:3", 3)):
                with self.subTest(behaviour, home=home):
                    shutil.rmtree(self.cache, ignore_errors=True)
                    for step, uses in enumerate((False, True, False, True)):
                        if step == 2:
                            # Same bytes, a new time: the VM would refuse the archive.
                            stamp = os.stat(self.jar).st_mtime_ns + 10**9
                            os.utime(self.jar, ns=(stamp, stamp))
                        result, used = self.cached_launch(behaviour, home)
                        self.assertCode(result, code)
                        self.assertEqual(used, uses, "launch %d: %r" % (step + 1, result))
                        self.assertEqual(self.files(), files_of(home))


@only("wine", "the options per version are what the test VM's log shows")
class WindowsCacheTest(CacheCase):

    def run_cached(self, version):
        self.directives("mainclass app.Main", "javapath " + self.vm_home(version),
                        "addpath app.jar", "classcache a\\b\\cache", "vmparam -Dtestvm.scenario=print")
        result = self.launch()
        self.assertCode(result, 0)
        return result, [o for o in result.vm.options if o.startswith(("-XX:", "-Xlog:", "-Xshare"))]

    def test_options_per_version(self):
        # The folder is made with its parents.
        cache = self.path("a", "b", "cache")
        cases = [("1.8.0_402", None), ("11.0.2", None), ("17.0.9", WRITE_17), ("21.0.1", WRITE_21),
                 ("25", WRITE_25)]
        for version, expected in cases:
            with self.subTest(version=version):
                shutil.rmtree(self.path("a"), ignore_errors=True)
                result, options = self.run_cached(version)
                if expected is None:
                    self.assertEqual((options, os.path.isdir(cache)), ([], False))
                    continue
                names = sorted(os.listdir(cache))
                stem = names[0][:-len(".jsa")]
                self.assertEqual(names, [stem + ".jsa", stem + ".lock", stem + ".stamp"])
                self.assertEqual(options, [o.replace("%s", windows_path(os.path.join(cache, stem)))
                                           for o in expected])

    def test_the_aot_cache_made_by_the_runtimes_java_program(self):
        # Through the end of main and through the exit hook; the VM's report
        # of the configuration it recorded never shows.
        home = self.vm_home("25", java=True)
        for behaviour, code in (("print", 0), ("exit:3", 3)):
            with self.subTest(behaviour):
                shutil.rmtree(self.cache, ignore_errors=True)
                self.directives(*self.app(behaviour, "javapath " + home, "addpath app.jar",
                                          "vmparam -Xlog:gc", "classcache " + self.native(self.cache),
                                          runtime=False))
                first = self.launch()
                self.assertCode(first, code)
                self.assertNotIn("AOTConfiguration", first.stdout + first.stderr)
                self.assertEqual(self.files(), AOT_FILES)
                stem = self.native(os.path.join(self.cache, os.listdir(self.cache)[0][:16]))
                options = [o for o in first.vm.options if o.startswith(("-XX:", "-Xlog:"))]
                self.assertEqual(options, ["-Xlog:cds*=off", "-Xlog:aot*=off", "-XX:AOTMode=record",
                                           "-XX:AOTConfiguration=%s.aotconf" % stem, "-Xlog:gc"])
                self.assertEqual([a.decode() for a in first.vm.log.all("javaarg")],
                                 ["-XX:AOTMode=create", "-XX:AOTConfiguration=%s.aotconf" % stem,
                                  "-XX:AOTCache=%s.aot.tmp" % stem, "-Xlog:cds*=off", "-Xlog:aot*=off",
                                  "-cp", self.native(self.jar), "-Dtestvm.scenario=" + behaviour])
                again = self.launch()
                self.assertCode(again, code)
                self.assertEqual(again.stdout, first.stdout)
                options = [o for o in again.vm.options if o.startswith(("-XX:", "-Xlog:"))]
                self.assertEqual(options, ["-Xlog:cds*=off", "-Xlog:aot*=off", "-XX:AOTCache=%s.aot" % stem,
                                           "-Xlog:gc"])
                self.assertEqual(self.files(), AOT_FILES)

    def test_the_users_local_application_data(self):
        # Wine sets %LOCALAPPDATA% from the prefix's user profile.
        self.directives("mainclass app.Main", "javapath " + self.vm_home("21"),
                        "addpath app.jar", "classcache", "vmparam -Dtestvm.scenario=print")
        result = self.launch()
        self.assertCode(result, 0)
        archive = [o for o in result.vm.options if o.startswith("-XX:SharedArchiveFile=")]
        self.assertEqual(len(archive), 1, result)
        match = re.fullmatch(r"-XX:SharedArchiveFile=C:\\users\\([^\\]+)\\AppData\\Local"
                             r"\\ZembraW\\classcache\\([0-9a-f]{16})\.jsa\.tmp", archive[0])
        self.assertTrue(match, archive[0])
        folder = os.path.join(e2e.BUILD, "wineprefix", "drive_c", "users", match.group(1), "AppData",
                              "Local", "ZembraW", "classcache")
        mine = [os.path.join(folder, name) for name in os.listdir(folder)
                if name.startswith(match.group(2))]
        for path in mine:
            os.chmod(path, 0o644)
            self.addCleanup(os.remove, path)
        self.assertEqual(sorted(os.path.basename(p)[16:] for p in mine), FILES)


@only("linux", "the real JDKs' archives, compared with launches without the cache")
class ClassCacheTest(CacheCase):

    def app_directives(self, *extra):
        return ("mainclass testapps.Hello", "addpath " + self.jar, self.log_option()) + extra

    def run_app(self, home, *extra, config="ZembraW.config"):
        self.directives(*self.app_directives(*extra), name=config)
        if os.path.exists(self.log):
            os.remove(self.log)
        result = self.launch(env={"JAVA_HOME": home})
        return result

    def reference(self, home):
        """What the launch prints and ends with, without the cache."""
        result = self.run_app(home)
        self.assertEqual((result.returncode, result.stdout), (0, "Hello, world\n"), result.stderr)
        return result

    def assertSame(self, result, reference):
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (reference.returncode, reference.stdout, reference.stderr))

    def used_archive(self):
        # "(top)" follows for a dynamic archive.
        with open(self.log, encoding="utf-8") as log:
            return "testapps.Hello source: shared objects file" in log.read()

    def archive(self, folder=None):
        folder = folder or self.cache
        found = glob.glob(os.path.join(folder, "*.jsa")) + glob.glob(os.path.join(folder, "*.aot"))
        self.assertEqual(len(found), 1, found)
        return found[0]

    def cached_run(self, home, reference, uses):
        """A launch with the cache: the same as without it; uses tells
        whether the VM took the classes from the archive."""
        result = self.run_app(home, "classcache " + self.cache)
        self.assertSame(result, reference)
        self.assertEqual(self.used_archive(), uses)
        self.assertEqual(self.files(), files_of(home))
        return result

    def written_and_used(self, home):
        """From an empty cache: a launch that writes the archive and one
        that uses it; returns the launch without the cache."""
        shutil.rmtree(self.cache, ignore_errors=True)
        reference = self.reference(home)
        self.cached_run(home, reference, uses=False)
        self.cached_run(home, reference, uses=True)
        return reference

    def test_first_run_writes_the_archive_and_later_runs_use_it(self):
        for home in HOMES:
            with self.subTest(home=home):
                reference = self.written_and_used(home)
                self.cached_run(home, reference, uses=True)
                self.assertEqual(self.temp_files(), [])

    def test_a_changed_jar_or_option_has_the_archive_written_again(self):
        for home in HOMES:
            with self.subTest(home=home):
                reference = self.written_and_used(home)
                stamp = os.stat(self.archive()).st_mtime_ns
                # Same bytes, a new time: the VM would refuse the archive.
                os.utime(self.jar, ns=(stamp + 10**9, stamp + 10**9))
                self.cached_run(home, reference, uses=False)
                self.cached_run(home, reference, uses=True)
                # Another VM option: the same application, one archive.
                result = self.run_app(home, "classcache " + self.cache, "vmparam -Xmx200m")
                self.assertSame(result, reference)
                self.assertFalse(self.used_archive())
                self.assertEqual(self.files(), files_of(home))

    def test_a_damaged_or_foreign_archive_changes_nothing_and_is_replaced(self):
        def garbage(path):
            size = os.path.getsize(path)
            with open(path, "wb") as out:
                out.write(os.urandom(size))

        def garbage_keeping_size_and_time(path):
            facts = os.stat(path)
            garbage(path)
            os.utime(path, ns=(facts.st_atime_ns, facts.st_mtime_ns))

        def truncated(path):
            # A JDK 17 given this archive dies of SIGBUS while it starts.
            os.truncate(path, os.path.getsize(path) // 3)

        def empty(path):
            os.truncate(path, 0)

        def missing_stamp(path):
            os.remove(os.path.splitext(path)[0] + ".stamp")

        damages = [garbage, garbage_keeping_size_and_time, truncated, empty, missing_stamp]
        for home in HOMES:
            other = [h for h in HOMES if h != home]
            for damage in damages + (["foreign"] if other else []):
                with self.subTest(home=home, damage=getattr(damage, "__name__", damage)):
                    shutil.rmtree(self.cache, ignore_errors=True)
                    reference = self.reference(home)
                    self.cached_run(home, reference, uses=False)
                    archive = self.archive()
                    os.chmod(archive, 0o644)
                    if damage == "foreign":
                        # The other runtime's archive of the same application.
                        foreign = self.path("foreign")
                        shutil.rmtree(foreign, ignore_errors=True)
                        self.run_app(other[0], "classcache " + foreign)
                        self.run_app(other[0], "classcache " + foreign)
                        shutil.copy(self.archive(foreign), archive)
                    else:
                        damage(archive)
                    self.cached_run(home, reference, uses=False)
                    self.cached_run(home, reference, uses=True)

    def test_two_first_starts_at_once(self):
        for home in HOMES:
            with self.subTest(home=home):
                shutil.rmtree(self.cache, ignore_errors=True)
                reference = self.reference(home)
                self.directives(*self.app_directives("classcache " + self.cache))
                runs = [self.start(env={"JAVA_HOME": home}) for _ in range(4)]
                for run in runs:
                    out, err = run.communicate(timeout=120)
                    self.assertEqual((run.returncode, out, err),
                                     (reference.returncode, reference.stdout, reference.stderr))
                self.assertEqual(self.files(), files_of(home))
                self.cached_run(home, reference, uses=True)

    def aot_home(self):
        if TEMURIN_25 not in HOMES:
            self.skipTest("no Java 25 runtime")
        return TEMURIN_25

    def test_the_aot_cache_takes_a_class_path_of_any_characters(self):
        # The step that makes the cache reads the class path from an
        # argument file, in which blanks, quotes and backslashes are special.
        home = self.aot_home()
        folder = self.path('a "b\\ c\'d')
        os.mkdir(folder)
        self.jar = os.path.join(folder, "app.jar")
        shutil.copy2(e2e.TESTAPPS_JAR, self.jar)
        self.written_and_used(home)

    def test_a_failing_aot_cache_step_changes_nothing(self):
        # A runtime whose java program cannot make the cache: a copy of the
        # runtime's home made of links, but for a java program that prints
        # and fails.
        real = self.aot_home()
        home = self.path("home25")
        os.makedirs(os.path.join(home, "bin"))
        for name in os.listdir(real):
            if name != "bin":
                os.symlink(os.path.join(real, name), os.path.join(home, name))
        for name in os.listdir(os.path.join(real, "bin")):
            if name != "java":
                os.symlink(os.path.join(real, "bin", name), os.path.join(home, "bin", name))
        java = self.write("home25/bin/java", "#!/bin/sh\necho out\necho err >&2\nexit 1\n")
        os.chmod(java, 0o755)
        reference = self.reference(home)
        for _ in range(2):
            result = self.run_app(home, "classcache " + self.cache)
            self.assertSame(result, reference)
            self.assertFalse(self.used_archive())
            self.assertEqual(self.files(), [".lock"])
            self.assertEqual(self.temp_files(), [])

    def test_missing_read_only_or_impossible_folder(self):
        home = HOMES[-1]
        reference = self.reference(home)
        blocker = self.write("file", "not a folder")
        missing = self.path("a/b/c")
        result = self.run_app(home, "classcache " + missing)
        self.assertSame(result, reference)
        self.assertEqual(self.files(missing), files_of(home))

        for folder in (os.path.join(blocker, "cache"), blocker):
            with self.subTest(folder=folder):
                self.assertSame(self.run_app(home, "classcache " + folder), reference)

        # A folder where nothing can be created, root or not.
        read_only = self.path("read-only")
        os.mkdir(read_only)
        if os.geteuid() == 0:
            if subprocess.run(["chattr", "+i", read_only], stderr=subprocess.DEVNULL).returncode:
                self.skipTest("chattr +i does not work here")
            self.addCleanup(subprocess.run, ["chattr", "-i", read_only])
        else:
            os.chmod(read_only, 0o555)
        for _ in range(2):
            result = self.run_app(home, "classcache " + read_only)
            self.assertSame(result, reference)
            self.assertFalse(self.used_archive())
        self.assertEqual(os.listdir(read_only), [])
        self.assertEqual(self.temp_files(), [])

    def test_the_users_cache_folder_by_default(self):
        home = HOMES[-1]
        reference = self.reference(home)
        for variables, folder in (({"XDG_CACHE_HOME": self.path("xdg")}, self.path("xdg/zembraw")),
                                  ({"XDG_CACHE_HOME": "relative"}, self.path(".cache/zembraw")),
                                  ({}, self.path(".cache/zembraw"))):
            with self.subTest(variables=variables):
                shutil.rmtree(folder, ignore_errors=True)
                self.directives(*self.app_directives("classcache"))
                for uses in (False, True):
                    result = self.launch(env=dict(variables, JAVA_HOME=home))
                    self.assertSame(result, reference)
                    self.assertEqual(self.used_archive(), uses)
                self.assertEqual(self.files(folder), files_of(home))

    def test_a_bundle_with_the_launchers_own_properties(self):
        # The program file heads the class path; the export file's name,
        # new in every launch, is no reason to write the archive again.
        for home in HOMES:
            with self.subTest(home=home):
                shutil.rmtree(self.cache, ignore_errors=True)
                bundle = self.bundle(["mainclass testapps.Hello", self.log_option(),
                                      "exportenv", "socket 4711", "classcache " + self.cache], jar=self.jar)
                env = {"JAVA_HOME": home}
                for uses in (False, True, True):
                    if os.path.exists(self.log):
                        os.remove(self.log)
                    result = self.launch(program=bundle, env=env)
                    self.assertEqual((result.returncode, result.stdout, result.stderr),
                                     (0, "Hello, world\n", ""))
                    self.assertEqual(self.used_archive(), uses)
                self.assertEqual(self.files(), files_of(home))

    def test_restarts_and_exit_codes_stay_as_they_are(self):
        # System.exit ends the VM through the exit hook: the archive is put
        # in place there, before the restart.
        home = HOMES[-1]
        counter = self.path("counter")
        for cache in ((), ("classcache " + self.cache,)):
            with self.subTest(cache=cache):
                if os.path.exists(counter):
                    os.remove(counter)
                self.directives("mainclass testapps.Restarter", "addpath " + self.jar,
                            "addpath " + e2e.APP_JAR, "restartcode 42",
                            "vmparam -Dzembra.test.counter=" + counter,
                            "vmparam -Dzembra.test.restarts=2", "vmparam -Dzembra.test.code=42",
                            *cache)
                result = self.launch("x", env={"JAVA_HOME": home}, timeout=120)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (0, "run 1 args x\nrun 2 args x\nrun 3 args x\n", ""))
        self.assertEqual(self.files(), files_of(home))


if __name__ == "__main__":
    unittest.main()
