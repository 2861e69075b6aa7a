"""A TCP listener on 127.0.0.1 that stands for a running instance of the
application: it accepts connections one after another and keeps the bytes
each one carried until its peer closed it."""

import socket
import threading


class recordingListener:

    def __init__(self):
        self.server = socket.socket()
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(8)
        self.server.settimeout(0.2)
        self.port = self.server.getsockname()[1]
        self.received = []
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
                connection.settimeout(10)
                data = b""
                while True:
                    block = connection.recv(65536)
                    if not block:
                        break
                    data += block
                self.received.append(data)

    def close(self):
        self.stopping.set()
        self.thread.join(10)
        self.server.close()
