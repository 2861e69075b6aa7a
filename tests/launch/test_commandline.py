"""The command line: flags, "-J" VM options, +CONFIG, +DEBUG and the
arguments main gets."""

import unittest

from e2e import PATH_SEPARATOR, Case, RecordingListener, wait_for


class CommandLineTest(Case):

    def values(self, lines, word):
        """The values of the directives word among lines, in order."""
        return [line.split(" ", 1)[1] for line in lines if line.startswith(word + " ")]

    def launcher_options(self, result):
        """The VM options without the ones only the test VM is shown."""
        return [o for o in result.vm.options
                if not o.startswith(("-Djava.class.path=", "-Dsun.java.", "-Dtestvm."))]

    def test_vm_options_move_behind_the_executable_path(self):
        self.directives(*self.app("print", "vmparam -Dzembra.first=1", "addparam -J-Xss1m"))
        result = self.launch("-J-Xmx64m", "doc.txt", "-J", "-Jx",
                             "-J--add-opens=java.base/java.lang=ALL-UNNAMED")
        self.assertCode(result, 0)
        self.assertEqual(result.vm.args, ["doc.txt", "-J", "-Jx"], result)
        self.assertEqual(self.launcher_options(result), [
            "exit", "abort", "vfprintf", "-Dzembra.first=1",
            "-Dtarvik.executable.path=" + self.native(self.program),
            "-Xmx64m", "--add-opens=java.base/java.lang=ALL-UNNAMED", "-Xss1m"], result)

    def test_flags_are_taken_out_wherever_they_stand(self):
        self.directives(*self.app("print"))
        result = self.launch("+GUI", "a.txt", "+gui", "+GUI2", "b.txt", "+GUI")
        self.assertCode(result, 0)
        self.assertEqual(result.vm.args, ["a.txt", "+gui", "+GUI2", "b.txt"], result)

    def test_debug_traces_the_launch_and_still_runs(self):
        lines = self.app("print", "vmparam -Dzembra.first=1", "addpath a.jar")
        self.directives(*lines)
        result = self.launch("+DEBUG", "x y", "z")
        self.assertCode(result, 0)
        self.assertEqual(result.vm.args, ["x y", "z"], result)
        main = self.values(lines, "mainclass")[0]
        paths = self.values(lines, "addpath")[:-1] + [self.native(self.path("a.jar"))]
        options = self.values(lines, "vmparam")
        expected = "".join([
            "".join('javapath "%s" ' % path for path in self.values(lines, "javapath")),
            'options "-Djava.class.path=%s" ' % PATH_SEPARATOR.join(paths),
            '"-Dsun.java.command=%s x y z" "-Dsun.java.launcher=SUN_STANDARD" ' % main,
            "".join('"%s" ' % option for option in options),
            '"-Dtarvik.executable.path=%s" ' % self.native(self.program),
            'mainclass "%s" arguments "x y" "z"' % main.replace(".", "/")])
        trace = [line for line in result.stdout.splitlines() if "mainclass" in line]
        self.assertEqual(trace, [expected], result)

    def test_config_takes_the_next_argument_whatever_it_is(self):
        # "+CONFIG +GUI" reads a directive file named +GUI in the current
        # directory; only the last +CONFIG counts.
        lines = self.app("print")
        self.directives(*lines, name="+GUI")
        self.directives("mainclass other.Main", name="first.config")
        result = self.launch("+CONFIG", "first.config", "x", "+CONFIG", "+GUI", "y")
        self.assertCode(result, 0)
        self.assertEqual(result.vm.args, ["x", "y"], result)
        paths = self.values(lines, "addpath")
        self.assertEqual(result.vm.properties.get("java.class.path"),
                         PATH_SEPARATOR.join(paths) if paths else None)

    def test_clearparams_removes_the_command_line_arguments(self):
        self.directives(*self.app("print", "addparam one", "clearparams", "addparam two"))
        result = self.launch("a", "b")
        self.assertCode(result, 0)
        self.assertEqual(result.vm.args, ["two"], result)

    def test_leadparam_arguments_come_before_the_command_lines(self):
        cases = [
            # (directives, command line, what main gets)
            (["leadparam --main", "leadparam groovy.ui.Main", "addparam tail", "leadparam --conf a b"],
             ["x", "y z"], ["--main", "groovy.ui.Main", "--conf a b", "x", "y z", "tail"]),
            (["leadparam -nc"], [], ["-nc"]),
            (["leadparam lost", "addparam lost", "clearparams", "leadparam kept"], ["x"], ["kept"]),
        ]
        for extra, arguments, expected in cases:
            with self.subTest(extra=extra, arguments=arguments):
                self.directives(*self.app("print", *extra))
                result = self.launch(*arguments)
                self.assertCode(result, 0)
                self.assertEqual(result.vm.args, expected, result)

    def test_leading_arguments_are_no_documents_to_forward(self):
        listener = RecordingListener()
        self.addCleanup(listener.close)
        self.directives(*self.app("print", "socket %d" % listener.port, "leadparam --lead"))
        result = self.launch("+SHELL", "doc.txt")
        self.assertCode(result, 0)
        wait_for(lambda: listener.received, what="the command")
        self.assertEqual(listener.received, [("open " + self.native(self.path("doc.txt"))).encode("utf-8")])


if __name__ == "__main__":
    unittest.main()
