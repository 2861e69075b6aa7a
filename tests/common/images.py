"""Small images and screen pictures for the tests that show windows."""

import struct
import subprocess
import zlib


def png(width, height, rgb):
    """A PNG image of one colour, written with zlib as the format says."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data)))
    row = b"\x00" + bytes(rgb) * width
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(row * height)) + chunk(b"IEND", b""))


def pixel(display, x, y):
    """The (r, g, b) colour, 0 to 255, of one pixel of an X display's root
    window, read by ImageMagick's import; None when it cannot be read."""
    out = subprocess.run(["import", "-display", display, "-window", "root", "-crop",
                          "1x1+%d+%d" % (x, y), "-depth", "8", "rgb:-"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=30).stdout
    return tuple(out[:3]) if len(out) >= 3 else None
