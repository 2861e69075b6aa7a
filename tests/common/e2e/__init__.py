"""The end-to-end runner: one way to launch the program and look at what
happened, with two back ends chosen by ZEMBRA_BACKEND (set by CMake):

  linux  the Linux program ZembraW with the real JVM of JAVA_HOME, running
         the Java test applications (tests/java)
  wine   the Windows programs ZembraW.exe and Zembra.exe under Wine
         (tests/wine/run-wine.sh, the build tree's prefix) with the test VM
         library (tests/testvm) as the Java runtime

A test derives from Case and writes its case table once; path style,
line ends, languages and the test application follow the back end:

    class ExitTest(Case):
        def test_exit_codes(self):
            for behaviour, code in (("exit:7", 7), ("throw", 1)):
                with self.subTest(behaviour):
                    self.directives(*self.app(behaviour))
                    self.assertEqual(self.launch("doc").code, code)

        @only("linux", "the test VM has no class loading to log")
        def test_something_linux_only(self): ...

Case (a unittest.TestCase)
  Each test gets a fresh folder self.dir with the launcher copied into it
  (self.program: "ZembraW" / "ZembraW.exe"; a class with console = True
  gets "Zembra" / "Zembra.exe", on Linux the same program under that name),
  and a folder self.tmp below it, the launcher's temporary folder on Linux
  and, on Wine, in launches on a console (cmd sets TMP and TEMP there).
  self.path(*parts)       a Linux path in the test folder
  self.native(path)       the path as the program sees it (Wine: Z:\\...)
  self.write(name, data)  writes a file (text or bytes) in the folder
  self.directives(*lines, name=None)
                          writes a directive file (CRLF line ends on Wine);
                          name defaults to the program's "<name>.config"
  self.app(behaviour="print", *extra, runtime=True)
                          the directives that start the test application
                          with a behaviour, then the extra directives; with
                          runtime False the Wine back end leaves out the
                          javapath (the launcher must find a runtime itself).
                          Behaviours: print (prints its arguments and
                          properties), exit:N, thread-exit:N, linger,
                          linger-exit:N, throw, nomain, nomethod,
                          create-abort (the VM dies while being created).
                          On Linux a Java class name runs that test
                          application.
  self.install(name=None, console=False)
                          copies the launcher in once more; its Linux path
  self.environment(**extra)  the launch environment with extra variables
  self.language(lang)     variables that give the user language "en", "es"
                          or "de" (merge them into env)
  self.launch(*args, env=None, program=None, cwd=None, timeout=60,
              console=False, stdout=None, preexec=None)
                          runs the program and waits; returns a Result.
                          env: extra variables on top of environment().
                          console (Wine): run it inside cmd on a
                          pseudo-terminal whose console has a title, so the
                          console program finds a console; on Linux the
                          flag changes nothing. stdout: a file object to
                          take standard output instead of a pipe.
  self.start(*args, env=None, program=None, preexec=None)
                          starts the program without waiting (Popen with
                          pipes, text mode); killed at the end of the test
  self.bundle(directives, jar=None, output=None, console=False)
                          a single-file program made with zembundle from
                          the launcher and jar (Linux: the test
                          applications, Wine: a small archive), directives
                          (a list of lines) as the comment; its Linux path
  self.temp_folder()      (native, Linux) path of the temporary folder of
                          a plain launch (Wine: the Wine user's, shared)
  self.temp_files()       the names in self.tmp
  assertFailure(result, message)  failed before the VM ran: exit code -2
                          (FAILED) and the message line on standard output
                          (exactly on Linux; among the lines on a Wine
                          console, where the program ran through cmd)
  assertRan(result, stdout, code=0)  (Linux) exactly this output and code
                          (of a Result or a subprocess.CompletedProcess)
  assertCode(result, code), assertNoViolations(result) (Wine: the test VM
                          saw only calls it expects)

Result
  code                    the exit code (254 is -2: FAILED)
  stdout, stderr          text (UTF-8, CR LF read as LF, terminal escapes
                          removed for a console launch)
  out, err                the same as bytes, unchanged (out: the terminal
                          text for a console launch)
  seconds                 how long the launch took
  on_console              the launch ran on a Wine console
  vm                      what the VM saw, a VmView

VmView
  options                 the VM options, in order (Linux: the JVM's input
                          arguments as the test application prints them,
                          without the ones the JVM takes for itself such as
                          -Djava.class.path; Wine: every option given)
  args                    the arguments main received
  properties              dict: Linux: the launcher's properties, the class
                          path and copied variables the application prints;
                          Wine: every -Dname=value option
  log                     Wine: the test VM's log (a VmLog); Linux: None
  (On Linux only the print behaviour reports: other applications leave
  options, args and properties empty.)

Markers and helpers
  only(backend, reason)   decorator: the test or class runs on one back
                          end only; the reason says why
  BACKEND, LINUX, WINE    the back end in use
  FAILED                  254, the exit code of a launch that failed
  free_port()             a TCP port of 127.0.0.1 nobody listens on
  wait_for(predicate, timeout=20, what=None, step=0.05)
                          polls until predicate answers true and returns
                          its answer; on timeout raises AssertionError when
                          what names the condition, else returns the answer
  LocalListener, RecordingListener, ClosingListener
                          TCP listeners on 127.0.0.1 standing for a running
                          instance (accept on a thread; close())
  lines(text), facts(text, prefix), vm_arguments(text)
                          read the test applications' printed facts
  Wine only: windows_path(path), wine_command(args, env=None, ...),
  reg(*args), reg_value(key, name=None), reg_delete_key(key), VmLog,
  console_text(raw), plain_letters(text), locale_folder(), XDisplay,
  DisplayCase (a Case whose programs show windows on an Xvfb display),
  have_display_tools()

Environment (set by CMake):
  ZEMBRA_BACKEND          linux or wine
  ZEMBRA_PROGRAM          the (GUI) program
  ZEMBRA_CONSOLE_PROGRAM  Wine: the console program Zembra.exe
  ZEMBRA_BUNDLER          zembundle (a Windows program in the Wine builds)
  ZEMBRA_APP_JAR, ZEMBRA_TESTAPPS_JAR, ZEMBRA_BADASSOC_JAR, ZEMBRA_DEMO,
  JAVA_HOME               Linux: the Java parts and the JDK
  ZEMBRA_TESTVM, ZEMBRA_WINE, ZEMBRA_BUILD, ZEMBRA_REG_VIEW
                          Wine: testvm.dll, run-wine.sh, the build tree
                          (holds the prefix), the registry view (32 or 64)

Modules: backend (the back end, the built files, only), case (Case),
results (Result, VmView), vmlog (VmLog), text (reading printed output),
waiting (wait_for, stop_at_cleanup), listeners, wine, registry, display
(XDisplay, DisplayCase). Every name is also importable from e2e itself.
"""

