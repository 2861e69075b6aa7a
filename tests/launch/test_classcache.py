"""classcache and aotcache: the launcher keeps one class-data archive per
application in the user's private folder of a cache folder. The
application's run records what it loads; once it has ended, a detached
child (the launcher in its making mode) makes the archive, and later
launches map it. Whatever happens to the archive or its folder, a launch
prints, and ends, exactly as it does without the cache.
On Linux the real JDKs record, make and read the archive (their class
loading log tells whether it was used); under Wine the test VM writes its
files as HotSpot does, and its log shows the options each launch gets."""

import fcntl
import glob
import os
import re
import shutil
import signal
import subprocess
import time
import unittest

import e2e
from e2e import LINUX, Case, only, windows_path
import stranger

JDK_17 = e2e.JAVA_HOME
TEMURIN_25 = e2e.TEMURIN_25
HOMES = [JDK_17] + ([TEMURIN_25] if os.path.isdir(TEMURIN_25) else [])

FILES = [".jsa", ".lock", ".stamp"]
AOT_FILES = [".aot", ".lock", ".stamp"]
RECORDS = (".classlist", ".aotconf")


def creations(result):
    """Wine: the options of each VM the launch created, in order; the
    making child's creation, when it has run, comes after the launch's."""
    return [[o.decode("utf-8", "backslashreplace") for o in run.options()] for run in result.vm.log.runs()]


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

    def private(self, folder=None):
        """The user's private folder in the cache folder, or None."""
        folder = folder or self.cache
        found = os.listdir(folder) if os.path.isdir(folder) else []
        return os.path.join(folder, found[0]) if len(found) == 1 else None

    def settle(self, folder=None):
        """Waits until no making child is left: no record, and the lock free."""
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            mine = self.private(folder)
            busy = mine is not None and any(n.endswith(RECORDS) for n in os.listdir(mine))
            for lock in glob.glob(os.path.join(mine or self.path("-"), "*.lock")) if LINUX else []:
                with open(lock) as f:
                    try:
                        fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
                    except OSError:
                        busy = True
            if not busy:
                return
            time.sleep(0.05)
        self.fail("the making child did not end")

    def files(self, folder=None):
        self.settle(folder)
        mine = self.private(folder)
        return sorted(os.path.splitext(n)[1] for n in os.listdir(mine)) if mine else []

    def log_option(self):
        # The class loading log goes to a file: it tells whether the VM took
        # the application's classes from the archive, and it is the same
        # option with the cache and without. Without rotation, launches at
        # once do not rename each other's file.
        return "vmparam -Xlog:class+load=info:file=%s::filecount=0" % self.log

    def vm_home(self, version):
        """Wine: a Java home with the test VM as its library and a base
        archive beside it, made once; returns the library's Windows path."""
        folder = self.path("home" + version)
        library = os.path.join(folder, "bin", "server", "jvm.dll")
        if not os.path.exists(library):
            os.makedirs(os.path.dirname(library))
            shutil.copyfile(e2e.TESTVM, library)
            self.write(os.path.join(folder, "bin", "server", "classes.jsa"), "base")
            with open(os.path.join(folder, "release"), "w") as f:
                f.write('JAVA_VERSION="%s"\n' % version)
        return windows_path(library)


