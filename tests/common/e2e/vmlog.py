"""The test VM's log (Wine): the calls it saw, in order."""

import os
from urllib.parse import unquote_to_bytes


class VmLog:
    """The test VM's log: a list of (event, bytes) in order."""

    def __init__(self, path=None):
        self.entries = []
        if path and os.path.exists(path):
            with open(path, "rb") as f:
                for line in f.read().split(b"\n"):
                    if not line:
                        continue
                    event, _, text = line.partition(b" ")
                    self.entries.append((event.decode(), unquote_to_bytes(text)))

    def all(self, event):
        return [text for e, text in self.entries if e == event]

    def has(self, event, text=None):
        return any(e == event and (text is None or t == text) for e, t in self.entries)

    def events(self):
        return [e for e, _ in self.entries]

    def runs(self):
        """The log split into one VmLog per VM creation."""
        runs = []
        for entry in self.entries:
            if entry[0] == "create":
                runs.append(VmLog())
            if runs:
                runs[-1].entries.append(entry)
        return runs

    def options(self):
        return self.all("option")

    def args(self):
        return self.all("arg")

    def violations(self):
        return self.all("violation")

    def __repr__(self):
        return "\n".join("%s %r" % e for e in self.entries)