from .backend import (APP_JAR, BACKEND, BADASSOC_JAR, BUILD, BUNDLER, CONSOLE_PROGRAM, DEMO,
                      EXE_SUFFIX, FAILED, JAVA, JAVA_HOME, JDK_17, LINUX, PATH_SEPARATOR, PROGRAM, REG_VIEW,
                      TEMURIN_25, TESTAPPS_JAR, TESTVM, UNEXPECTED_JNI_EXIT, WINE, WINE_RUN,
                      only)
from .case import Case
from .display import DisplayCase, XDisplay, have_display_tools
from .listeners import ClosingListener, LocalListener, RecordingListener, free_port
from .registry import reg, reg_delete_key, reg_value
from .results import Result, VmView
from .text import console_text, facts, lines, plain_letters, unescape, vm_arguments
from .vmlog import VmLog
from .waiting import stop_at_cleanup, wait_for
from .wine import language, locale_folder, wine_base_environment, wine_command, wine_temp_folder, windows_path

__all__ = [
    "APP_JAR", "BACKEND", "BADASSOC_JAR", "BUILD", "BUNDLER", "CONSOLE_PROGRAM", "DEMO",
    "EXE_SUFFIX", "FAILED", "JAVA", "JAVA_HOME", "JDK_17", "TEMURIN_25", "LINUX", "PATH_SEPARATOR",
    "PROGRAM", "REG_VIEW", "TESTAPPS_JAR", "TESTVM", "UNEXPECTED_JNI_EXIT", "WINE", "WINE_RUN",
    "only", "Case", "DisplayCase", "XDisplay", "have_display_tools", "ClosingListener",
    "LocalListener", "RecordingListener", "free_port", "reg", "reg_delete_key", "reg_value",
    "Result", "VmView", "console_text", "facts", "lines", "plain_letters", "unescape",
    "vm_arguments", "VmLog", "stop_at_cleanup", "wait_for", "language", "locale_folder",
    "wine_base_environment", "wine_command", "wine_temp_folder", "windows_path",
]