class WrittenAndUsedTest(CacheCase):

    def cached_launch(self, behaviour, home, directive):
        """A launch of the application with the cache (Linux: on the runtime
        at home); returns (result, whether the VM took the classes from the
        archive)."""
        if LINUX:
            lines = [line.replace("addpath " + e2e.TESTAPPS_JAR, "addpath " + self.jar)
                     for line in self.app(behaviour, self.log_option(), directive + " " + self.cache)]
        else:
            lines = self.app(behaviour, "javapath " + self.vm_home("25"), "addpath app.jar",
                             directive + " " + self.native(self.cache), runtime=False)
        self.directives(*lines)
        if os.path.exists(self.log):
            os.remove(self.log)
        result = self.launch(env={"JAVA_HOME": home} if LINUX else None)
        if LINUX:
            main = [line.split(" ", 1)[1] for line in lines if line.startswith("mainclass ")][0]
            with open(self.log, encoding="utf-8") as log:
                return result, "%s source: shared objects file" % main in log.read()
        options = [o for o in creations(result)[0] if o.startswith(("-XX:", "-Xlog:"))]
        return result, any(o.startswith(("-XX:SharedArchiveFile=", "-XX:AOTCache=")) for o in options)

    def test_made_in_the_background_used_and_made_again_when_a_jar_changes(self):
        # Through the end of main and through the exit hook; classcache keeps
        # the archive that maps classes on every runtime, aotcache the AOT
        # cache where the runtime has it.
        runs = [(home, "classcache", FILES) for home in (HOMES if LINUX else [None])]
        if TEMURIN_25 in HOMES or not LINUX:
            runs.append((TEMURIN_25 if LINUX else None, "aotcache", AOT_FILES))
        for home, directive, files in runs:
            for behaviour, code in (("print", 0), ("exit:3", 3)):
                with self.subTest(behaviour, home=home, directive=directive):
                    shutil.rmtree(self.cache, ignore_errors=True)
                    for step, uses in enumerate((False, True, False, True)):
                        if step == 2:
                            # Same bytes, a new time: the VM would refuse the archive.
                            stamp = os.stat(self.jar).st_mtime_ns + 10**9
                            os.utime(self.jar, ns=(stamp, stamp))
                        result, used = self.cached_launch(behaviour, home, directive)
                        self.assertCode(result, code)
                        self.assertNotIn("recorded", result.stdout + result.stderr)
                        self.assertEqual(used, uses, "launch %d: %r" % (step + 1, result))
                        self.assertEqual(self.files(), files)


