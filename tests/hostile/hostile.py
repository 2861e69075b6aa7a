"""Shared fixture of the hostile-input tests: the end-to-end fixture of
tests/e2e (a fresh folder with a copy of the launcher and its own TMPDIR),
plus the checks that every hostile launch must pass whatever it is fed:
the process ends by itself within a time bound, is not killed by a signal,
leaves no crash report, and leaves the temporary folder exactly as it found
it (a file of somebody else's included).

Under a sanitizer build the launches that never load a VM also run with
LeakSanitizer; the ones that do run without it, since its scan at exit
cannot stop the JVM's threads.
"""

import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

import zembra  # noqa: E402
from zembra import FAILED, LauncherTest, facts, lines, vm_arguments, wait_for  # noqa: E402,F401

# Seconds a single launch may take. A JVM start takes well under a second
# here; the bounds leave room for a loaded machine and a sanitizer build,
# not for work that grows with the square of the input.
QUICK = 15
SLOW = 60

# Present in the temporary folder before every launch; it is not the
# launcher's, so the launcher must leave it alone.
FOREIGN_TEMP = "JEnforeign.tmp"


def sanitizer_options(vm):
    """ASAN_OPTIONS for one launch: leak checks only where no VM runs."""
    base = os.environ.get("ASAN_OPTIONS", "")
    kept = [part for part in base.split(":") if part and not part.startswith("detect_leaks=")]
    kept.append("detect_leaks=0" if vm else "detect_leaks=1")
    return ":".join(kept)


class HostileTest(LauncherTest):

    def setUp(self):
        super().setUp()
        self.write("tmp/" + FOREIGN_TEMP, "not the launcher's\n")

    def environment(self, vm=True, **extra):
        extra.setdefault("ASAN_OPTIONS", sanitizer_options(vm))
        return super().environment(**extra)

    def run_launcher(self, *args, vm=True, bound=QUICK, env=None, cwd=None, program=None, **popen):
        """Runs the launcher like LauncherTest.launch, and checks what every
        hostile launch must satisfy. Returns the finished process, with its
        output as bytes (exact, whatever it holds) and the seconds it took."""
        before = self.temp_files()
        start = time.monotonic()
        try:
            result = subprocess.run([program or self.program, *args], cwd=cwd or self.dir,
                                    env=env if env is not None else self.environment(vm=vm),
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    timeout=bound + 10, **popen)
        except subprocess.TimeoutExpired:
            self.fail("the launch did not end within %d s: %r" % (bound + 10, args[:3]))
        result.seconds = time.monotonic() - start
        self.assertNoCrash(result)
        self.assertLess(result.seconds, bound, "the launch took %.1f s" % result.seconds)
        self.assertEqual(self.temp_files(), before, "the temporary folder changed")
        return result

    def assertNoCrash(self, result):
        stderr = result.stderr.decode("utf-8", "backslashreplace")
        if result.returncode < 0:
            self.fail("killed by %s: %s" % (signal.Signals(-result.returncode).name, stderr[-2000:]))
        for marker in ("AddressSanitizer", "LeakSanitizer", "runtime error:", "A fatal error has been detected"):
            self.assertNotIn(marker, stderr)
        reports = [name for name in os.listdir(self.dir) if name.startswith(("hs_err_pid", "core"))]
        self.assertEqual(reports, [], "crash reports left behind")

    def assertFailed(self, result, message):
        """Failed before the VM ran: exactly the message (bytes or text) on
        standard output, nothing else, exit code -2."""
        if isinstance(message, str):
            message = message.encode("utf-8")
        self.assertEqual((result.returncode, result.stdout), (FAILED, message + b"\n"),
                         result.stderr[-2000:])

    def assertPrinted(self, result, stdout, code=0):
        """Ran the application: its exact output (text) and exit code."""
        self.assertEqual((result.returncode, result.stdout.decode("utf-8", "backslashreplace")),
                         (code, stdout), result.stderr[-2000:])

    def output(self, result):
        return result.stdout.decode("utf-8", "backslashreplace")


def cut(message):
    """A formatted failure message as the launcher shows it: at most 4095
    bytes."""
    return message.encode("utf-8")[:4095]
