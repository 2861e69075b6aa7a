"""Shared fixture of the hostile-input tests, on the end-to-end runner
(the e2e package) with either back end: a fresh folder with the launcher
(on Wine the console program, run on a console whose cmd points TMP and TEMP at the
test's own temporary folder), plus the checks that every hostile launch
must pass whatever it is fed: the process ends by itself within a time
bound, is not killed, leaves no crash report and no sanitizer report, the
test VM saw only calls it expects, and the temporary folder holds exactly
what it held before (a file of somebody else's included), so that every
export file made during the launch is gone.

Under a sanitizer build the launches that never load a VM also run with
LeakSanitizer; the ones that do run without it, since its scan at exit
cannot stop the JVM's threads.
"""

import os
import signal
import subprocess

from e2e import FAILED, LINUX, WINE, Case

# Seconds a single launch may take. A JVM start takes well under a second
# here, Wine starts slowly under load; the bounds leave room for a loaded
# machine and a sanitizer build, not for work that grows with the square of
# the input.
QUICK = 15 if LINUX else 30
SLOW = 60

# Present in the temporary folder before every launch; it is not the
# launcher's, so the launcher must leave it alone.
FOREIGN_TEMP = "JEnforeign.tmp"

# The longest failure message the launcher shows, in bytes.
CUT = 4095


def cut(message):
    """A formatted failure message as the launcher shows it."""
    return message.encode("utf-8")[:CUT]


def sanitizer_options(vm):
    """ASAN_OPTIONS for one launch: leak checks only where no VM runs."""
    base = os.environ.get("ASAN_OPTIONS", "")
    kept = [part for part in base.split(":") if part and not part.startswith("detect_leaks=")]
    kept.append("detect_leaks=0" if vm else "detect_leaks=1")
    return ":".join(kept)


class HostileCase(Case):

    console = True

    def setUp(self):
        super().setUp()
        self.write("tmp/" + FOREIGN_TEMP, "not the launcher's\n")

    def hostile_launch(self, *args, vm=True, bound=QUICK, env=None, cwd=None, program=None,
                       preexec=None):
        """Runs the launcher and checks what every hostile launch must
        satisfy; returns the Result. vm: whether a VM may be created (the
        leak check runs only where none is)."""
        extra = dict(env or {})
        if LINUX:
            extra.setdefault("ASAN_OPTIONS", sanitizer_options(vm))
        before = self.temp_files()
        try:
            result = self.launch(*args, env=extra, cwd=cwd, program=program, timeout=bound + 30,
                                 console=True, preexec=preexec)
        except subprocess.TimeoutExpired:
            self.fail("the launch did not end within %d s: %r" % (bound + 30, [a[:40] for a in args[:3]]))
        self.assertNoCrash(result)
        self.assertLess(result.seconds, bound, "the launch took %.1f s" % result.seconds)
        self.assertEqual(self.temp_files(), before, "the temporary folder changed")
        return result

    def assertNoCrash(self, result):
        if result.code < 0:
            self.fail("killed by %s: %s" % (signal.Signals(-result.code).name, result.stderr[-2000:]))
        for marker in ("AddressSanitizer", "LeakSanitizer", "runtime error:", "A fatal error has been detected"):
            self.assertNotIn(marker, result.stderr)
        reports = [name for name in os.listdir(self.dir) if name.startswith(("hs_err_pid", "core"))]
        self.assertEqual(reports, [], "crash reports left behind")
        self.assertNoViolations(result)

    def assertFailed(self, result, message):
        """Failed before the VM ran: exactly the message (bytes or text) on
        standard output, nothing else, exit code -2. A Wine console wraps
        the line at its width, so there the line ends are dropped before
        the comparison."""
        if isinstance(message, str):
            message = message.encode("utf-8")
        if WINE:
            self.assertTrue(result.out.endswith(b"\n"), result)
            self.assertEqual((result.code, result.out.replace(b"\n", b"")), (FAILED, message), result)
            self.assertFalse(result.vm.log.has("create"), result)
        else:
            self.assertEqual((result.code, result.out), (FAILED, message + b"\n"), result.stderr[-2000:])

    def hello(self, *extra):
        """Directives that run the smallest application with the
        environment exported (and, on Wine, the export file read back)."""
        if LINUX:
            return self.app("testapps.Hello", "exportenv", *extra)
        return self.app("print", "exportenv", "vmparam -Dtestvm.readfile=tarvik.exportenv", *extra)

    def assertHello(self, result):
        """The application of hello() ran to its end: Linux: exactly its
        greeting; Wine: main called and the VM destroyed, with the export
        file made in the test's temporary folder (and, as checked, gone)."""
        if LINUX:
            self.assertEqual((result.code, result.stdout), (0, "Hello, world\n"), result)
            return
        self.assertEqual(result.code, 0, result)
        self.assertEqual(result.vm.log.all("main"), [b"app/Main"], result)
        self.assertTrue(result.vm.log.has("destroy"), result)
        files = result.vm.log.all("file")
        self.assertEqual(len(files), 1, result)
        self.assertEqual(files[0].decode().lower().rsplit("\\", 1)[0], self.native(self.tmp).lower(), result)
