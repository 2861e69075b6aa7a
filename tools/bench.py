#!/usr/bin/env python3
"""Benchmark of ZembraW's start (not a test: it prints figures, it fails nothing).

Every case sets one or more ways of starting a program against a baseline.
The ways run in turn, round by round, in forward order in even rounds and in
reverse order in odd ones (A B, B A, ...), after warm-up rounds, so that
they share the machine's state; each round gives the ratio of each way's
wall time to the baseline's, and the figures are the median of those ratios
with their minimum and maximum, over the rounds.

`java` always gets the options that ZembraW gives the VM (read from the
launcher's +DEBUG trace): the same class path as -cp, the same system
properties (tarvik.executable.path included) and VM options, the same main
class and arguments, so that both do the same work.

The cases:
  hello     the hello-world application: ZembraW with a directive file, a
            ZembraW bundle, against `java -cp`
  jars      1,000 and 10,000 jars ("addjars"; the application's jar first,
            so the VM opens one jar and the time is mostly the launcher's)
            against `java` with the same class path, and `java` given the
            folder as "lib/*"; then the launcher alone (no main class)
  bigfile   the launcher's program file (stripped) against the same program
            padded to 256 MiB, with a directive file beside it, and as a
            bundle; then the launcher's own archive-comment search in files
            of 1 MiB and 256 MiB (zembra-bench-comment)
  javac     javac (com.sun.tools.javac.Main) compiling one small file, and
  swing     a Swing window up to its first paint (testapps.FirstFrame, under
            an Xvfb that the benchmark starts), each on every JDK found
            under /usr/lib/jvm: ZembraW, and ZembraW with "classcache" after
            one untimed run that writes the archive, against `java`; on Java
            24 and later also the VM's AOT cache given by hand, to compare
  wine      under Wine, `Zembra.exe` with a directive file against
            `jnihost.exe` (the smallest JNI host), both stripped and loading
            the test VM (tests/testvm), for each Windows build tree found,
            under one wineserver that stays up for the case

  tools/bench.py [--build build/posix] [--wine-builds build/win64,build/win32]
                 [--cases hello,jars,bigfile,javac,swing,wine] [--rounds N]
                 [--warmup 3] [--jdks /usr/lib/jvm/a,/usr/lib/jvm/b]
"""

import argparse
import datetime
import glob
import os
import platform
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# The rounds of each case unless --rounds says otherwise: enough that a
# repeat on this (shared, noisy) machine gives the same median.
ROUNDS = {"hello": 200, "jars": 100, "bigfile": 150, "javac": 40, "swing": 40, "wine": 100}

SMALL_SOURCE = """\
public class Small {
    public static void main(String[] args) {
        java.util.List<String> words = new java.util.ArrayList<>();
        for (String a : args) words.add(a.toUpperCase());
        System.out.println(String.join(" ", words));
    }
}
"""


def fail(text):
    sys.exit("bench: " + text)


