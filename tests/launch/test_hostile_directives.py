"""Hostile directive texts and directive files: include cycles, huge files,
huge lines, NUL bytes, and directive files that are no files, are missing
or cannot be read."""

import os
import resource
import unittest

from e2e import LINUX, WINE, only
from hostile import SLOW, HostileCase, cut


class DirectiveTest(HostileCase):

    def test_an_include_cycle_fails_and_removes_the_export_file(self):
        # The kinds of cycle are the include reader's unit tests; here the
        # launch itself: the message, exit 254, and the export file made
        # before the cycle is gone (the hostile checks look at the folder).
        self.directives("exportenv", "include sub/.././" + self.config_name())
        self.write("sub/placeholder", "")
        self.assertFailed(self.hostile_launch(vm=False), "Include cycle: '%s' is already being read"
                          % self.native(self.path(self.config_name())))

    def test_an_include_chain_ends_at_the_depth_limit(self):
        # Each file includes the next one. Every file being read holds a
        # reader on the stack of the real program, which the unit tests do
        # not have: the chain ends at the limit, within that stack, and the
        # files past the limit are never looked at.
        self.directives("exportenv", "include chain/1.config")
        for level in range(1, 2001):
            self.directives("include %d.config" % (level + 1), name="chain/%d.config" % level)
        self.assertFailed(self.hostile_launch(vm=False), "Includes nested more than 1000 deep: '%s' is not read"
                          % self.native(self.path("chain", "1001.config")))

    def test_a_cycle_through_a_link_ends_at_the_link(self):
        self.directives("exportenv", "include link.config")
        os.symlink(self.config_name(), self.path("link.config"))
        self.assertFailed(self.hostile_launch(vm=False),
                          "Include cycle: '%s' is already being read" % self.native(self.path("link.config")))

    def test_a_folder_that_contains_itself_ends_where_the_system_refuses_the_path(self):
        # d/loop is a link to d itself, so each level names a new, longer
        # path to the same file; the system refuses the path after a few
        # dozen links, and the launch goes on.
        self.directives(*self.hello("includedir d"))
        self.write("d/x.config", "includedir loop\n")
        os.symlink(".", self.path("d/loop"))
        self.assertHello(self.hostile_launch())

    def test_names_that_differ_in_letter_case(self):
        # Different files on Linux; on Windows the same file, and so a cycle.
        self.directives("exportenv", "include " + self.config_name().lower())
        if LINUX:
            self.directives(*self.hello(), name=self.config_name().lower())
            self.assertHello(self.hostile_launch())
        else:
            self.assertFailed(self.hostile_launch(vm=False), "Include cycle: '%s' is already being read"
                              % self.native(self.path(self.config_name().lower())))

    def test_ten_megabyte_directive_files(self):
        ten_mb = 10 * 1024 * 1024
        end = "\r\n" if WINE else "\n"

        def repeated(line):
            return line * (ten_mb // len(line))

        def entries(count):
            # Each entry is first kept off the class path, then added to it.
            skip = "".join("addskippath /skipped/%07d%s" % (i, end) for i in range(count))
            return skip + skip.replace("addskippath", "addpath")

        def entries_removed(count):
            # Each entry is added, then taken off again, the last one first.
            add = ["addpath /removed/%07d%s" % (i, end) for i in range(count)]
            return "".join(add) + "".join(line.replace("addpath", "addskippath") for line in reversed(add))

        cases = [
            ("comments", repeated("# " + "c" * 97 + end)),
            ("blank lines of every kind", repeated(" \t\r\n\n\r\r\n\t \n")),
            # Each line adds an argument; the clearparams line drops them all.
            ("a million arguments", repeated("addparam x" + end) + "clearparams" + end),
            ("entries kept off the class path", entries(ten_mb // 2 // 29)),
            ("entries taken off the class path in reverse order", entries_removed(ten_mb // 2 // 29)),
        ]
        for name, body in cases:
            with self.subTest(name):
                app = "".join(line + end for line in self.hello())
                self.write(self.config_name(), body + app)
                self.assertHello(self.hostile_launch(bound=SLOW))

    def test_a_directive_file_larger_than_the_memory_the_launcher_may_have(self):
        # A sparse file of 2 GiB: more than a launcher limited to 1 GiB of
        # address space (Linux), or any 32-bit process, can hold.
        if LINUX:
            # The sanitizer runtime reserves far more than that for itself,
            # so a sanitized launcher cannot run under the limit.
            with open(self.program, "rb") as program:
                if b"__asan_init" in program.read():
                    self.skipTest("a sanitized launcher needs more address space than the limit")
        elif os.environ.get("ZEMBRA_REG_VIEW") != "32":
            self.skipTest("a 64-bit program can hold 2 GiB")
        with open(self.path("huge.config"), "wb") as huge:
            huge.truncate(2 << 30)
        self.directives("exportenv", "include huge.config")

        def limit():
            resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))
        self.assertFailed(self.hostile_launch(vm=False, preexec=limit if LINUX else None), "Not enough memory")

    def test_600000_vm_options_as_arguments_move_in_bounded_time(self):
        # Every "-J-" argument moves to the VM options before the VM is
        # looked for; without a main class the launch ends right there, so
        # the time is the launcher's own. (The JVM takes them all in about a
        # second, but not under a sanitizer, whose realloc copies every time.)
        self.directives("exportenv", *["addparam -J-Dx=1"] * (10 * 1024 * 1024 // 17))
        self.assertFailed(self.hostile_launch(vm=False, bound=SLOW), "Main class not defined.")

    def test_lines_of_a_megabyte(self):
        mb = 1024 * 1024
        big = "x" * mb
        cases = [
            # (directive lines, expected failure message or None, check of a run)
            (["z" * mb + " argument"], cut("Unrecognized directive '%s'" % ("z" * mb)), None),
            (["include " + big], cut("Unable to open '%s'" % self.native(self.path(big))), None),
            (["addparam " + big], None, lambda result: self.assertEqual(result.vm.args, [big])),
            (["vmparam -Dzembra.big=" + big], None,
             lambda result: self.assertIn("-Dzembra.big=" + big, result.vm.options)),
        ]
        # The test VM's print would write the megabyte to the Wine console,
        # which takes minutes; its log has the arguments all the same.
        behaviour = "print" if LINUX else "exit:0"
        for extra, message, check in cases:
            with self.subTest(extra[0][:20]):
                self.directives(*self.app(behaviour, "exportenv", *extra))
                result = self.hostile_launch(vm=message is None)
                if message is not None:
                    self.assertFailed(result, message)
                else:
                    self.assertEqual(result.code, 0, result)
                    check(result)

    @only("linux", "the test VM finds every main class")
    def test_a_main_class_name_of_a_megabyte_is_the_vms_to_refuse(self):
        self.directives("mainclass " + "a." * (512 * 1024) + "Main", "exportenv")
        result = self.hostile_launch()
        self.assertEqual((result.code, result.stdout), (1, ""))
        self.assertIn("java.lang.NoClassDefFoundError", result.stderr)

    def test_the_text_ends_at_the_first_nul_byte(self):
        end = b"\r\n" if WINE else b"\n"
        app = b"".join(line.encode() + end for line in self.hello())
        cases = [
            # (name, file contents, what follows: "runs" the application,
            # "fails" with "Main class not defined.", or "no class" for the
            # VM to report)
            ("after the directives", app + b"\0frobnicate" + end, "runs"),
            ("inside a line", app + b"vmparam -Dzembra.before=1\0x" + end + b"vmparam -Dzembra.after=1" + end,
             "runs"),
            ("first", b"\0" + app, "fails"),
            ("only NUL bytes", b"\0" * 4096, "fails"),
        ]
        if LINUX:  # the test VM finds every main class
            cases.append(("inside the main class line", app + b"mainclass no.Such\0frobnicate\n", "no class"))
        for name, text, outcome in cases:
            with self.subTest(name):
                self.write(self.config_name(), text)
                result = self.hostile_launch(vm=outcome != "fails")
                if outcome == "runs":
                    self.assertHello(result)
                elif outcome == "fails":
                    self.assertFailed(result, "Main class not defined.")
                else:
                    self.assertEqual((result.code, result.stdout), (1, ""))
                    self.assertIn("no.Such", result.stderr)
                if WINE and name == "inside a line":
                    # The line is applied up to the NUL; the text ends there.
                    options = result.vm.options
                    self.assertIn("-Dzembra.before=1", options, result)
                    self.assertFalse([o for o in options if o.startswith("-Dzembra.after")], result)

    def test_directive_files_that_cannot_be_read(self):
        os.mkdir(self.path("folder.config"))
        # Nobody ever writes to the FIFO: an open that waited for a writer
        # would never end.
        os.mkfifo(self.path("fifo.config"))
        self.directives(*self.hello("include folder.config"), name="includes-folder.config")
        self.directives(*self.hello("include"), name="includes-nothing.config")
        self.directives(*self.hello("include fifo.config"), name="includes-fifo.config")
        native = self.native
        cases = [
            # (arguments, message)
            (["+CONFIG", "folder.config"], "Unable to open '%s'" % native(self.path("folder.config"))),
            (["+CONFIG", "fifo.config"], "Unable to open '%s'" % native(self.path("fifo.config"))),
            (["+CONFIG", "includes-fifo.config"], "Unable to open '%s'" % native(self.path("fifo.config"))),
            (["+CONFIG", "missing.config"], "Unable to open '%s'" % native(self.path("missing.config"))),
            (["+CONFIG", "includes-folder.config"], "Unable to open '%s'" % native(self.path("folder.config"))),
            # An include without argument names the including file's folder.
            (["+CONFIG", "includes-nothing.config"], "Unable to open '%s'" % native(self.dir)),
            ([], "Unable to open '%s'" % native(self.path(self.config_name()))),
            (["+CONFIG"], "+CONFIG must be followed by a path"),
        ]
        if LINUX:
            cases += [
                (["+CONFIG", "/dev/zero"], "Unable to open '/dev/zero'"),
                (["+CONFIG", "/"], "Unable to open '/'"),
                # The cmd of a Wine console drops an empty argument.
                (["+CONFIG", ""], "Unable to open '%s'" % self.dir),
            ]
        else:
            # The device NUL, which every folder holds.
            cases.append((["+CONFIG", native(self.path("NUL"))], "Unable to open '%s'" % native(self.path("NUL"))))
        for args, message in cases:
            with self.subTest(args=args):
                self.assertFailed(self.hostile_launch(*args, vm=False), message)

    def test_includedir_skips_what_is_no_file(self):
        self.directives(*self.app("print", "exportenv", "includedir conf.d"))
        self.directives("addparam a", name="conf.d/a.config")
        os.mkfifo(self.path("conf.d/fifo.config"))
        os.mkdir(self.path("conf.d/folder.config"))
        os.symlink("/dev/zero", self.path("conf.d/zero.config"))
        result = self.hostile_launch()
        self.assertEqual((result.code, result.vm.args), (0, ["a"]), result)

    @only("linux", "Wine runs its programs as root here, whom no permission bit binds")
    def test_directive_files_without_read_permission(self):
        self.directives(*self.hello("include secret.config"))
        self.directives("mainclass testapps.Hello", name="secret.config")
        os.chmod(self.path("secret.config"), 0o200)
        cases = [
            (["+CONFIG", "secret.config"], "Unable to open '%s'" % self.path("secret.config")),
            ([], "Unable to open '%s'" % self.path("secret.config")),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.assertFailed(self.hostile_launch(*args, vm=False, preexec=self.unprivileged()), message)
        # The program file itself, when it may be run but not read.
        os.chmod(self.program, 0o111)
        self.assertFailed(self.hostile_launch(vm=False, preexec=self.unprivileged()),
                          "Unable to open '%s'" % self.program)

    def unprivileged(self):
        """A preexec function that runs the launcher as a user whom the
        permission bits bind (root reads every file), or None."""
        if os.geteuid() != 0:
            return None
        os.chmod(self.dir, 0o755)
        os.chmod(self.tmp, 0o777)

        def drop():
            os.setgroups([])
            os.setgid(65534)
            os.setuid(65534)
        return drop


if __name__ == "__main__":
    unittest.main()
