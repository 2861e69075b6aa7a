"""Paths of 5000 bytes, longer than the system lets a program open in one
call: as directive files, in directives, as the temporary folder, as the
current directory and as the program's own folder."""

import os
import unittest

from e2e import FAILED, only
from hostile import HostileCase, cut

LONG = 5000


def deep(root, length):
    """Folders below root whose path is at least length bytes long, made one
    step at a time (the system refuses the whole path in one call);
    returns the relative components."""
    components = []
    total = len(root)
    while total < length:
        components.append("d" * 200 + "%02d" % len(components))
        total += 1 + len(components[-1])
    descriptor = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
    try:
        for component in components:
            os.mkdir(component, dir_fd=descriptor)
            inner = os.open(component, os.O_RDONLY | os.O_DIRECTORY, dir_fd=descriptor)
            os.close(descriptor)
            descriptor = inner
    finally:
        os.close(descriptor)
    return components


def enter(components):
    """A function for preexec_fn that walks into the deep folder step by
    step."""
    def walk():
        for component in components:
            os.chdir(component)
    return walk


@only("linux", "the folders are made step by step below the Linux system's limit of a path; "
               "Windows paths have limits of their own")
class PathTest(HostileCase):

    def setUp(self):
        super().setUp()
        os.mkdir(self.path("deep"))
        self.components = deep(self.path("deep"), LONG)
        self.deep = os.path.join(self.path("deep"), *self.components)

    def test_long_paths_in_directives_and_on_the_command_line(self):
        # A file exists at the deep path, but the system cannot open it by
        # its whole name: the launcher says so, with the message cut to
        # 4095 bytes.
        self.write_deep("top.config", "mainclass testapps.Hello\n")
        name = "n" * LONG
        cases = [
            # (arguments, directives of the file beside the program, the path in the message)
            (["+CONFIG", self.deep + "/top.config"], [], self.deep + "/top.config"),
            (["+CONFIG", name], [], self.path(name)),
            ([], ["exportenv", "include " + self.deep + "/top.config"], self.deep + "/top.config"),
            ([], ["exportenv", "include " + name], self.path(name)),
        ]
        for args, directives, path in cases:
            with self.subTest(args=[arg[:20] for arg in args], directives=[line[:20] for line in directives]):
                self.directives(*directives)
                self.assertFailed(self.hostile_launch(*args, vm=False), cut("Unable to open '%s'" % path))

    def test_long_folders_of_archives_and_a_long_runtime_path(self):
        cases = [
            # (directive, None: the application runs, or a failure message)
            ("addjars " + self.deep, None),
            ("addbootjars " + "j" * LONG, None),
            ("includedir " + self.deep, None),
            ("addpath " + "p" * LONG, None),
            ("javapath " + self.deep + "/libjvm.so",
             cut("Unable to load the DLL '%s'" % (self.deep + "/libjvm.so"))),
        ]
        for directive, expected in cases:
            with self.subTest(directive[:20]):
                self.directives(*self.hello(directive))
                if expected is None:
                    self.assertHello(self.hostile_launch())
                else:
                    self.assertFailed(self.hostile_launch(vm=False), expected)

    def test_a_long_temporary_folder(self):
        self.directives(*self.hello())
        for folder in (self.deep, "/tmp/" + "t" * LONG):
            with self.subTest(folder=folder[:30]):
                result = self.hostile_launch(vm=False, env={"TMPDIR": folder})
                self.assertFailed(result, "Unable to create temporary file")

    def test_a_long_current_directory(self):
        # A relative directive file is resolved against the whole current
        # directory, which the system cannot open by that name.
        self.write_deep("top.config", "mainclass testapps.Hello\n")
        result = self.hostile_launch("+CONFIG", "top.config", vm=False, cwd=self.path("deep"),
                                     preexec=enter(self.components))
        self.assertFailed(result, cut("Unable to open '%s'" % (self.deep + "/top.config")))

    def test_a_program_in_a_long_folder(self):
        # The system cannot name the running program's file: the launch
        # fails at once, without a VM.
        with open(self.program, "rb") as program:
            self.write_deep("ZembraW", program.read())
        self.write_deep("ZembraW.config", "mainclass testapps.Hello\n")
        self.chmod_deep("ZembraW", 0o755)
        result = self.hostile_launch(program="./ZembraW", vm=False, cwd=self.path("deep"),
                                     preexec=enter(self.components))
        self.assertEqual(result.code, FAILED, result)
        self.assertRegex(result.out, rb"\AUnable to open '[^\n]*'\n\Z")

    def write_deep(self, name, contents):
        if isinstance(contents, str):
            contents = contents.encode("utf-8")
        descriptor = self.open_deep()
        try:
            out = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644, dir_fd=descriptor)
            with os.fdopen(out, "wb") as stream:
                stream.write(contents)
        finally:
            os.close(descriptor)

    def chmod_deep(self, name, mode):
        descriptor = self.open_deep()
        try:
            os.chmod(name, mode, dir_fd=descriptor)
        finally:
            os.close(descriptor)

    def open_deep(self):
        descriptor = os.open(self.path("deep"), os.O_RDONLY | os.O_DIRECTORY)
        for component in self.components:
            inner = os.open(component, os.O_RDONLY | os.O_DIRECTORY, dir_fd=descriptor)
            os.close(descriptor)
            descriptor = inner
        return descriptor


if __name__ == "__main__":
    unittest.main()
