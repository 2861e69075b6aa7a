"""Reading what the programs printed: the test applications' facts, escapes
and a console's terminal output."""

import re
import unicodedata


def lines(text):
    return text.splitlines()


def facts(text, prefix):
    """The values of the lines 'prefix<name>=<value>' as a dict."""
    found = {}
    for line in text.splitlines():
        if line.startswith(prefix) and "=" in line:
            name, value = line[len(prefix):].split("=", 1)
            found[name] = value
    return found


def vm_arguments(text):
    """The VM's input arguments that the application printed, in order."""
    return [line.split("=", 1)[1] for line in text.splitlines() if line.startswith("vmarg[")]


_ESCAPE = re.compile(r"\\u([0-9a-f]{4})")


def unescape(text):
    """The text the test applications printed with \\uXXXX escapes."""
    return _ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), text)


_ANSI = re.compile(rb"\x1b\[[0-9;?]*[ -/]*[@-~]|\x1b\][^\x07\x1b]*(\x07|\x1b\\)|\x1b[()][0-9A-Za-z]"
                   rb"|\x1b[=>78]")
_CURSOR_FORWARD = re.compile(rb"\x1b\[([0-9]*)C")


def console_text(raw):
    """What a terminal shows of raw pty output, roughly: cursor moves to the
    right become blanks, other escapes and CRs go."""
    raw = _CURSOR_FORWARD.sub(lambda m: b" " * int(m.group(1) or b"1"), raw)
    return _ANSI.sub(b"", raw).replace(b"\r", b"")


def plain_letters(text):
    """The text as a Wine console without the Linux locale shows it."""
    return unicodedata.normalize("NFKD", text).encode("ascii", "ignore").decode()


def output_text(data):
    return data.decode("utf-8", "backslashreplace").replace("\r\n", "\n")
