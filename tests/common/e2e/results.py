"""What a launch ended with and what the VM saw of it."""

from .text import facts, output_text, unescape, vm_arguments


class VmView:
    """What the VM saw of a launch (see the module's text)."""

    def __init__(self, options, args, properties, log=None):
        self.options = options
        self.args = args
        self.properties = properties
        self.log = log

    @classmethod
    def from_report(cls, stdout):
        """Linux: the facts the print application reported."""
        args = [unescape(line.split("=", 1)[1]) for line in stdout.splitlines()
                if line.startswith("arg[")]
        return cls([unescape(o) for o in vm_arguments(stdout)], args,
                   {k: unescape(v) for k, v in facts(stdout, "prop ").items()})

    @classmethod
    def from_log(cls, log):
        """Wine: the test VM's log."""
        options = [o.decode("utf-8", "backslashreplace") for o in log.options()]
        properties = {}
        for option in options:
            if option.startswith("-D") and "=" in option:
                name, value = option[2:].split("=", 1)
                properties[name] = value
        return cls(options, [a.decode("utf-8", "backslashreplace") for a in log.args()],
                   properties, log)

    def __repr__(self):
        if self.log is not None:
            return "test VM log:\n%r" % self.log
        return "options %r args %r properties %r" % (self.options, self.args, self.properties)


class Result:
    """The end of one launch (see the module's text)."""

    def __init__(self, code, out, err, vm, seconds=0.0, on_console=False):
        self.code = code
        self.on_console = on_console
        self.out = out
        self.err = err
        self.stdout = output_text(out)
        self.stderr = output_text(err)
        self.vm = vm
        self.seconds = seconds

    @property
    def returncode(self):
        return self.code

    def __repr__(self):
        return "exit %r\nstdout %r\nstderr %r\n%r" % (self.code, self.stdout, self.stderr[-3000:],
                                                      self.vm)
