#!/usr/bin/env python3
"""Checks the #include lines of the launcher's sources against its layers.

Every source file of the launcher belongs to one layer; it may include the
project headers of the layers that LAYERS lets it see, and nothing else.
Operating-system headers belong to the platform layer and to the files
that one platform alone compiles (a "-win32" or "-posix" suffix). The
layers are drawn in ARCHITECTURE.md.

usage: scripts/check-includes.py [ROOT]
Prints one line per include that breaks a rule and exits with 1 when there
is one.
"""

import pathlib
import re
import sys

# Layer of a file: the first pattern that matches its path wins.
FILE_LAYERS = [
    ("config/strings.h", "text"),
    ("config/textHash.h", "text"),
    ("driver/littleEndian.h", "text"),
    # Pure code over bytes, shared by the launcher's layers and the bundler.
    ("driver/endRecord.h", "text"),
    ("driver/endRecord.cc", "text"),
    ("platform/", "platform"),
    ("driver/catalogue.h", "failure"),
    ("driver/catalogue.cc", "failure"),
    ("driver/failure.h", "failure"),
    ("driver/failure.cc", "failure"),
    ("driver/process.h", "failure"),
    ("driver/process.cc", "failure"),
    ("driver/exitHook.h", "failure"),
    ("config/", "config"),
    ("desktop/", "desktop"),
    ("vmhost/", "vmhost"),
    ("driver/", "driver"),
    ("tools/", "tools"),
]

# The layers whose headers a file of each layer may include (its own
# among them).
LAYERS = {
    "text": {"text"},
    "platform": {"text", "platform"},
    "failure": {"text", "platform", "failure"},
    "config": {"text", "platform", "failure", "config"},
    "desktop": {"text", "platform", "failure", "desktop"},
    "vmhost": {"text", "platform", "failure", "config", "desktop", "vmhost"},
    "driver": {"text", "platform", "failure", "config", "desktop", "vmhost", "driver"},
    "tools": {"text", "platform", "failure", "config", "desktop", "vmhost", "driver", "tools"},
}

# Operating-system headers, and the project headers that are one: the
# registry layer (it exists on Windows only) and every header that one
# platform alone compiles (a "-win32" or "-posix" suffix).
SYSTEM_HEADERS = re.compile(
    r"^(windows|winsock2|ws2tcpip|iphlpapi|aclapi|sddl|winternl|commctrl|shobjidl|shellapi|"
    r"io|direct|unistd|fcntl|dirent|dlfcn|pthread|spawn|netdb|poll|sched|signal|"
    r"sys/.*|netinet/.*|arpa/.*)\.h$"
)
PLATFORM_ONLY_PROJECT_HEADERS = {"desktop/registry.h"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(path):
    for prefix, layer in FILE_LAYERS:
        if path == prefix or (prefix.endswith("/") and path.startswith(prefix)):
            return layer
    return None


def is_platform_only(path):
    return pathlib.PurePosixPath(path).stem.endswith(("-win32", "-posix"))


def is_platform_file(path):
    return path.startswith("platform/") or is_platform_only(path)


def problems(root):
    found = []
    folders = sorted({prefix.split("/")[0] for prefix, _ in FILE_LAYERS})
    sources = sorted(f for folder in folders for f in (root / folder).rglob("*") if f.suffix in (".h", ".cc"))
    for source in sources:
        path = source.relative_to(root).as_posix()
        layer = layer_of(path)
        if layer is None:
            continue
        for number, line in enumerate(source.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, header = match.groups()
            where = f"{path}:{number}: {line.strip()}"
            os_header = (kind == "<" and SYSTEM_HEADERS.match(header)) or (
                kind == '"' and (header in PLATFORM_ONLY_PROJECT_HEADERS or is_platform_only(header))
            )
            if os_header and not is_platform_file(path) and path not in PLATFORM_ONLY_PROJECT_HEADERS:
                found.append(f"{where}: an operating-system header outside the platform files")
            if kind != '"':
                continue
            target = layer_of(header)
            if target is None:
                found.append(f"{where}: not a header of the launcher's layers")
            elif target not in LAYERS[layer]:
                found.append(f"{where}: layer {layer} may not include layer {target}")
    return found


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
    found = problems(root.resolve())
    for problem in found:
        print(problem)
    if found:
        return 1
    print("includes: every include follows the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