@only("wine", "the options of each step are what the test VM's log shows")
class WindowsCacheTest(CacheCase):

    def run_cached(self, version, directive="classcache"):
        self.directives("mainclass app.Main", "javapath " + self.vm_home(version),
                        "addpath app.jar", directive + " a\\b\\cache", "vmparam -Dtestvm.scenario=print")
        result = self.launch()
        self.assertCode(result, 0)
        return result, [o for o in creations(result)[0] if o.startswith(("-XX:", "-Xlog:", "-Xshare"))]

    def test_options_per_version_and_directive(self):
        # The folder is made with its parents; the first launch records, and
        # the launch after the making child uses the archive.
        cache = self.path("a", "b", "cache")
        cases = [("1.8.0_402", "classcache", None, None), ("11.0.2", "aotcache", None, None),
                 ("17.0.9", "aotcache", ["-Xlog:cds*=off", "-XX:DumpLoadedClassList=%s.classlist"],
                  ["-Xlog:cds*=off", "-XX:SharedArchiveFile=%s.jsa"]),
                 ("25", "classcache",
                  ["-Xlog:cds*=off", "-Xlog:aot*=off", "-XX:DumpLoadedClassList=%s.classlist"],
                  ["-Xlog:cds*=off", "-Xlog:aot*=off", "-XX:SharedArchiveFile=%s.jsa"]),
                 ("25", "aotcache",
                  ["-Xlog:cds*=off", "-Xlog:aot*=off", "-XX:AOTMode=record",
                   "-XX:AOTConfiguration=%s.aotconf"],
                  ["-Xlog:cds*=off", "-Xlog:aot*=off", "-XX:AOTCache=%s.aot"])]
        for version, directive, record, use in cases:
            with self.subTest(version=version, directive=directive):
                shutil.rmtree(self.path("a"), ignore_errors=True)
                first, options = self.run_cached(version, directive)
                if record is None:
                    self.assertEqual((options, os.path.isdir(cache)), ([], False))
                    continue
                mine = self.private(cache)
                aot = directive == "aotcache" and version == "25"
                self.assertEqual(self.files(cache), AOT_FILES if aot else FILES)
                stem = windows_path(os.path.join(mine, os.listdir(mine)[0].split(".")[0]))
                self.assertEqual(options, [o.replace("%s", stem) for o in record])
                self.assertNotIn("AOT", first.stdout + first.stderr)
                again, options = self.run_cached(version, directive)
                self.assertEqual(options, [o.replace("%s", stem) for o in use])
                self.assertEqual(again.stdout, first.stdout)

    def test_a_vm_that_refuses_to_record_runs_the_application_without_the_cache(self):
        # The refusal never shows; the launch runs once more without the
        # recording options, and later launches do not try again.
        self.directives("mainclass app.Main", "javapath " + self.vm_home("21"), "addpath app.jar",
                        "vmparam -Dtestvm.scenario=exit:3", "vmparam -Dtestvm.refuserecord=1")
        reference = self.launch()
        self.directives("mainclass app.Main", "javapath " + self.vm_home("21"), "addpath app.jar",
                        "vmparam -Dtestvm.scenario=exit:3", "vmparam -Dtestvm.refuserecord=1",
                        "classcache " + self.native(self.cache))
        for launch in range(2):
            result = self.launch()
            self.assertEqual((result.code, result.stdout, result.stderr),
                             (reference.code, reference.stdout, reference.stderr))
            self.assertEqual(self.files(), [".lock", ".refused"])
            records = [[o for o in run if o.startswith("-XX:DumpLoadedClassList=")] for run in creations(result)]
            self.assertEqual(records[-1], [], "launch %d" % (launch + 1))
            self.assertEqual(len(records), 2 if launch == 0 else 1)

    def test_the_users_local_application_data(self):
        # Wine sets %LOCALAPPDATA% from the prefix's user profile.
        self.directives("mainclass app.Main", "javapath " + self.vm_home("21"),
                        "addpath app.jar", "classcache", "vmparam -Dtestvm.scenario=print")
        result = self.launch()
        self.assertCode(result, 0)
        record = [o for o in result.vm.options if o.startswith("-XX:DumpLoadedClassList=")]
        self.assertEqual(len(record), 1, result)
        self.assertRegex(record[0], r"^-XX:DumpLoadedClassList=C:\\users\\[^\\]+\\AppData\\Local"
                                    r"\\ZembraW\\classcache\\S-1-5-[-0-9]+\\[0-9a-f]{16}\.classlist$")


class LinuxCacheCase(CacheCase):
    """The Linux cases' launches of the test application with a real JDK."""

    def app_directives(self, *extra):
        return ("mainclass testapps.Hello", "addpath " + self.jar, self.log_option()) + extra

    def run_app(self, home, *extra, config="ZembraW.config", env=None):
        self.directives(*self.app_directives(*extra), name=config)
        if os.path.exists(self.log):
            os.remove(self.log)
        return self.launch(env=dict(env or {}, JAVA_HOME=home))

    def reference(self, home, env=None):
        """What the launch prints and ends with, without the cache."""
        result = self.run_app(home, env=env)
        self.assertEqual(result.returncode, 0, result)
        return result

    def assertSame(self, result, reference):
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (reference.returncode, reference.stdout, reference.stderr))

    def used_archive(self):
        with open(self.log, encoding="utf-8") as log:
            return "testapps.Hello source: shared objects file" in log.read()

    def archive(self, folder=None):
        mine = self.private(folder)
        found = glob.glob(os.path.join(mine, "*.jsa")) + glob.glob(os.path.join(mine, "*.aot"))
        self.assertEqual(len(found), 1, found)
        return found[0]

    def cached_run(self, home, reference, uses, directive="classcache", files=FILES, env=None):
        """A launch with the cache: the same as without it; uses tells
        whether the VM took the classes from the archive."""
        result = self.run_app(home, directive + " " + self.cache, env=env)
        self.assertSame(result, reference)
        self.assertEqual(self.used_archive(), uses)
        self.assertEqual(self.files(), files)
        return result

    def written_and_used(self, home, directive="classcache", files=FILES):
        """From an empty cache: a launch that records and one that uses the
        archive; returns the launch without the cache."""
        shutil.rmtree(self.cache, ignore_errors=True)
        reference = self.reference(home)
        self.cached_run(home, reference, False, directive, files)
        self.cached_run(home, reference, True, directive, files)
        return reference


