"""The command listener of zembra-app.jar, under a plain java command: what
it accepts, what it drops, and that a bad peer does not stop it."""

import os
import shutil
import socket
import subprocess
import tempfile
import time
import unittest

import zembra
from zembra import free_port, wait_for


class ListenerTest(unittest.TestCase):

    def setUp(self):
        self.dir = os.path.realpath(tempfile.mkdtemp(prefix="zembra-listener-"))
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        self.out = os.path.join(self.dir, "received.txt")
        self.ready = os.path.join(self.dir, "ready")

    def start_listener(self, properties):
        command = [zembra.JAVA, "-cp", zembra.TESTAPPS_JAR + os.pathsep + zembra.APP_JAR,
                   "-Dzembra.test.out=" + self.out, "-Dzembra.test.ready=" + self.ready]
        command += ["-D%s=%s" % item for item in properties.items()]
        process = subprocess.Popen(command + ["testapps.ListenerApp"], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, encoding="utf-8",
                                   env={"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"})

        def stop():
            if process.poll() is None:
                process.kill()
            process.communicate()
        self.addCleanup(stop)
        return process

    def received(self):
        if not os.path.exists(self.out):
            return ""
        with open(self.out, encoding="utf-8") as got:
            return got.read()

    def send(self, data, port):
        with socket.create_connection(("127.0.0.1", port)) as connection:
            connection.sendall(data)

    def test_only_open_commands_reach_the_application_in_order(self):
        port = free_port()
        listener = self.start_listener({"tarvik.socket": port, "zembra.test.expect": 4,
                                        "zembra.test.timeout": 1000})
        wait_for(lambda: os.path.exists(self.ready) or listener.poll() is not None, what="the listener")
        self.assertIsNone(listener.poll(), "the listener ended early")

        # A peer that connects and stalls is dropped after the timeout; the
        # commands behind it still arrive, in the order of their connections.
        stalled = socket.create_connection(("127.0.0.1", port))
        stalled.sendall(b"open /stalled")
        self.addCleanup(stalled.close)
        started = time.monotonic()
        for junk in (b"", b"open ", b"close /x", b"OPEN /x", b"open" + b" " * 2, b"open /" + b"a" * 70000):
            try:
                self.send(junk, port)
            except ConnectionError:
                pass  # the listener may close an oversized command early
        self.send(b"open /first doc.txt", port)
        self.send("open /tmp/\u00e9".encode("utf-8"), port)
        self.send(b"open relative\nwith line", port)
        stdout, stderr = listener.communicate(timeout=30)
        self.assertEqual((listener.returncode, stdout), (0, "listening on %d\n" % port), stderr)
        self.assertGreaterEqual(time.monotonic() - started, 0.9)
        self.assertEqual(self.received(), "open  \nopen /first doc.txt\nopen /tmp/\\u00e9\n"
                                          "open relative\\u000awith line\n")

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
            ({"tarvik.socket": "http"}, 1, "java.lang.IllegalStateException: tarvik.socket is not a port number: 'http'"),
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
