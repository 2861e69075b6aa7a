"""Termination signals: the export file goes, and the launcher ends as the
signal would, whether it comes before the VM exists or while a VM started
with -Xrs (which leaves the signals alone) runs. On Wine: Ctrl+C on the
console before the VM exists."""

import os
import shlex
import signal
import subprocess
import unittest

from e2e import WINE_RUN, Case, free_port, only, wait_for
from peers import full_backlog

SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)


LINUX_SIGNALS = "POSIX signals; Windows has Ctrl+C on a console"


class SignalTest(Case):

    def ended_by(self, process, sig, ready):
        """Waits until ready() holds, sends sig, and checks that the process
        ended by it with the temporary folder empty."""
        wait_for(ready, what="the launcher to get going")
        process.send_signal(sig)
        process.communicate(timeout=30)
        self.assertEqual(process.returncode, -sig)
        self.assertEqual(self.temp_files(), [])

    @only("linux", LINUX_SIGNALS)
    def test_before_the_vm_exists(self):
        # The export file is written first; the forward then waits on a
        # peer that never takes the connection.
        peer = full_backlog(self)
        self.directives(*self.app("print", "exportenv", "socket %d" % peer.getsockname()[1]))
        for sig in SIGNALS:
            with self.subTest(signal=sig.name):
                process = self.start("+SHELL", "doc.txt")
                self.ended_by(process, sig, lambda: self.temp_files() != [])

    @only("linux", LINUX_SIGNALS)
    def test_an_ignored_signal_stays_ignored(self):
        peer = full_backlog(self)
        self.directives(*self.app("print", "exportenv", "socket %d" % peer.getsockname()[1]))
        process = self.start("+SHELL", "doc.txt",
                             preexec=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
        wait_for(lambda: self.temp_files() != [], what="the export file")
        process.send_signal(signal.SIGHUP)
        with self.assertRaises(subprocess.TimeoutExpired):
            process.wait(timeout=1)
        self.ended_by(process, signal.SIGTERM, lambda: True)

    @only("linux", LINUX_SIGNALS)
    def test_while_a_vm_with_reduced_signal_use_runs(self):
        for sig in SIGNALS:
            with self.subTest(signal=sig.name):
                ready = self.path("ready-" + sig.name)
                self.directives(*self.app("testapps.ListenerApp", "exportenv", "vmparam -Xrs",
                                          "socket %d" % free_port(),
                                          "vmparam -Dzembra.test.out=" + self.path("out"),
                                          "vmparam -Dzembra.test.ready=" + ready))
                process = self.start()
                self.ended_by(process, sig, lambda: os.path.exists(ready))

    @only("linux", LINUX_SIGNALS)
    def test_the_vm_handles_them_itself_otherwise(self):
        # Without -Xrs the VM runs its shutdown and ends through the exit
        # hook, with 128 plus the signal's number.
        ready = self.path("ready")
        self.directives(*self.app("testapps.ListenerApp", "exportenv", "socket %d" % free_port(),
                                  "vmparam -Dzembra.test.out=" + self.path("out"),
                                  "vmparam -Dzembra.test.ready=" + ready))
        process = self.start()
        wait_for(lambda: os.path.exists(ready), what="the application")
        process.send_signal(signal.SIGTERM)
        process.communicate(timeout=30)
        self.assertEqual(process.returncode, 128 + signal.SIGTERM)
        self.assertEqual(self.temp_files(), [])

    @only("wine", "a console's Ctrl+C; the Linux launcher gets signals")
    def test_ctrl_c_before_the_vm_exists(self):
        # The export file is written, then the forward waits on a peer whose
        # accept queue is full; Ctrl+C on the console ends the launch. The
        # console program is the console's only program here: under a cmd,
        # the cmd may end at the Ctrl+C first, and the closing terminal then
        # kills the launcher while it removes the file. The export file is
        # in the Wine user's temporary folder, told from other tests' files
        # by a variable of its own.
        peer = full_backlog(self)
        program = self.install(console=True)
        mark = "ZEMBRA_T_MARK=%d-%s" % (os.getpid(), os.path.basename(self.dir))
        self.directives(*self.app("print", "exportenv", "socket %d" % peer.getsockname()[1]),
                        name=self.config_name(program))
        _, temp = self.temp_folder()

        def exported():
            found = []
            for name in os.listdir(temp):
                try:
                    with open(os.path.join(temp, name), "rb") as f:
                        if mark.encode() in f.read():
                            found.append(name)
                except OSError:
                    pass  # gone, or not a file
            return found

        self.fresh_log()
        command = ["script", "-qec", shlex.join([WINE_RUN, program, "+SHELL", "doc.txt"]), "/dev/null"]
        process = subprocess.Popen(command, env=self.environment(ZEMBRA_T_MARK=mark.split("=", 1)[1]),
                                   cwd=self.dir, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        self.addCleanup(process.kill)
        files = wait_for(exported, timeout=30, what="the export file")
        process.stdin.write(b"\x03")
        process.stdin.flush()
        process.communicate(timeout=30)
        self.assertEqual([name for name in files if os.path.exists(os.path.join(temp, name))], [],
                         "the export file stayed")
        self.assertFalse(self.vm_log().has("create"))


if __name__ == "__main__":
    unittest.main()