@only("linux", "the real JDKs' archives, compared with launches without the cache")
class ClassCacheTest(LinuxCacheCase):

    def test_a_changed_jar_or_option_has_the_archive_made_again(self):
        for home in HOMES:
            with self.subTest(home=home):
                reference = self.written_and_used(home)
                stamp = os.stat(self.archive()).st_mtime_ns
                os.utime(self.jar, ns=(stamp + 10**9, stamp + 10**9))
                self.cached_run(home, reference, uses=False)
                self.cached_run(home, reference, uses=True)
                # Another VM option: the same application, one archive.
                result = self.run_app(home, "classcache " + self.cache, "vmparam -Xmx200m")
                self.assertSame(result, reference)
                self.assertFalse(self.used_archive())
                self.assertEqual(self.files(), FILES)
                self.assertEqual(self.temp_files(), [])

    def test_a_damaged_or_foreign_archive_changes_nothing_and_is_replaced(self):
        def garbage_keeping_size_and_time(path):
            facts = os.stat(path)
            with open(path, "wb") as out:
                out.write(os.urandom(facts.st_size))
            os.utime(path, ns=(facts.st_atime_ns, facts.st_mtime_ns))

        def truncated(path):
            # A JDK 17 given this archive dies of SIGBUS while it starts.
            os.truncate(path, os.path.getsize(path) // 3)

        def missing_stamp(path):
            os.remove(os.path.splitext(path)[0] + ".stamp")

        for home in HOMES:
            other = [h for h in HOMES if h != home]
            for damage in [garbage_keeping_size_and_time, truncated, missing_stamp] + (["foreign"] if other else []):
                with self.subTest(home=home, damage=getattr(damage, "__name__", damage)):
                    reference = self.written_and_used(home)
                    archive = self.archive()
                    os.chmod(archive, 0o644)
                    if damage == "foreign":
                        # The other runtime's archive of the same application.
                        foreign = self.path("foreign")
                        shutil.rmtree(foreign, ignore_errors=True)
                        self.run_app(other[0], "classcache " + foreign)
                        self.settle(foreign)
                        shutil.copy(self.archive(foreign), archive)
                    else:
                        damage(archive)
                    self.cached_run(home, reference, uses=False)
                    self.cached_run(home, reference, uses=True)

    def test_two_first_starts_at_once_make_it_once(self):
        home = HOMES[-1]
        shutil.rmtree(self.cache, ignore_errors=True)
        reference = self.reference(home)
        self.directives(*self.app_directives("classcache " + self.cache))
        runs = [self.start(env={"JAVA_HOME": home}) for _ in range(4)]
        for run in runs:
            out, err = run.communicate(timeout=120)
            self.assertEqual((run.returncode, out, err), (reference.returncode, reference.stdout, reference.stderr))
        self.assertEqual(self.files(), FILES)
        self.cached_run(home, reference, uses=True)

    def test_missing_impossible_or_shared_folders(self):
        home = HOMES[-1]
        reference = self.reference(home)
        blocker = self.write("file", "not a folder")
        missing = self.path("a/b/c")
        self.assertSame(self.run_app(home, "classcache " + missing), reference)
        self.assertEqual(self.files(missing), FILES)
        self.assertEqual(os.stat(self.private(missing)).st_mode & 0o777, 0o700)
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
            self.assertSame(self.run_app(home, "classcache " + read_only), reference)
            self.assertFalse(self.used_archive())
        self.assertEqual(os.listdir(read_only), [])
        # A shared folder (mode 1777) gets the user's private folder inside.
        shared = self.path("shared")
        os.mkdir(shared)
        os.chmod(shared, 0o1777)
        self.assertSame(self.run_app(home, "classcache " + shared), reference)
        self.assertEqual(self.files(shared), FILES)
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
                    self.settle(folder)
                self.assertEqual(self.files(folder), FILES)

    def test_a_bundle_with_the_launchers_own_properties(self):
        # The program file heads the class path; the export file's name,
        # new in every launch, is no reason to make the archive again.
        home = HOMES[-1]
        bundle = self.bundle(["mainclass testapps.Hello", self.log_option(),
                              "exportenv", "socket 4711", "classcache " + self.cache], jar=self.jar)
        for uses in (False, True, True):
            if os.path.exists(self.log):
                os.remove(self.log)
            result = self.launch(program=bundle, env={"JAVA_HOME": home})
            self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "Hello, world\n", ""))
            self.assertEqual(self.used_archive(), uses)
            self.assertEqual(self.files(), FILES)

    def test_restarts_and_exit_codes_stay_as_they_are(self):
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
        self.assertEqual(self.files(), FILES)

    def test_options_with_which_no_archive_is_made(self):
        # Each runs the application as it runs without the cache; the trace
        # names the option; nothing is recorded.
        agent = self.path("agent.jar")
        subprocess.run(["jar", "--create", "--file", agent, "--manifest", self.write(
            "agent.mf", "Premain-Class: testapps.Hello\n"), "-C", self.path(), os.path.basename(
            self.write("agent.txt", "an entry"))], check=True)
        cases = [("vmparam", "-javaagent:" + agent), ("vmparam", "-Xshare:off"),
                 ("vmparam", "--limit-modules=java.base"),
                 ("vmparam", "-XX:StartFlightRecording=filename=" + self.path("app.jfr")),
                 ("vmparam", "-XX:ObjectAlignmentInBytes=16"),
                 ("vmparam", "-XX:-UseCompressedClassPointers"),
                 ("JAVA_TOOL_OPTIONS", "-Xmx100m -Xshare:off"), ("JDK_JAVA_OPTIONS", "-Xshare:off")]
        for home in HOMES:
            for where, option in cases:
                with self.subTest(option, where=where, home=home):
                    shutil.rmtree(self.cache, ignore_errors=True)
                    extra = ("vmparam " + option,) if where == "vmparam" else ()
                    env = {} if where == "vmparam" else {where: option}

                    # The VM's own lines carry the time since its start and
                    # its process id, also where the failure message quotes
                    # one.
                    def untimed(r):
                        return (r.returncode, re.sub(r"\[[0-9.]+s\]|jcmd [0-9]+", "", r.stdout),
                                r.stderr)
                    reference = self.run_app(home, *extra, env=env)
                    result = self.run_app(home, *extra, "classcache " + self.cache, env=env)
                    self.assertEqual(untimed(result), untimed(reference))
                    traced = self.launch("+DEBUG", env=dict(env, JAVA_HOME=home))
                    self.assertIn("classcache not used: the VM option \"%s\"" % option.split()[-1],
                                  traced.stdout)
                    self.assertEqual(self.files(), [])

    def test_jdk_java_options_as_java_reads_them(self):
        # Before the application's options, announced on standard error, in
        # the application's VM and for the archive alike.
        value = "-Dzembra.test.a='two words' -Xmx300m"
        ours = ("-Dzembra.test.a=two words", "-Xmx300m", "-Xmx200m")
        for home in HOMES:
            with self.subTest(home=home):
                java = subprocess.run([home + "/bin/java", "-cp", self.jar, "-Xmx200m", "testapps.PrintArgs"],
                                      env={"JDK_JAVA_OPTIONS": value, "PATH": "/usr/bin:/bin"},
                                      capture_output=True, text=True)
                self.directives("mainclass testapps.PrintArgs", "addpath " + self.jar, "vmparam -Xmx200m",
                                "classcache " + self.cache)
                shutil.rmtree(self.cache, ignore_errors=True)
                for _ in range(2):
                    result = self.launch(env={"JAVA_HOME": home, "JDK_JAVA_OPTIONS": value})
                    self.assertEqual((result.returncode, result.stderr), (java.returncode, java.stderr))
                    self.assertEqual(java.stderr, "NOTE: Picked up JDK_JAVA_OPTIONS: %s\n" % value)
                    given = [line.split("=", 1)[1] for line in result.stdout.splitlines()
                             if line.startswith("vmarg[") and line.split("=", 1)[1] in ours]
                    self.assertEqual(given, [line.split("=", 1)[1] for line in java.stdout.splitlines()
                                             if line.startswith("vmarg[") and line.split("=", 1)[1] in ours])
                    self.assertEqual(given, list(ours))
                    self.assertEqual(self.files(), FILES)

    def jlink(self, home, name, *options):
        """A runtime image of java.base and jdk.compiler made from home."""
        image = self.path(name)
        if not os.path.isdir(image):
            subprocess.run([home + "/bin/jlink", "--add-modules", "java.base,jdk.compiler",
                            "--output", image, *options], check=True, capture_output=True)
        return image

    def test_runtimes_without_a_base_archive_or_a_java_program(self):
        # javac is an application without a class path: its classes are a
        # module of the runtime image. Images made without
        # --generate-cds-archive have no base archive, and so no archive
        # that maps classes; the AOT cache needs neither that nor bin/java.
        cases = []
        for index, home in enumerate(HOMES):
            nobase = self.jlink(home, "nobase-%d" % index)
            nojava = self.jlink(home, "nojava-%d" % index, "--strip-native-commands")
            cases += [(home, "classcache", FILES), (nobase, "classcache", []), (nojava, "classcache", [])]
            if home == TEMURIN_25:
                cases += [(nobase, "aotcache", AOT_FILES), (nojava, "aotcache", AOT_FILES)]
        for image, directive, files in cases:
            with self.subTest(image=image, directive=directive):
                self.assertEqual(os.path.exists(os.path.join(image, "lib/server/classes.jsa")),
                                 image in HOMES)
                shutil.rmtree(self.cache, ignore_errors=True)
                self.directives("mainclass com.sun.tools.javac.Main", "addparam -version",
                                directive + " " + self.cache)
                for _ in range(3):
                    result = self.launch(env={"JAVA_HOME": image})
                    self.assertEqual((result.returncode, result.stdout[:6], result.stderr), (0, "javac ", ""))
                    self.assertEqual(self.files(), files)
                traced = self.launch("+DEBUG", env={"JAVA_HOME": image})
                self.assertIn("classcache uses" if files else "classcache not used: the runtime has no base archive",
                              traced.stdout)


