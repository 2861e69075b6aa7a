"""Where Java's own tools look, ZembraW behaves as `java` on the same JDK:
a failed main ends with 1 after the uncaught-exception handler, the main
thread's stack size, the application's name for jps and jcmd, JDK 25's main
methods, and the +DEBUG trace. The Linux back end compares with `java`
itself; the Wine back end with what the test VM saw."""

import os
import subprocess
import tempfile
import unittest

import e2e
from e2e import LINUX, TEMURIN_25, WINE, Case, DisplayCase, have_display_tools, lines, only

MIB = 1024 * 1024


def run_java(java, *args, timeout=120):
    return subprocess.run([java, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          encoding="utf-8", errors="backslashreplace", timeout=timeout,
                          env={"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"})


def first_line(text):
    return text.splitlines()[0] if text else ""


def values(lines, word):
    """The values of the directives word among lines, in order."""
    return [line.split(" ", 1)[1] for line in lines if line.startswith(word + " ")]


class FailedMainTest(Case):

    def test_a_failed_main_ends_with_1_after_the_handler(self):
        cases = [
            # (behaviour, extra directives, exit code, back end or None for
            #  both, on Linux: standard output and texts on standard error,
            #  on Wine: the classes the handler got)
            ("throw", [], 1, None, "main throws\n",
             ['Exception in thread "main" java.lang.IllegalStateException: thrown from main',
              "\tat testapps.ThrowMain.main(ThrowMain.java:"], [b"java/lang/IllegalStateException"]),
            ("nomain", [], 1, None, "",
             ['Exception in thread "main" java.lang.NoClassDefFoundError: no/such/Main'],
             [b"java/lang/NoClassDefFoundError"]),
            ("nomethod", [], 1, None, "", ["java.lang.NoSuchMethodError", "main"],
             [b"java/lang/NoSuchMethodError"]),
            # 1 is no restart code for a failed main.
            ("throw", ["restartcode 1"], 1, None, "main throws\n", [], [b"java/lang/IllegalStateException"]),
            ("print", [], 0, None, None, [], []),
            # A crash reporter's handler that ends the VM has the last word
            # (Linux: compared with java below).
            ("throw", ["vmparam -Dtestvm.handler=exit:6"], 6, "wine", None, [],
             [b"java/lang/IllegalStateException"]),
        ]
        for console in (False, True) if WINE else (False,):
            program = self.install(console=console)
            for behaviour, extra, code, backend, stdout, printed, uncaught in cases:
                if backend not in (None, e2e.BACKEND):
                    continue
                with self.subTest(console=console, behaviour=behaviour, extra=extra):
                    self.directives(*self.app(behaviour, *extra), name=self.config_name(program))
                    result = self.launch(program=program)
                    self.assertCode(result, code)
                    if LINUX:
                        if stdout is not None:
                            self.assertEqual(result.stdout, stdout, result)
                        for text in printed:
                            self.assertIn(text, result.stderr)
                        continue
                    self.assertEqual(result.vm.log.all("uncaught"), uncaught, result)
                    self.assertEqual(len(result.vm.log.runs()), 1, result)
                    self.assertNoViolations(result)

    def test_every_ending_works_from_a_thread_with_the_stack_asked_for(self):
        for behaviour, code in (("exit:7", 7), ("thread-exit:9", 9), ("linger-exit:5", 5), ("throw", 1)):
            with self.subTest(behaviour):
                self.directives(*self.app(behaviour, "vmparam -Xss8m"))
                result = self.launch()
                self.assertCode(result, code)
                if WINE:
                    self.assertTrue(result.vm.log.all("thread")[0].startswith(b"new "), result)
                    self.assertNoViolations(result)

    @only("wine", "the test VM logs the stack it was created on")
    def test_xss_creates_the_vm_on_a_thread_of_that_size(self):
        cases = [
            # extra directives, launcher arguments, the VM's default stack
            # (JNI_GetDefaultJavaVMInitArgs), smallest stack (None: the first thread)
            ([], [], "0", None),  # as on Windows: the program's own first thread
            (["vmparam -Xss64m"], [], "0", 64 * MIB),
            ([], ["-J-Xss16m"], "0", 16 * MIB),
            (["vmparam -Xss64m", "vmparam -Xss2m"], [], "0", 2 * MIB),
            (["vmparam -Xss1k"], [], "0", 64 * 1024),
            (["vmparam -Xss"], [], "0", None),  # no size: the VM's to refuse
            ([], [], "3145728", 3 * MIB),  # without -Xss, the VM's default
            (["vmparam -Xss6m"], [], "3145728", 6 * MIB),
        ]
        for extra, arguments, default, smallest in cases:
            with self.subTest(extra=extra, arguments=arguments, default=default):
                self.directives(*self.app("print", *extra))
                result = self.launch(*arguments, env={"ZEMBRA_TESTVM_DEFAULTSTACK": default})
                self.assertCode(result, 0)
                threads = result.vm.log.all("thread")
                self.assertEqual(len(threads), 1, result)
                if smallest is None:
                    self.assertEqual(threads[0], b"first", result)
                else:
                    kind, size = threads[0].split()
                    self.assertEqual(kind, b"new", result)
                    self.assertGreaterEqual(int(size), smallest, result)
                    self.assertLess(int(size), smallest + 2 * MIB, result)
                self.assertIn("testvm main app/Main", result.stdout)
                self.assertNoViolations(result)


class DebugTraceTest(Case):

    def test_debug_names_the_directive_source_and_quotes_every_text(self):
        lines_ = self.app("print", 'vmparam -Dzembra.q=say "hi"')
        self.directives(*lines_)
        self.directives(*self.app("print"), name="other.config")
        bundled = self.bundle(list(self.app("print")))
        cases = [
            ([], None, 'Directives from the file beside the program, "%s"'
             % self.native(self.path(self.config_name()))),
            (["+CONFIG", "other.config"], None,
             'Directives from the +CONFIG file "%s"' % self.native(self.path("other.config"))),
            ([], bundled, 'Directives from the archive comment of "%s"' % self.native(bundled)),
        ]
        for arguments, program, source in cases:
            with self.subTest(source=source):
                result = self.launch("+DEBUG", *arguments, "", "two words", program=program)
                self.assertCode(result, 0)
                self.assertEqual(result.stdout.splitlines()[0], source, result)
                self.assertNotIn("(null)", result.stdout)
        result = self.launch("+DEBUG", "", "two words")
        trace = [line for line in lines(result.stdout) if "mainclass" in line]
        self.assertEqual(len(trace), 1, result)
        main = values(lines_, "mainclass")[0]
        self.assertTrue(trace[0].endswith(
            '"-Dsun.java.command=%s  two words" "-Dsun.java.launcher=SUN_STANDARD" %s '
            '"-Dtarvik.executable.path=%s" mainclass "%s" '
            'arguments "" "two words"' % (
                main, " ".join('"%s"' % o.replace('"', '\\"') for o in values(lines_, "vmparam")),
                self.native(self.program), main.replace(".", "/"))), trace[0])

    def test_a_javapath_heads_the_trace_line(self):
        extra = ["javapath " + os.path.join(e2e.JAVA_HOME, "lib", "server", "libjvm.so")] if LINUX else []
        lines_ = self.app("print", *extra)
        self.directives(*lines_)
        library = values(lines_, "javapath")[0]
        main = values(lines_, "mainclass")[0]
        trace = [line for line in lines(self.launch("+DEBUG").stdout) if "mainclass" in line]
        self.assertEqual(len(trace), 1)
        self.assertTrue(trace[0].startswith('javapath "%s" options "' % library), trace[0])
        self.assertTrue(trace[0].endswith(' mainclass "%s" arguments' % main.replace(".", "/")), trace[0])


@only("linux", "compares with the JDK's own launcher")
class JavaLikeTest(Case):
    def java(self, *args, **kwargs):
        return run_java(e2e.JAVA, *args, **kwargs)

    def test_the_main_thread_has_the_stack_that_xss_asks_for(self):
        # A recursion a million calls deep needs far more than 8 MiB.
        deep = "1000000"
        classpath = e2e.TESTAPPS_JAR + ":" + e2e.APP_JAR
        cases = [
            # (directives, launcher arguments, java options, depth, completes)
            ([], [], [], deep, False),
            (["vmparam -Xss256m"], [], ["-Xss256m"], deep, True),
            ([], ["-J-Xss256m"], ["-Xss256m"], deep, True),
            # The last -Xss counts, as with java.
            (["vmparam -Xss256m", "vmparam -Xss2m"], [], ["-Xss256m", "-Xss2m"], deep, False),
            # A small -Xss shrinks the main thread as it does with java.
            (["vmparam -Xss1m"], [], ["-Xss1m"], "20000", False),
            (["vmparam -Xss1m"], [], ["-Xss1m"], "5000", True),
        ]
        for directives, arguments, options, depth, completes in cases:
            with self.subTest(directives=directives, arguments=arguments):
                self.directives(*self.app("testapps.Recurse", *directives))
                ours = self.launch(*arguments, depth, timeout=120)
                theirs = self.java(*options, "-cp", classpath, "testapps.Recurse", depth)
                for result in (ours, theirs):
                    if completes:
                        self.assertRan(result, "depth %s\n" % depth)
                    else:
                        self.assertEqual(result.returncode, 1, result.stderr[-2000:])
                        self.assertEqual(first_line(result.stderr),
                                         'Exception in thread "main" java.lang.StackOverflowError')

    def test_the_stack_overflows_as_deep_as_with_java(self):
        # The depth at which the main thread's stack overflows, with -Xss
        # and with the VM's default (interpreted, so that the JIT does not
        # change the frames' sizes); the launcher's own frames below main
        # may cost a few.
        classpath = e2e.TESTAPPS_JAR + ":" + e2e.APP_JAR
        for home in (e2e.JAVA_HOME, TEMURIN_25):
            if not os.path.exists(os.path.join(home, "bin", "java")):
                continue
            for options in ([], ["-Xss2048k"], ["-Xss512k"], ["-Xss16m"]):
                with self.subTest(home=home, options=options):
                    self.directives(*self.app("testapps.Recurse",
                                              *("vmparam " + o for o in ["-Xint", *options])))
                    depths = []
                    for result in (self.launch("overflow", env={"JAVA_HOME": home}),
                                   run_java(os.path.join(home, "bin", "java"), "-Xint", *options,
                                            "-cp", classpath, "testapps.Recurse", "overflow")):
                        self.assertEqual(result.returncode, 0, result.stderr)
                        depths.append(int(result.stdout.split()[1]))
                    self.assertLess(abs(depths[0] - depths[1]), depths[1] / 100, depths)

    def test_the_system_properties_are_javas(self):
        # Every property but the launcher's own, sun.java.launcher among them.
        # Under AddressSanitizer, whose shadow memory holds the low addresses,
        # the VM places its heap elsewhere and says so in one property.
        classpath = e2e.TESTAPPS_JAR + ":" + e2e.APP_JAR
        ignored = ("tarvik.",) + (("java.vm.compressedOopsMode=",) if "ASAN_OPTIONS" in os.environ else ())
        for home in (e2e.JAVA_HOME, TEMURIN_25):
            if not os.path.exists(os.path.join(home, "bin", "java")):
                continue
            with self.subTest(home=home):
                self.directives(*self.app("testapps.PropertyDump"))
                env = self.environment(JAVA_HOME=home)
                ours = self.launch("an argument", env=env)
                theirs = subprocess.run(
                    [os.path.join(home, "bin", "java"), "-cp", classpath, "testapps.PropertyDump", "an argument"],
                    cwd=self.dir, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, encoding="utf-8")
                self.assertEqual(ours.returncode, 0, ours.stderr)
                ours_lines = [line for line in lines(ours.stdout) if not line.startswith(ignored)]
                self.assertIn("sun.java.launcher=SUN_STANDARD", ours_lines)
                self.assertEqual(ours_lines, [line for line in lines(theirs.stdout) if not line.startswith(ignored)])

    def test_a_vm_that_cannot_be_created_says_why_in_its_error_line(self):
        # The VM's own lines reach the streams that java gives them; the
        # failure quotes the VM's error line, not what follows it.
        java_own = ("Error: Could not create the Java Virtual Machine.\n",
                    "Error: A fatal exception has occurred. Program will exit.\n")
        cases = [
            # (runtime, VM options, the reason quoted)
            (TEMURIN_25, ["-Djava.security.manager=allow"],
             "java.lang.Error: A command line option has attempted to allow or enable the Security Manager."
             " Enabling a Security Manager is not supported."),
            (TEMURIN_25, ["-Xnosuchoption"], "Unrecognized option: -Xnosuchoption"),
            (e2e.JAVA_HOME, ["-Xnosuchoption"], "Unrecognized option: -Xnosuchoption"),
            (e2e.JAVA_HOME, ["-XX:+UseG1GCX"], "Unrecognized VM option 'UseG1GCX'"),  # then a suggestion
            (e2e.JAVA_HOME, ["-Xss1k"], "The Java thread stack size specified is too small. Specify at least 136k"),
        ]
        for home, options, reason in cases:
            if not os.path.exists(os.path.join(home, "bin", "java")):
                continue
            with self.subTest(home=home, options=options):
                self.directives(*self.app("testapps.Hello", *("vmparam " + o for o in options)))
                ours = self.launch(env={"JAVA_HOME": home})
                theirs = run_java(os.path.join(home, "bin", "java"), *options, "-cp", e2e.TESTAPPS_JAR,
                                  "testapps.Hello")
                self.assertEqual(theirs.returncode, 1, theirs)
                self.assertEqual((ours.returncode, ours.stdout),
                                 (e2e.FAILED, theirs.stdout + "VM creation failed: %s\n" % reason), ours.stderr)
                java_stderr = theirs.stderr
                for line in java_own:
                    java_stderr = java_stderr.replace(line, "")
                self.assertEqual(ours.stderr, java_stderr)

    def test_an_exception_from_main_goes_to_the_handler_and_ends_with_1(self):
        classpath = e2e.TESTAPPS_JAR + ":" + e2e.APP_JAR
        cases = [
            # (main class, arguments, standard error is java's to the byte)
            ("testapps.ThrowMain", [], True),
            ("testapps.CrashReporter", [], True),   # the default handler reports it
            ("testapps.CrashReporter", ["exit"], True),  # the handler ends the VM with 5
            ("no.such.Main", [], False),
            ("testapps.Report", [], False),  # no main method
        ]
        for main_class, arguments, same_error in cases:
            with self.subTest(main_class=main_class, arguments=arguments):
                self.directives(*self.app(main_class))
                ours = self.launch(*arguments)
                theirs = self.java("-cp", classpath, main_class, *arguments)
                self.assertEqual((ours.returncode, ours.stdout), (theirs.returncode, theirs.stdout), ours.stderr)
                self.assertNotEqual(ours.returncode, 0)
                if same_error:
                    self.assertEqual(ours.stderr, theirs.stderr)
                else:
                    # java's launcher words these itself; the launcher hands
                    # the VM's error to the thread group's handler.
                    self.assertRegex(first_line(ours.stderr),
                                     r'^Exception in thread "main" java\.lang\.(NoClassDefFoundError: no/such/Main'
                                     r'|NoSuchMethodError: .*main)')

    def test_jps_and_jcmd_name_the_application(self):
        jps = os.path.join(e2e.JAVA_HOME, "bin", "jps")
        jcmd = os.path.join(e2e.JAVA_HOME, "bin", "jcmd")
        self.directives(*self.app("testapps.Waiter"))
        classpath = e2e.TESTAPPS_JAR + ":" + e2e.APP_JAR
        started = [subprocess.Popen(command, env=self.environment(), cwd=self.dir, stdin=subprocess.PIPE,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, encoding="utf-8")
                   for command in ([self.program, "doc one.txt", "-J-Xmx64m", "x"],
                                   [e2e.JAVA, "-Xmx64m", "-cp", classpath, "testapps.Waiter", "doc one.txt", "x"])]
        self.addCleanup(lambda: [p.kill() for p in started if p.poll() is None])
        seen = []
        for process in started:
            self.assertEqual(process.stdout.readline(), "ready\n")
            listed = run_java(jps, "-l").stdout
            names = [line.split(" ", 1)[1] for line in lines(listed) if line.split(" ", 1)[0] == str(process.pid)]
            command = [line for line in lines(run_java(jcmd, str(process.pid), "VM.command_line").stdout)
                       if line.startswith("java_command:")]
            seen.append((names, command))
            process.kill()
            process.communicate()
        self.assertEqual(seen[0], (["testapps.Waiter"], ["java_command: testapps.Waiter doc one.txt x"]))
        self.assertEqual(seen[0], seen[1])


# Main classes in the forms JDK 25's launcher accepts, and what each prints.
JEP512_SOURCES = {
    "InstanceMain": 'class InstanceMain { void main() { System.out.println("instance, no arguments"); } }',
    "InstanceArgs": 'class InstanceArgs { void main(String[] a) { System.out.println("instance " + a.length); }'
                    ' void main() { System.out.println("not this one"); } }',
    # main(String[]) first, whether static or not.
    "StaticNoArgs": 'class StaticNoArgs { static void main() { System.out.println("not this one"); }'
                    ' void main(String[] a) { System.out.println("instance with arguments " + a.length); } }',
    "PlainStatic": 'class PlainStatic { static void main() { System.out.println("static, no arguments"); } }',
    # A private main does not count; an inherited protected one does.
    "Base": 'class Base { protected void main() { System.out.println("inherited by " + getClass().getName()); } }',
    "Derived": 'class Derived extends Base { private static void main(String[] a) { System.out.println("no"); } }',
    "PrivateConstructor": 'class PrivateConstructor { private PrivateConstructor() {} void main() {} }',
    "ThrowingConstructor": 'class ThrowingConstructor { ThrowingConstructor() {'
                           ' throw new IllegalStateException("from the constructor"); } void main() {} }',
    "NoMain": 'class NoMain { void mainly() {} }',
}


@only("linux", "compares with the JDK's own launcher")
class MainMethodTest(Case):

    def compile(self, javac, release, names):
        folder = tempfile.mkdtemp(dir=self.dir)
        sources = []
        for name in names:
            path = os.path.join(folder, name + ".java")
            with open(path, "w") as out:
                out.write(JEP512_SOURCES[name])
            sources.append(path)
        result = subprocess.run([javac, "--release", release, "-d", folder, *sources],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, encoding="utf-8")
        self.assertEqual(result.returncode, 0, result.stderr)
        return folder

    def compare(self, java_home, folder, name):
        self.directives("mainclass " + name, "addpath " + folder)
        ours = self.launch("a", "b", env={"JAVA_HOME": java_home})
        theirs = run_java(os.path.join(java_home, "bin", "java"), "-cp", folder, name, "a", "b")
        self.assertEqual((ours.returncode, ours.stdout), (theirs.returncode, theirs.stdout),
                         ours.stderr + " / " + theirs.stderr)
        return ours

    @unittest.skipUnless(os.path.exists(os.path.join(TEMURIN_25, "bin", "java")), "no JDK 25 on this machine")
    def test_jdk_25_finds_main_as_its_launcher_does(self):
        folder = self.compile(os.path.join(TEMURIN_25, "bin", "javac"), "25", JEP512_SOURCES)
        for name in JEP512_SOURCES:
            if name == "Base":
                continue
            with self.subTest(name=name):
                result = self.compare(TEMURIN_25, folder, name)
                if name == "ThrowingConstructor":
                    self.assertEqual(first_line(result.stderr),
                                     'Exception in thread "main" java.lang.IllegalStateException: from the constructor')

    def test_older_runtimes_take_only_the_static_main_with_arguments(self):
        # An instance main that JDK 17's launcher does not take: both end with 1.
        JEP512_SOURCES["Old"] = 'class Old { void main(String[] a) { System.out.println("instance"); } }'
        folder = self.compile(os.path.join(e2e.JAVA_HOME, "bin", "javac"), "17", ["Old"])
        self.directives("mainclass Old", "addpath " + folder)
        result = self.launch()
        self.assertEqual((result.returncode, result.stdout), (1, ""), result.stderr)
        self.assertIn("java.lang.NoSuchMethodError", first_line(result.stderr))
        self.assertEqual(run_java(e2e.JAVA, "-cp", folder, "Old").returncode, 1)


@only("wine", "only the Windows programs show a box")
@unittest.skipUnless(have_display_tools(), "Xvfb and xdotool are not installed")
class ExceptionBoxTest(DisplayCase):
    """Without a console nobody sees standard error: a box tells the user."""

    display_prefix = "e2e-wine-display-main"

    def test_a_failed_main_shows_a_box_in_the_users_language(self):
        self.directives(*self.app("throw"))
        for lang, title in (("en", "Launch Failure"), ("es", "Fallo de inicio")):
            with self.subTest(lang=lang):
                self.fresh_log()
                process = self.start_raw([e2e.WINE_RUN, self.program], lang)
                code, _, err = self.close_box(title, process, "exception-box-%s.png" % lang)
                self.assertEqual(code, 1, err)
                # The handler ran before the box, as it does with a console.
                self.assertEqual(self.vm_log().all("uncaught"), [b"java/lang/IllegalStateException"])

    def test_on_a_console_no_box_waits(self):
        program = self.install(console=True)
        self.directives(*self.app("throw"), name=self.config_name(program))
        result = self.launch(program=program, console=True, env=self.language("en"),
                             shows_text=True)
        self.assertCode(result, 1)
        self.assertEqual(result.vm.log.all("uncaught"), [b"java/lang/IllegalStateException"], result)
        self.assertIsNone(self.display.find_window("Launch Failure", timeout=1))


if __name__ == "__main__":
    unittest.main()
