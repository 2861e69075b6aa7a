"""The back end under test and the built files, as CMake sets them, and the
marker of a test that applies to one back end."""

import os
import unittest


BACKEND = os.environ.get("ZEMBRA_BACKEND", "linux")
LINUX = BACKEND == "linux"
WINE = BACKEND == "wine"

PROGRAM = os.environ.get("ZEMBRA_PROGRAM", "")
CONSOLE_PROGRAM = os.environ.get("ZEMBRA_CONSOLE_PROGRAM", "") or PROGRAM
BUNDLER = os.environ.get("ZEMBRA_BUNDLER", "")

APP_JAR = os.environ.get("ZEMBRA_APP_JAR", "")
TESTAPPS_JAR = os.environ.get("ZEMBRA_TESTAPPS_JAR", "")
BADASSOC_JAR = os.environ.get("ZEMBRA_BADASSOC_JAR", "")
DEMO = os.environ.get("ZEMBRA_DEMO", "")
JAVA_HOME = os.environ.get("JAVA_HOME", "/usr/lib/jvm/java-17-openjdk-amd64")
JAVA = os.path.join(JAVA_HOME, "bin", "java")
# The real JDKs the Linux cases compare with: Debian's and, where it is
# installed, Temurin 25.
JDK_17 = "/usr/lib/jvm/java-17-openjdk-amd64"
TEMURIN_25 = "/usr/lib/jvm/temurin-25-jdk-amd64"

TESTVM = os.environ.get("ZEMBRA_TESTVM", "")
WINE_RUN = os.environ.get("ZEMBRA_WINE", "")
BUILD = os.environ.get("ZEMBRA_BUILD", "")
REG_VIEW = "/reg:" + os.environ.get("ZEMBRA_REG_VIEW", "32")

EXE_SUFFIX = ".exe" if WINE else ""
PATH_SEPARATOR = ";" if WINE else ":"

# The exit code of a launch that failed before the VM ran (-2).
FAILED = 254
# The test VM's exit code for a call it does not expect.
UNEXPECTED_JNI_EXIT = 134


def only(backend, reason):
    """Marks a test (or a class of them) that applies to one back end."""
    assert backend in ("linux", "wine"), backend
    return unittest.skipUnless(BACKEND == backend, "%s only: %s" % (backend, reason))
