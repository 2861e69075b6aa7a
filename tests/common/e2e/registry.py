"""The Wine prefix's registry, read and written with `wine reg` in the
programs' registry view."""

from .backend import REG_VIEW
from .wine import wine_command


def reg(*args, check=True):
    """`wine reg ARGS` in the programs' registry view; returns stdout text."""
    result = wine_command(["reg"] + list(args) + [REG_VIEW])
    if check and result.returncode != 0:
        raise AssertionError("reg %s failed: %s %s" % (" ".join(args), result.stdout, result.stderr))
    return result.stdout.decode("utf-8", "replace").replace("\r", "")


def reg_value(key, name=None):
    """The (type, data) of a value (name None: the default value), or None."""
    args = ["query", key] + (["/ve"] if name is None else ["/v", name])
    result = wine_command(["reg"] + args + [REG_VIEW])
    if result.returncode != 0:
        return None
    shown = "(Default)" if name is None else name
    for line in result.stdout.decode("utf-8", "replace").replace("\r", "").split("\n"):
        parts = line.strip().split("    ")
        if len(parts) >= 2 and parts[0] == shown:
            data = parts[2] if len(parts) > 2 else ""
            if name is None and parts[1] == "REG_SZ" and data == "(value not set)":
                return None  # how reg shows a key without a default value
            return parts[1], data
    return None


def reg_delete_key(key):
    wine_command(["reg", "delete", key, "/f", REG_VIEW])