@only("linux", "a second user, a full disk and signals on Linux")
class HostileCacheTest(LinuxCacheCase):

    def test_a_folder_another_user_can_write_is_not_used(self):
        # The other user makes the private folder first, or plants files in
        # a private folder that another user can write: the launch runs
        # without the cache, and the planted archive is never mapped.
        user = stranger.make_stranger(self)
        home = HOMES[-1]
        reference = self.reference(home)
        uid = os.geteuid()
        shared = self.path("shared")
        os.mkdir(shared)
        os.chmod(shared, 0o1777)
        os.chmod(self.dir, 0o755)
        planted = stranger.run_as(user, "import os,sys; os.mkdir(sys.argv[1], 0o777); os.chmod(sys.argv[1], 0o777)",
                                  os.path.join(shared, "user-%d" % uid))
        planted.communicate(timeout=30)
        self.assertEqual(planted.returncode, 0)
        traced = self.run_app(home, "classcache " + shared, env={})
        self.assertSame(traced, reference)
        result = self.launch("+DEBUG", env={"JAVA_HOME": home})
        self.assertIn("classcache not used: the user's folder is not the user's alone", result.stdout)
        self.assertEqual(os.listdir(os.path.join(shared, "user-%d" % uid)), [])
        # A folder of the user's own that another can write.
        mine = self.path("mine")
        self.assertSame(self.run_app(home, "classcache " + mine), reference)
        self.assertEqual(self.files(mine), FILES)
        os.chmod(self.private(mine), 0o777)
        self.assertSame(self.run_app(home, "classcache " + mine), reference)
        self.assertFalse(self.used_archive())

    def test_a_planted_archive_or_stamp_file_is_never_used(self):
        # Files the user does not own, or others can write, in the user's own
        # folder (as root can leave them): the archive is not mapped.
        home = HOMES[-1]
        reference = self.reference(home)
        self.run_app(home, "classcache " + self.cache)
        self.settle()
        self.run_app(home, "classcache " + self.cache)
        self.assertTrue(self.used_archive())
        archive = self.archive()
        for change in (lambda p: os.chown(p, 65534, 65534), lambda p: os.chmod(p, 0o666)):
            with self.subTest():
                change(archive)
                self.assertSame(self.run_app(home, "classcache " + self.cache), reference)
                self.assertFalse(self.used_archive())
                self.settle()
                archive = self.archive()

    def test_a_full_disk_or_a_removed_folder_keeps_the_exit_code(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to mount a tmpfs")
        for home in HOMES:
            for directive in ("classcache",):
                with self.subTest(home=home, directive=directive):
                    small = self.path("small")
                    os.makedirs(small, exist_ok=True)
                    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", small], check=True)
                    self.addCleanup(subprocess.run, ["umount", "-l", small], stderr=subprocess.DEVNULL)
                    self.directives(*self.app("exit:3", directive + " " + small))
                    result = self.launch(env={"JAVA_HOME": home})
                    self.assertEqual((result.returncode, result.stderr), (3, ""), result)
                    self.settle(small)
                    mine = self.private(small)
                    self.assertFalse([n for n in os.listdir(mine) if n.endswith((".jsa", ".aot", ".tmp", ".stamp"))])
                    subprocess.run(["umount", small], check=True)
        # The folder goes while the application runs.
        gone = self.path("gone")
        self.directives(*self.app("linger-exit:3", "classcache " + gone))
        run = self.start(env={"JAVA_HOME": HOMES[-1]})
        deadline = time.monotonic() + 30
        while not (os.path.isdir(gone) and self.private(gone) and os.listdir(self.private(gone))):
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.05)
        shutil.rmtree(gone)
        out, err = run.communicate(timeout=60)
        self.assertEqual((run.returncode, err), (3, ""))

    def test_sigterm_ends_the_first_launch_at_once(self):
        # The making runs after the launch, in its own process: a SIGTERM
        # ends the first launch as it ends one without the cache.
        home = TEMURIN_25 if TEMURIN_25 in HOMES else HOMES[-1]
        ends = []
        for cache in ((), ("aotcache " + self.cache,)):
            # Waiter prints "ready" and runs until its standard input ends:
            # the signal comes while the application runs.
            self.directives(*self.app("testapps.Waiter", *cache))
            run = subprocess.Popen(self.command(self.program, ()), cwd=self.dir,
                                   env=self.environment(JAVA_HOME=home), stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            e2e.stop_at_cleanup(self, run)
            self.assertEqual(run.stdout.readline(), "ready\n")
            start = time.monotonic()
            run.send_signal(signal.SIGTERM)
            # Standard input stays open: its end would let main return.
            run.wait(timeout=30)
            self.assertLess(time.monotonic() - start, 5)
            ends.append(run.returncode)
            run.communicate()
        self.assertEqual(ends, [143, 143])


if __name__ == "__main__":
    unittest.main()
