"""The configured application runs: class path, VM options in order,
arguments, the launcher's properties, and the file-association natives."""

import os
import shutil
import subprocess
import unittest

import e2e
from e2e import LINUX, PATH_SEPARATOR, WINE, Case, only


class LaunchTest(Case):

    def app_class_path(self):
        """The class path entries of the print application's directives."""
        return [line.split(" ", 1)[1] for line in self.app("print") if line.startswith("addpath ")]

    def test_options_and_arguments_reach_the_vm_in_order(self):
        # The Wine wrapper passes the command line in ASCII, so a character
        # beyond it reaches only the Linux program unchanged.
        word = "\u00e9" if LINUX else "last"
        for console in (False, True) if WINE else (False,):
            with self.subTest(console=console):
                program = self.install(console=console)
                os.makedirs(self.path("lib"), exist_ok=True)
                shutil.copy(e2e.TESTAPPS_JAR or e2e.TESTVM, self.path("lib", "a.jar"))
                elsewhere = self.native("/elsewhere/b.jar")
                self.directives(*self.app(
                    "print",
                    "addpath lib/a.jar",
                    "addpath " + elsewhere,
                    *(["addbootpath boot"] if WINE else []),
                    "vmparam -Dzembra.first=1",
                    "vmparam -Dfoo=bar baz",
                    "copyenv ZEMBRA_T_PATH",
                    "copyenv ZEMBRA_T_UNSET",
                    "socket 4711",
                    "addparam from-directive"), name=self.config_name(program))
                result = self.launch("first", "-J-Xmx64m", "with space", "", word, program=program,
                                     env={"ZEMBRA_T_PATH": "C:\\dir\\x;y=z"})
                self.assertCode(result, 0)
                self.assertEqual(result.vm.args, ["first", "with space", "", word, "from-directive"],
                                 result)
                here = self.native(self.dir)
                sep = "\\" if WINE else "/"
                class_path = PATH_SEPARATOR.join(
                    self.app_class_path() + [here + sep + "lib" + sep + "a.jar", elsewhere])
                properties = result.vm.properties
                self.assertEqual((properties.get("java.class.path"), properties["tarvik.executable.path"],
                                  properties["tarvik.socket"], properties["tarvik.copyenv.ZEMBRA_T_PATH"]),
                                 (class_path, self.native(program), "4711", "C:\\dir\\x;y=z"))
                self.assertNotIn("tarvik.copyenv.ZEMBRA_T_UNSET", properties)
                # The hooks first, then the directives' options in order, the
                # launcher's own, and the command line's last (the JVM keeps
                # the class path and the command to itself).
                shown = [o for o in result.vm.options
                         if not o.startswith(("-Djava.class.path=", "-Dsun.java.", "-Dtestvm.",
                                              "-Xbootclasspath/p:"))]
                self.assertEqual(shown, [
                    "exit", "abort", "vfprintf", "-Dzembra.first=1", "-Dfoo=bar baz",
                    "-Dtarvik.copyenv.ZEMBRA_T_PATH=C:\\dir\\x;y=z", "-Dtarvik.socket=4711",
                    "-Dtarvik.executable.path=" + self.native(program), "-Xmx64m"], result)
                if WINE:
                    log = result.vm.log
                    self.assertEqual(result.vm.options[3:6], [
                        "-Djava.class.path=" + class_path, "-Xbootclasspath/p:%s\\boot" % here,
                        "-Dsun.java.command=app.Main first with space  last from-directive"], result)
                    self.assertTrue(log.has("exithook", b"first"), result)
                    self.assertEqual(log.all("version"), [b"0x10002"])
                    self.assertEqual(log.all("ignoreUnrecognized"), [b"0"])
                    self.assertEqual(log.all("main"), [b"app/Main"])
                    self.assertIn("testvm main app/Main", result.stdout)
                    # The association class is not looked up: the natives are
                    # bound only when the VM prepares such a class.
                    self.assertTrue(log.has("jvmti"), result)
                    self.assertEqual([c for c in log.all("findclass") if b"FileAssociation" in c], [])
                    self.assertEqual(log.all("registerNatives"), [])
                    self.assertTrue(log.has("destroy"), result)
                    self.assertNoViolations(result)

    def test_main_receives_an_empty_array_and_only_the_generated_options(self):
        if LINUX:
            # One class path entry, no association class on it.
            self.directives("mainclass testapps.PrintArgs", "addpath " + e2e.TESTAPPS_JAR)
        else:
            self.directives(*self.app("print"))
        result = self.launch()
        self.assertCode(result, 0)
        self.assertEqual(result.vm.args, [], result)
        self.assertEqual(result.vm.properties["tarvik.executable.path"], self.native(self.program))
        if LINUX:
            self.assertEqual(result.stdout.splitlines()[:2],
                             ["argc=0", "prop tarvik.executable.path=" + self.program])
            self.assertEqual(result.vm.properties["java.class.path"], e2e.TESTAPPS_JAR)
            # Without the association class, main runs and nothing is said about it.
            self.assertEqual(result.stderr, "")
        else:
            self.assertEqual(result.vm.options, [
                "exit", "abort", "vfprintf", "-Dsun.java.command=app.Main", "-Dsun.java.launcher=SUN_STANDARD",
                "-Dtestvm.scenario=print",
                "-Dtarvik.executable.path=" + self.native(self.program)])
            self.assertNoViolations(result)

    @only("wine", "the spellings of a path are the Windows ones")
    def test_config_path_in_every_windows_form(self):
        # The directive file's own folder is the base of its relative paths,
        # however its path is spelled.
        os.mkdir(self.path("conf"))
        self.directives(*self.app("print", "addpath a.jar"), name="conf/other.config")
        here = self.native(self.dir)
        cases = [
            # (+CONFIG argument, the folder of the file as the launcher names it)
            ("conf/other.config", here + "\\conf"),
            ("Z:/" + here[3:].replace("\\", "/") + "/conf/other.config", here + "\\conf"),
            (here[2:] + "\\conf\\other.config", here + "\\conf"),
            ("\\\\?\\" + here + "\\conf\\other.config", "\\\\?\\" + here + "\\conf"),
        ]
        for argument, folder in cases:
            with self.subTest(argument):
                result = self.launch("+CONFIG", argument)
                self.assertCode(result, 0)
                self.assertIn("-Djava.class.path=%s\\a.jar" % folder, result.vm.options, result)

    @only("linux", "the test VM has no association registry to ask")
    def test_file_association_natives_are_bound(self):
        self.directives(*self.app("testapps.Associate"))
        # The registration lands in the test's HOME; without a content type
        # the association would be of another type.
        self.assertRan(self.launch(), "available=true\ncheck before=false\nregister=true\n"
                                      "check after=true\ncheck null type=false\n")

    @only("linux", "the JVM's class loading log shows when the class is loaded")
    def test_natives_are_bound_when_and_only_when_the_class_is_loaded(self):
        association = "com.tarvik.glimmet.util.FileAssociation"
        loads = self.path("loads.txt")
        cases = [
            # (jar of the association class, main class and arguments, standard output, on standard error)
            # The class on the class path but never used: it is not even loaded.
            (e2e.APP_JAR, "testapps.Hello", "Hello, world\n", ""),
            (e2e.BADASSOC_JAR, "testapps.Hello", "Hello, world\n", ""),
            # The application's own class without the natives: the failure to
            # bind them is described when it is loaded, and main goes on.
            (e2e.BADASSOC_JAR, "testapps.LoadClass " + association, "loaded %s\n" % association,
             "java.lang.NoSuchMethodError"),
        ]
        for jar, main, stdout, stderr in cases:
            with self.subTest(jar=jar, main=main):
                name, *arguments = main.split()
                self.directives("mainclass " + name, "addpath " + e2e.TESTAPPS_JAR, "addpath " + jar,
                                "vmparam -Xlog:class+load=info:file=" + loads,
                                *["addparam " + a for a in arguments])
                result = self.launch()
                self.assertEqual((result.code, result.stdout), (0, stdout), result)
                self.assertIn(stderr, result.stderr)
                if not stderr:
                    self.assertEqual(result.stderr, "")
                with open(loads, encoding="utf-8") as log:
                    self.assertEqual(association in log.read(), bool(arguments))

    @only("wine", "the test VM stands for a class without the natives (Linux: see the table above)")
    def test_association_class_without_its_natives(self):
        # RegisterNatives fails as the class is prepared: the error is
        # described and main runs.
        self.directives(*self.app("print", "vmparam -Dtestvm.fileassociation=empty"))
        result = self.launch()
        self.assertCode(result, 0)
        log = result.vm.log
        self.assertEqual(log.all("describe"), [b"java/lang/NoSuchMethodError"], result)
        self.assertLess(log.events().index("classprepare"), log.events().index("describe"))
        self.assertEqual(log.all("main"), [b"app/Main"])
        self.assertTrue(log.has("destroy"), result)
        self.assertNoViolations(result)

    @only("linux", "runs the application with java itself")
    def test_file_association_without_the_launcher(self):
        result = subprocess.run([e2e.JAVA, "-cp", e2e.TESTAPPS_JAR + ":" + e2e.APP_JAR,
                                 "testapps.Associate"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                encoding="utf-8", timeout=60)
        self.assertEqual((result.returncode, result.stdout),
                         (0, "available=false\ncheck before=false\nregister=false\n"
                             "check after=false\ncheck null type=false\n"), result.stderr)


if __name__ == "__main__":
    unittest.main()