class Way:
    """One way of starting the program: a command, its environment and the
    standard output it must give (None: any)."""

    def __init__(self, name, command, env, expect, cwd=None, code=0):
        self.name, self.command, self.env, self.expect, self.cwd = name, command, env, expect, cwd
        self.code = code

    def run(self):
        start = time.perf_counter()
        result = subprocess.run(self.command, env=self.env, cwd=self.cwd, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
        seconds = time.perf_counter() - start
        out = result.stdout.replace(b"\r\n", b"\n")
        if result.returncode != self.code or (self.expect is not None and out != self.expect):
            fail("%s: %s ended with %d, output %r (expected %r), errors %r"
                 % (self.name, " ".join(self.command), result.returncode, out, self.expect,
                    result.stderr[-2000:]))
        return seconds


SAME = "same"  # the target of a way that must take the baseline's time


class Figure:
    """The ratios of one way to the baseline over the rounds."""

    def __init__(self, case, name, baseline, ratios, times, base_times, target=None):
        self.case, self.name, self.baseline = case, name, baseline
        self.ratios, self.times, self.base_times, self.target = ratios, times, base_times, target

    def median(self):
        return statistics.median(self.ratios)

    def interval(self):
        """A 95% bootstrap interval of the median (fixed seed: the same
        ratios always give the same interval)."""
        draw = random.Random(1)
        medians = sorted(statistics.median(draw.choices(self.ratios, k=len(self.ratios)))
                         for _ in range(1000))
        return medians[25], medians[974]

    def target_text(self):
        """The target: a number (the median at most that, to two places) or
        SAME (the median's interval holds 1)."""
        if self.target is None:
            return ""
        if self.target is SAME:
            low, high = self.interval()
            verdict = "met" if low <= 1.0 <= high or high < 1.0 else "MISSED"
            return "the same: " + verdict
        return "<= %.2f: %s" % (self.target, "met" if round(self.median(), 2) <= self.target else "MISSED")

    def line(self):
        low, high = self.interval()
        target = "  target " + self.target_text() if self.target is not None else ""
        return ("  %-40s %6.3f (95%% %.3f-%.3f; min %.3f, max %.3f; %d rounds)  %7.1f ms vs %7.1f ms%s"
                % (self.name, self.median(), low, high, min(self.ratios), max(self.ratios), len(self.ratios),
                   statistics.median(self.times) * 1000, statistics.median(self.base_times) * 1000,
                   target))


def interleave(case, baseline, others, rounds, warmup, targets=None, extra=()):
    """Runs the baseline and the other ways in turn, the order reversed
    every other round; returns a figure for each other way against the
    baseline, and one for each (way, against) pair of extra."""
    ways = [baseline] + others
    times = {w.name: [] for w in ways}
    for number in range(warmup + rounds):
        order = ways if number % 2 == 0 else list(reversed(ways))
        for w in order:
            seconds = w.run()
            if number >= warmup:
                times[w.name].append(seconds)
    figures = []
    for name, against in [(w.name, baseline.name) for w in others] + list(extra):
        ratios = [t / b for t, b in zip(times[name], times[against])]
        target = (targets or {}).get(name) if against == baseline.name else None
        figures.append(Figure(case, name, against, ratios, times[name], times[against], target))
    print("%s (baseline: %s)" % (case, baseline.name))
    for f in figures:
        print(f.line() + ("" if f.baseline == baseline.name else "  (against %s)" % f.baseline))
    sys.stdout.flush()
    return figures


# ------------------------------------------------------------ the trace

TOKEN = re.compile(r'"(?:[^"\\]|\\.)*"|\S+')


def unquote(token):
    """A token of the trace: a double-quoted text (quoted as on a Windows
    command line: backslashes are literal unless a quote follows them) or a
    bare word (None)."""
    if not token.startswith('"'):
        return None
    inner, text, i = token[1:-1], [], 0
    while i < len(inner):
        j = i
        while j < len(inner) and inner[j] == "\\":
            j += 1
        slashes = j - i
        if j < len(inner) and inner[j] == '"':
            text.append("\\" * (slashes // 2) + '"')
            j += 1
        elif j == len(inner):
            text.append("\\" * (slashes // 2))
        elif slashes:
            text.append("\\" * slashes)
        else:
            text.append(inner[j])
            j += 1
        i = j
    return "".join(text)


def launch_of(command, env, cwd=None):
    """The VM options, main class and arguments that the launcher (the last
    word of command) gives the VM, from its +DEBUG trace."""
    result = subprocess.run(command + ["+DEBUG"], env=env, cwd=cwd,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            timeout=300)
    text = result.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
    for line in text.split("\n"):
        if "options" in TOKEN.findall(line):
            break
    else:
        fail("%s +DEBUG printed no options line: %r" % (command[0], text[-2000:]))
    section, parts = None, {"options": [], "mainclass": [], "arguments": []}
    for token in TOKEN.findall(line):
        value = unquote(token)
        if value is None and token in parts:
            section = token
        elif value is not None and section is not None:
            parts[section].append(value)
    return parts["options"], parts["mainclass"][0], parts["arguments"]


# Linux takes no single argument longer than this (MAX_ARG_STRLEN).
LONGEST_ARGUMENT = 128 * 1024 - 1


def java_command(java, options, main_class, arguments, folder):
    """`java` with what ZembraW gives the VM: the class path as -cp (as a
    user writes it), every other option as it is; java sets
    sun.java.command and sun.java.launcher itself. A class path too long for one argument goes
    into an argument file (`java @file`), as a user must write it then."""
    command = [java]
    for option in options:
        if option.startswith("-Djava.class.path="):
            path = option[len("-Djava.class.path="):]
            if len(path) > LONGEST_ARGUMENT:
                argument_file = os.path.join(folder, "java-class-path.args")
                with open(argument_file, "w") as out:
                    out.write('-cp "%s"\n' % path)
                command.append("@" + argument_file)
            else:
                command += ["-cp", path]
        elif not option.startswith(("-Dsun.java.command=", "-Dsun.java.launcher=")):
            command.append(option)
    return command + [main_class.replace("/", ".")] + arguments


# ------------------------------------------------------------- the JDKs

def feature_version(home):
    try:
        with open(os.path.join(home, "release")) as release:
            match = re.search(r'^JAVA_VERSION="(?:1\.)?(\d+)', release.read(), re.M)
            return int(match.group(1)) if match else 0
    except OSError:
        return 0


def find_jdks(listed):
    """Every JDK home (bin/java, bin/javac, lib/server/libjvm.so) under
    /usr/lib/jvm, each once however many links name it."""
    homes = listed.split(",") if listed else sorted(glob.glob("/usr/lib/jvm/*"))
    found = {}
    for home in homes:
        real = os.path.realpath(home)
        if all(os.path.exists(os.path.join(real, p)) for p in ("bin/java", "bin/javac", "lib/server/libjvm.so")):
            found.setdefault(real, feature_version(real))
    return sorted(found.items(), key=lambda item: item[1])


def jdk_name(home, version):
    return "JDK %d (%s)" % (version, os.path.basename(home))


# ------------------------------------------------------------ the cases

class Bench:
    def __init__(self, options, work):
        self.options = options
        self.work = work
        build = os.path.abspath(options.build)
        self.build = build
        built = os.path.join(build, "ZembraW")
        self.bundler = os.path.join(build, "tools", "zembundle")
        self.comment_bench = os.path.join(build, "tools", "zembra-bench-comment")
        self.jar = os.path.join(build, "tests", "java", "zembra-testapps.jar")
        for path in (built, self.bundler, self.comment_bench, self.jar):
            if not os.path.exists(path):
                fail("missing %s (build the posix preset first)" % path)
        self.program = stripped(built, os.path.join(work, "ZembraW"), build)
        self.jdks = find_jdks(options.jdks)
        if not self.jdks:
            fail("no JDK found under /usr/lib/jvm")
        self.figures = []
        self.xvfb = None

    def rounds(self, case):
        return self.options.rounds or ROUNDS[case]

    def env(self, java_home, **extra):
        env = {"PATH": "/usr/bin:/bin", "HOME": self.work, "LANG": "C.UTF-8", "JAVA_HOME": java_home,
               "TMPDIR": self.work}
        env.update(extra)
        return env

    def folder(self, name):
        path = os.path.join(self.work, name)
        os.makedirs(path, exist_ok=True)
        return path

    def launcher(self, folder, directives, source=None):
        """A copy of the launcher in folder with its directive file beside it."""
        program = os.path.join(folder, "ZembraW")
        shutil.copy2(source or self.program, program)
        with open(program + ".config", "w") as config:
            config.write("".join(line + "\n" for line in directives))
        return program

    def pair(self, name, program, env, expect, cwd=None):
        """The launcher's way and `java` with the same options."""
        options, main_class, arguments = launch_of([program], env, cwd)
        java = os.path.join(env["JAVA_HOME"], "bin", "java")
        return (Way(("ZembraW " + name).strip(), [program], env, expect, cwd),
                Way("java", java_command(java, options, main_class, arguments, os.path.dirname(program)),
                    env, expect, cwd))

    def default_jdk(self):
        for home, version in self.jdks:
            if version == 17:
                return home, version
        return self.jdks[0]

    # hello world
    def hello(self):
        home, version = self.default_jdk()
        env = self.env(home)
        program = self.launcher(self.folder("hello"), ["mainclass testapps.Hello", "addpath " + self.jar])
        ours, java = self.pair("+ directive file", program, env, b"Hello, world\n")
        bundle = os.path.join(self.folder("hello-bundle"), "Hello")
        subprocess.run([self.bundler, "--launcher", self.program, "--jar", self.jar, "--text",
                        "mainclass testapps.Hello\n", "--output", bundle], check=True)
        bundled, _ = self.pair("bundle", bundle, env, b"Hello, world\n")
        self.figures += interleave("hello world, " + jdk_name(home, version), java, [ours, bundled],
                                   self.rounds("hello"), self.options.warmup,
                                   {ours.name: 1.00, bundled.name: 1.00})

    # 1,000 and 10,000 jars
    def jars(self):
        home, version = self.default_jdk()
        env = self.env(home)
        for count in (1000, 10000):
            folder = self.folder("jars-%d" % count)
            lib = self.folder("jars-%d/lib" % count)
            for number in range(count):
                with zipfile.ZipFile(os.path.join(lib, "library-%05d.jar" % number), "w") as jar:
                    jar.writestr("library%05d/Resource.txt" % number, "resource %d\n" % number)
            program = self.launcher(folder, ["mainclass testapps.Hello", "addpath " + self.jar, "addjars lib"])
            ours, java = self.pair("+ %d jars" % count, program, env, b"Hello, world\n")
            # java reading the folder itself, as a class path entry "lib/*"
            # has it do (its options but the class path are the last two:
            # tarvik.executable.path and the main class).
            wildcard = Way("java -cp app.jar:lib/*", [java.command[0], "-cp", self.jar + ":" + lib + "/*"]
                           + java.command[-2:], env, b"Hello, world\n")
            self.figures += interleave("%d jars, %s" % (count, jdk_name(home, version)), java, [ours, wildcard],
                                       self.rounds("jars"), self.options.warmup,
                                       {ours.name: 1.02 if count == 10000 else None},
                                       [(ours.name, wildcard.name)])
            # The launcher's own part: the same directives without the main
            # class end before the VM is loaded.
            alone = self.launcher(self.folder("jars-%d/alone" % count), ["addpath " + self.jar,
                                                                         "addjars " + lib])
            seconds = sorted(Way("launcher alone", [alone], env, b"Main class not defined.\n", code=254).run()
                             for _ in range(21))
            print("  the launcher alone (no main class, no VM): median %.1f ms" % (seconds[10] * 1000))

    # a large program file
    def bigfile(self):
        home, _ = self.default_jdk()
        env = self.env(home)
        ways = []
        size = os.path.getsize(self.program)
        # The launcher as shipped (stripped: a little over 1 MiB), against
        # the same program padded to 256 MiB with filler that holds no ZIP
        # record; each with a directive file beside it and as a bundle.
        for label, target_size in (("%.1f MiB" % (size / 1048576.0), size), ("256 MiB", 256 << 20)):
            padded = os.path.join(self.work, "padded-%d" % target_size)
            shutil.copy2(self.program, padded)
            with open(padded, "ab") as out:
                block = bytes(range(256)) * 4096
                remaining = target_size - size
                while remaining > 0:
                    out.write(block[:remaining])
                    remaining -= len(block)
            program = self.launcher(self.folder("big-%d" % target_size),
                                    ["mainclass testapps.Hello", "addpath " + self.jar], padded)
            bundle = os.path.join(self.folder("big-bundle-%d" % target_size), "Hello")
            subprocess.run([self.bundler, "--launcher", padded, "--jar", self.jar, "--text",
                            "mainclass testapps.Hello\n", "--output", bundle], check=True)
            for name, path in (("directive file", program), ("bundle", bundle)):
                ways.append(Way("%s program, %s" % (label, name), [path], env, b"Hello, world\n"))
        small_file, small_bundle, big_file, big_bundle = ways
        self.figures += interleave("large program file, against the program as shipped, with a directive file",
                                   small_file, [big_file], self.rounds("bigfile"), self.options.warmup,
                                   {big_file.name: SAME})
        self.figures += interleave("large program file, against the bundle of the program as shipped", small_bundle,
                                   [big_bundle], self.rounds("bigfile"), self.options.warmup,
                                   {big_bundle.name: SAME})
        print("  the launcher's archive-comment search (findArchiveComment), warm page cache:")
        sys.stdout.flush()
        subprocess.run([self.comment_bench, self.folder("comment")], check=True)

    # the class cache
    def with_cache(self, case, label, directives, expect, env, home, version, cwd, target):
        """ZembraW, and ZembraW with "classcache" after one untimed run that
        writes the archive, against java. On Java 24 and later also the VM's
        AOT cache given by hand (two vmparam lines, the archive written by
        an untimed training run), for comparison."""
        folder = self.folder("%s-%d" % (case, version))
        plain = self.launcher(folder, directives)
        ours, java = self.pair("", plain, env, expect, cwd)
        others, targets = [ours], {ours.name: None}
        cache = self.folder("%s-%d-cache" % (case, version))
        # From Java 25 the AOT cache, which the directive file asks for.
        directive = "aotcache " if version >= 25 else "classcache "
        cached = self.launcher(self.folder("%s-%d-cached" % (case, version)), directives + [directive + cache])
        first = subprocess.run([cached], env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, timeout=300)

        # The archive is made in the background, in the user's folder.
        def made():
            return glob.glob(os.path.join(cache, "*", "*.stamp"))
        deadline = time.monotonic() + 300
        while first.returncode == 0 and not made() and time.monotonic() < deadline:
            time.sleep(0.05)
        if b"Unrecognized directive" in first.stdout:
            print("(this launcher has no class cache directive: no figure with it)")
        elif first.returncode != 0 or not made():
            fail("%s: the first run with classcache wrote no archive in %s: %r" % (case, cache, first.stdout))
        else:
            others.append(Way("ZembraW + " + directive.strip(), [cached], env, expect, cwd))
            targets[others[-1].name] = target(version)
        if version >= 24:
            aot = os.path.join(self.folder("%s-%d-aot" % (case, version)), "app.aot")
            training = self.launcher(self.folder("%s-%d-aot/training" % (case, version)),
                                     directives + ["vmparam -XX:AOTCacheOutput=" + aot])
            Way("AOT training run", [training], env, None, cwd).run()
            if not os.path.isfile(aot):
                fail("%s: the AOT training run wrote no %s" % (case, aot))
            others.append(Way("ZembraW + vmparam -XX:AOTCache", [self.launcher(
                os.path.dirname(aot), directives + ["vmparam -XX:AOTCache=" + aot])], env, expect, cwd))
            targets[others[-1].name] = None
        self.figures += interleave("%s, %s" % (label, jdk_name(home, version)), java, others,
                                   self.rounds(case), self.options.warmup, targets)

    def javac(self):
        for home, version in self.jdks:
            env = self.env(home)
            folder = self.folder("javac-%d" % version)
            source = os.path.join(folder, "Small.java")
            with open(source, "w") as out:
                out.write(SMALL_SOURCE)
            classes = self.folder("javac-%d/classes" % version)
            # A jar on the class path, as an application has (the cache takes
            # only jars).
            directives = ["mainclass com.sun.tools.javac.Main", "addpath " + self.jar,
                          "addparam -d", "addparam " + classes, "addparam " + source]
            self.with_cache("javac", "javac of one small file", directives, b"", env, home, version, folder,
                            lambda v: 0.70 if v < 25 else 0.50)

    def swing(self):
        display = self.start_xvfb()
        for home, version in self.jdks:
            env = self.env(home, DISPLAY=display)
            directives = ["mainclass testapps.FirstFrame", "addpath " + self.jar]
            self.with_cache("swing", "Swing first frame", directives, b"first frame\n", env, home, version,
                            None, lambda v: 0.70 if v < 25 else 0.50)

    def start_xvfb(self):
        for number in range(90, 140):
            if os.path.exists("/tmp/.X%d-lock" % number) or os.path.exists("/tmp/.X11-unix/X%d" % number):
                continue
            self.xvfb = subprocess.Popen(["Xvfb", ":%d" % number, "-nolisten", "tcp", "-screen", "0",
                                          "1280x1024x24"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for _ in range(100):
                if os.path.exists("/tmp/.X11-unix/X%d" % number):
                    return ":%d" % number
                if self.xvfb.poll() is not None:
                    break
                time.sleep(0.05)
        fail("cannot start Xvfb")

    # Wine
    def wine(self):
        trees = self.options.wine_builds.split(",") if self.options.wine_builds else [
            os.path.join(ROOT, "build", preset) for preset in ("win64", "win32")]
        runner = os.path.join(ROOT, "tests", "wine", "run-wine.sh")
        for tree in trees:
            tree = os.path.abspath(tree)
            console = os.path.join(tree, "Zembra.exe")
            testvm = os.path.join(tree, "tests", "testvm", "testvm.dll")
            host = os.path.join(tree, "tests", "testvm", "jnihost.exe")
            if not all(os.path.exists(p) for p in (console, testvm, host)):
                print("wine: %s has no Zembra.exe, testvm.dll and jnihost.exe; skipped" % tree)
                continue
            env = dict(os.environ)
            for name in list(env):
                if name.startswith("ZEMBRA_TESTVM_") or name in ("DISPLAY", "WAYLAND_DISPLAY"):
                    del env[name]
            env.update({"ZEMBRA_BUILD": tree, "LANG": "en_US.UTF-8"})
            if not os.path.isdir(os.path.join(tree, "wineprefix")):
                subprocess.run([runner, "--init"], env=env, check=True)
            # One wineserver for all the runs (as a Windows session is up
            # before a program starts), so that the figure is the program's
            # start and not Wine's.
            server_env = dict(env, WINEPREFIX=os.path.join(tree, "wineprefix"), WINEDEBUG="-all")
            subprocess.run(["wineserver", "-p"], env=server_env)  # 2 when one runs already
            # The prefix's own processes start with the first program and
            # stay with the server: they must not hold the timed runs' pipes.
            subprocess.run([runner, "cmd", "/c", "exit"], env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            folder = self.folder("wine-" + os.path.basename(tree))
            program = stripped(console, os.path.join(folder, "Zembra.exe"), tree)
            host = stripped(host, os.path.join(folder, "jnihost.exe"), tree)
            with open(os.path.join(folder, "Zembra.config"), "w") as config:
                config.write("javapath %s\nmainclass testapps.Hello\naddpath %s\n"
                             % (windows_path(testvm), windows_path(self.jar)))
            try:
                options, main_class, arguments = launch_of([runner, program], env)
                if arguments:
                    fail("wine: unexpected arguments %r" % arguments)
                expect = b"testvm main testapps/Hello\n"
                ours = Way("Zembra.exe + directive file", [runner, program], env, expect)
                bare = Way("jnihost.exe", [runner, host, windows_path(testvm), main_class] + options, env, expect)
                self.figures += interleave("Wine start (%s), test VM" % os.path.basename(tree), bare, [ours],
                                           self.rounds("wine"), self.options.warmup, {ours.name: 1.10})
            finally:
                subprocess.run(["wineserver", "-k"], env=server_env)
                subprocess.run(["wineserver", "-w"], env=server_env)


def stripped(program, copy, tree):
    """A copy of program without its debugging information, as the release
    archive ships it, made with the strip tool of the build tree."""
    tool = "strip"
    with open(os.path.join(tree, "CMakeCache.txt")) as cache:
        match = re.search(r"^CMAKE_STRIP:FILEPATH=(.+)$", cache.read(), re.M)
        if match:
            tool = match.group(1).strip()
    subprocess.run([tool, "-o", copy, program], check=True)
    return copy


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def machine():
    model = ""
    try:
        with open("/proc/cpuinfo") as info:
            match = re.search(r"^model name\s*:\s*(.*)$", info.read(), re.M)
            model = match.group(1).strip() if match else ""
    except OSError:
        pass
    return "%s, %d cores, %s %s, load average %.1f" % (model or platform.processor(), os.cpu_count(),
                                                       platform.system(), platform.release(),
                                                       os.getloadavg()[0])


def summary(figures):
    print("\nSummary (median of the pair ratios, min, max, rounds; target):")
    print("| case | launch | against | median | 95% interval | min | max | rounds | target |")
    print("|---|---|---|---|---|---|---|---|---|")
    for f in figures:
        target = f.target_text()
        print("| %s | %s | %s | %.3f | %.3f-%.3f | %.3f | %.3f | %d | %s |"
              % ((f.case, f.name, f.baseline, f.median()) + f.interval()
                 + (min(f.ratios), max(f.ratios), len(f.ratios), target)))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "posix"))
    parser.add_argument("--wine-builds",
                        help="the Windows build trees, comma-separated (default build/win64,build/win32)")
    parser.add_argument("--cases", default="hello,jars,bigfile,javac,swing,wine")
    parser.add_argument("--rounds", type=int, help="the rounds of every case (default: each case's own)")
    parser.add_argument("--warmup", type=int, default=3)
    parser.add_argument("--jdks", help="the JDK homes, comma-separated (default: every one under /usr/lib/jvm)")
    options = parser.parse_args()
    cases = options.cases.split(",")
    unknown = [c for c in cases if c not in ROUNDS]
    if unknown:
        fail("no such case: " + ", ".join(unknown))

    work = tempfile.mkdtemp(prefix="zembra-bench-")
    runner = Bench(options, work)
    try:
        print("%s UTC, %s" % (datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M"), machine()))
        print("JDKs: " + ", ".join(jdk_name(home, version) for home, version in runner.jdks))
        print("rounds: %s, %d warm-up rounds\n" % (options.rounds or ", ".join(
            "%s %d" % (c, ROUNDS[c]) for c in cases), options.warmup))
        for case in cases:
            getattr(runner, case)()
        summary(runner.figures)
        print("\nload average at the end: %.1f" % os.getloadavg()[0])
    finally:
        if runner.xvfb is not None:
            runner.xvfb.terminate()
            runner.xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
