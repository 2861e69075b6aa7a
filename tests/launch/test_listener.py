"""The command listener of zembra-app.jar, under a plain java command: what
it accepts and from whom, what it drops, that idle clients do not delay a
document, and that neither a bad peer nor a failing handler stops it."""

import os
import pwd
import resource
import shutil
import socket
import subprocess
import tempfile
import time
import unittest

from e2e import (APP_JAR, JAVA, PROGRAM, TESTAPPS_JAR, free_port, only, stop_at_cleanup,
                 wait_for)
from stranger import make_stranger, run_as


def cpu_seconds(pid):
    """User and system time that a process has used so far."""
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


@only("linux", "it runs the Java library under the real JVM")
class ListenerTest(unittest.TestCase):

    def setUp(self):
        self.dir = os.path.realpath(tempfile.mkdtemp(prefix="zembra-listener-"))
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        self.out = os.path.join(self.dir, "received.txt")
        self.ready = os.path.join(self.dir, "ready")

    def start_listener(self, properties):
        command = [JAVA, "-cp", TESTAPPS_JAR + os.pathsep + APP_JAR,
                   "-Dzembra.test.out=" + self.out, "-Dzembra.test.ready=" + self.ready]
        command += ["-D%s=%s" % item for item in properties.items()]
        process = subprocess.Popen(command + ["testapps.ListenerApp"], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, encoding="utf-8",
                                   env={"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"})
        stop_at_cleanup(self, process)
        return process

    def received(self):
        if not os.path.exists(self.out):
            return ""
        with open(self.out, encoding="utf-8") as got:
            return got.read()

    def send(self, data, port):
        """Sends a command as the launcher does: ends its side, then waits
        until the listener has closed the connection."""
        with socket.create_connection(("127.0.0.1", port)) as connection:
            try:
                connection.sendall(data)
                connection.shutdown(socket.SHUT_WR)
                connection.settimeout(10)
                while connection.recv(65536):
                    pass
            except ConnectionResetError:
                pass  # the listener may close an oversized command early

    def start_ready(self, properties):
        listener = self.start_listener(properties)
        wait_for(lambda: os.path.exists(self.ready) or listener.poll() is not None, what="the listener")
        self.assertIsNone(listener.poll(), "the listener ended early")
        return listener

    def finish(self, listener, port, ignored):
        stdout, stderr = listener.communicate(timeout=30)
        self.assertEqual((listener.returncode, stdout),
                         (0, "listening on %d\nignored %d\n" % (port, ignored)), stderr)
        return stderr

    def test_only_open_and_an_absolute_path_reach_the_application(self):
        ignored = [
            b"", b"open", b"open ", b"open  ", b"close /x", b"OPEN /x", b"open relative",
            b"open ../x", b"open C:relative", b"open \\Users\\x", b"open http://host/x",
            b"open file:///x", b"open /a\nb", b"open /a\x00b", b"open C:\\x\rb", b"open /a\tb",
            b"open /a\x7f", b"open /" + b"a" * 70000,
        ]
        delivered = [
            # (command, the line the application writes for it)
            (b"open /first doc.txt", "/first doc.txt"),
            ("open /tmp/\u00e9".encode("utf-8"), "/tmp/\\u00e9"),
            (b"open C:\\Work\\a.txt", "C:\\Work\\a.txt"),
            (b"open c:/Work/b.txt", "c:/Work/b.txt"),
            (b"open \\\\server\\share\\c.txt", "\\\\server\\share\\c.txt"),
            (b"open /", "/"),
        ]
        port = free_port()
        listener = self.start_ready({"tarvik.socket": port, "zembra.test.expect": len(delivered)})
        for data in ignored:
            self.send(data, port)
        for data, _ in delivered:
            self.send(data, port)
        stderr = self.finish(listener, port, len(ignored))
        self.assertEqual(self.received(), "".join("open %s\n" % path for _, path in delivered))
        self.assertEqual(stderr.count("command ignored:"), len(ignored), stderr)

    def test_idle_clients_do_not_delay_a_document(self):
        port = free_port()
        listener = self.start_ready({"tarvik.socket": port, "zembra.test.expect": 2,
                                     "zembra.test.timeout": 1000})
        idle = [socket.create_connection(("127.0.0.1", port)) for _ in range(8)]
        for connection in idle:
            self.addCleanup(connection.close)
        idle[0].sendall(b"open /never-finished")
        config = os.path.join(self.dir, "forward.config")
        with open(config, "w") as directives:
            directives.write("mainclass testapps.PrintArgs\nsocket %d\n" % port)
        # The real launcher forwards the document.
        started = time.monotonic()
        result = subprocess.run([PROGRAM, "+CONFIG", config, "+SHELL", "/real/doc.txt"],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, encoding="utf-8",
                                env={"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"}, timeout=30)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))
        wait_for(lambda: self.received() == "open /real/doc.txt\n", what="the document")
        self.assertLess(time.monotonic() - started, 0.5)
        # Each idle client is dropped at its own time bound, one second.
        for connection in idle:
            connection.settimeout(10)
            self.assertEqual(connection.recv(100), b"")
        self.assertGreater(time.monotonic() - started, 0.9)
        self.send(b"open /second", port)
        self.finish(listener, port, 8)

    def test_a_handler_that_throws_does_not_stop_the_listener(self):
        port = free_port()
        listener = self.start_ready({"tarvik.socket": port})
        self.send(b"open /x/throw-error", port)
        self.send(b"open /after", port)
        stderr = self.finish(listener, port, 0)
        self.assertEqual(self.received(), "open /after\n")
        self.assertIn("the document handler failed on /x/throw-error", stderr)
        self.assertIn("java.lang.AssertionError: the handler fails on /x/throw-error", stderr)

    def test_a_command_from_another_user_is_ignored(self):
        user = make_stranger(self)
        port = free_port()
        listener = self.start_ready({"tarvik.socket": port})
        stranger = run_as(user, """
import socket, sys
with socket.create_connection(("127.0.0.1", int(sys.argv[1]))) as connection:
    connection.sendall(b"open /from/a/stranger")
    connection.shutdown(socket.SHUT_WR)
    try:
        while connection.recv(100):
            pass
    except ConnectionResetError:
        pass
print("done", flush=True)
""", str(port))
        self.assertEqual(stranger.communicate(timeout=30)[0], "done\n")
        self.send(b"open /mine", port)
        stderr = self.finish(listener, port, 1)
        self.assertEqual(self.received(), "open /mine\n")
        self.assertIn("command ignored: the connecting process runs as user %d" % pwd.getpwnam(user).pw_uid,
                      stderr)

    def test_failing_accepts_back_off(self):
        port = free_port()
        listener = self.start_ready({"tarvik.socket": port, "zembra.test.timeout": 1000})
        # Out of descriptors: every accept fails while the clients wait in
        # the queue. The listener pauses between attempts instead of
        # spinning, and serves them once descriptors are to be had again.
        fds = len(os.listdir("/proc/%d/fd" % listener.pid))
        soft, hard = resource.prlimit(listener.pid, resource.RLIMIT_NOFILE)
        resource.prlimit(listener.pid, resource.RLIMIT_NOFILE, (fds - 3, hard))
        idle = [socket.create_connection(("127.0.0.1", port)) for _ in range(8)]
        for connection in idle:
            self.addCleanup(connection.close)
        time.sleep(0.3)
        before = cpu_seconds(listener.pid)
        time.sleep(1)
        self.assertLess(cpu_seconds(listener.pid) - before, 0.3)
        resource.prlimit(listener.pid, resource.RLIMIT_NOFILE, (soft, hard))
        for connection in idle:  # taken, and dropped at their time bound
            connection.settimeout(10)
            self.assertEqual(connection.recv(100), b"")
        self.send(b"open /after", port)
        stderr = self.finish(listener, port, 8)
        self.assertEqual(self.received(), "open /after\n")
        self.assertIn("accept failed; trying again in", stderr)

    def test_it_listens_on_127_0_0_1_only(self):
        port = free_port()
        listener = self.start_listener({"tarvik.socket": port})
        wait_for(lambda: os.path.exists(self.ready) or listener.poll() is not None, what="the listener")
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.2", port), timeout=5).close()
        self.send(b"open /doc", port)
        stdout, stderr = listener.communicate(timeout=30)
        self.assertEqual(listener.returncode, 0, stderr)
        self.assertEqual(self.received(), "open /doc\n")

    def test_the_port_property(self):
        taken = socket.socket()
        taken.bind(("127.0.0.1", 0))
        taken.listen(1)
        self.addCleanup(taken.close)
        cases = [
            # (properties, exit code, text on standard output or error)
            ({}, 4, "no tarvik.socket property"),
            ({"tarvik.socket": "http"}, 1,
             "java.lang.IllegalStateException: tarvik.socket is not a port number: 'http'"),
            ({"tarvik.socket": "70000"}, 1, "tarvik.socket is not a port number: '70000'"),
            ({"tarvik.socket": taken.getsockname()[1]}, 1, "java.net.BindException"),
        ]
        for properties, code, text in cases:
            with self.subTest(properties=properties):
                listener = self.start_listener(properties)
                stdout, stderr = listener.communicate(timeout=30)
                self.assertEqual(listener.returncode, code, stdout + stderr)
                self.assertIn(text, stdout + stderr)


if __name__ == "__main__":
    unittest.main()
