"""TCP listeners on 127.0.0.1 that stand for a running instance, and a free
port."""

import socket
import threading


def free_port():
    """A TCP port on 127.0.0.1 that nobody listens on right now."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class LocalListener:
    """A TCP listener on 127.0.0.1 that accepts connections one after
    another on a thread of its own and hands each to take()."""

    def __init__(self):
        self.server = socket.socket()
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(8)
        self.server.settimeout(0.2)
        self.port = self.server.getsockname()[1]
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while not self.stopping.is_set():
            try:
                connection, _ = self.server.accept()
            except socket.timeout:
                continue
            with connection:
                self.take(connection)

    def take(self, connection):
        raise NotImplementedError

    def close(self):
        self.stopping.set()
        self.thread.join(10)
        self.server.close()


class RecordingListener(LocalListener):
    """Keeps the bytes each connection carried until its peer closed it."""

    def __init__(self):
        self.received = []
        super().__init__()

    def take(self, connection):
        connection.settimeout(10)
        data = b""
        while True:
            block = connection.recv(65536)
            if not block:
                break
            data += block
        self.received.append(data)


class ClosingListener(LocalListener):
    """Closes each connection at once without reading, and counts them."""

    def __init__(self):
        self.accepted = 0
        super().__init__()

    def take(self, connection):
        self.accepted += 1
