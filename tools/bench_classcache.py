#!/usr/bin/env python3
"""Benchmark of the class cache ("classcache", "aotcache"); not a test.

For each runtime, cache directive and application (the test applications'
Hello, and javac compiling one small file with a jar on the class path, as
an application has), it runs round by round, interleaved:

  java      plain `java` with the same class path and arguments
  first     ZembraW with the cache and an empty cache folder: the launch
            records, and a detached child makes the archive afterwards
  (wait)    until the archive's stamp is in place: the time from the first
            launch's start is "in place"
  java      plain `java` again
  later     ZembraW with the archive in place

It prints the medians, with minimum and maximum, of the pair ratios
first / java and later / java of one round, and the median time until the
cache is in place, in ms and as a ratio to java.

  tools/bench_classcache.py [--program build/posix/ZembraW]
                            [--jar build/posix/tests/java/zembra-testapps.jar]
                            [--rounds 21] [--home /usr/lib/jvm/...] ...
"""

import argparse
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
HOMES = ["/usr/lib/jvm/java-17-openjdk-amd64", "/usr/lib/jvm/temurin-25-jdk-amd64"]
SMALL_SOURCE = "public class Small { public static void main(String[] a) { System.out.println(a.length); } }\n"


def feature_version(home):
    with open(os.path.join(home, "release")) as f:
        for line in f:
            if line.startswith("JAVA_VERSION="):
                return int(line.split('"')[1].split(".")[0])
    return 0


def timed(command, env):
    start = time.perf_counter()
    result = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if result.returncode != 0 or result.stderr:
        sys.exit("unexpected run of %s: %r" % (command, result))
    return start, elapsed


def in_place(folder, start):
    """Waits for the stamp in the cache folder; the seconds since start."""
    deadline = time.perf_counter() + 300
    while time.perf_counter() < deadline:
        stamps = glob.glob(os.path.join(folder, "*", "*.stamp"))
        if stamps:
            return time.perf_counter() - start
        time.sleep(0.002)
    sys.exit("no archive was made in %s" % folder)


def settle(folder):
    """Waits until the making child has left (no record in the folder)."""
    deadline = time.perf_counter() + 60
    while glob.glob(os.path.join(folder, "*", "*.classlist")) + glob.glob(os.path.join(folder, "*", "*.aotconf")):
        if time.perf_counter() > deadline:
            break
        time.sleep(0.01)


def describe(values):
    return "%.3f (%.3f to %.3f)" % (statistics.median(values), min(values), max(values))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", default=os.path.join(ROOT, "build/posix/ZembraW"))
    parser.add_argument("--jar", default=os.path.join(ROOT, "build/posix/tests/java/zembra-testapps.jar"))
    parser.add_argument("--rounds", type=int, default=21)
    parser.add_argument("--home", action="append", help="a Java home (default: 17 and 25 where present)")
    options = parser.parse_args()
    homes = options.home or [home for home in HOMES if os.path.isdir(home)]

    work = tempfile.mkdtemp(prefix="zembra-bench-cache-")
    try:
        source = os.path.join(work, "Small.java")
        with open(source, "w") as out:
            out.write(SMALL_SOURCE)
        classes = os.path.join(work, "classes")
        apps = {
            "Hello": ("testapps.Hello", []),
            "javac": ("com.sun.tools.javac.Main", ["-d", classes, source]),
        }
        for home in homes:
            version = feature_version(home)
            env = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "JAVA_HOME": home, "HOME": "/nonexistent"}
            directives = ["classcache"] + (["aotcache"] if version >= 25 else [])
            for app, (main_class, arguments) in apps.items():
                java = [os.path.join(home, "bin", "java"), "-cp", options.jar, main_class, *arguments]
                for directive in directives:
                    first_folder = os.path.join(work, "first")
                    later_folder = os.path.join(work, "later")
                    configs = {}
                    for name, folder in (("first", first_folder), ("later", later_folder)):
                        configs[name] = os.path.join(work, name + ".config")
                        with open(configs[name], "w") as out:
                            out.write("mainclass %s\naddpath %s\n%s%s %s\n" % (
                                main_class, options.jar, "".join("addparam %s\n" % a for a in arguments),
                                directive, folder))
                    shutil.rmtree(later_folder, ignore_errors=True)
                    start, _ = timed([options.program, "+CONFIG", configs["later"]], env)
                    in_place(later_folder, start)
                    settle(later_folder)
                    first_ratios, later_ratios, placed, placed_ratios, javas = [], [], [], [], []
                    for _ in range(options.rounds):
                        shutil.rmtree(first_folder, ignore_errors=True)
                        _, plain = timed(java, env)
                        start, first = timed([options.program, "+CONFIG", configs["first"]], env)
                        ready = in_place(first_folder, start)
                        settle(first_folder)
                        _, plain2 = timed(java, env)
                        _, later = timed([options.program, "+CONFIG", configs["later"]], env)
                        first_ratios.append(first / plain)
                        later_ratios.append(later / plain2)
                        placed.append(ready)
                        placed_ratios.append(ready / plain)
                        javas += [plain, plain2]
                    print("%s, %s, %s (java median %.1f ms, %d rounds)" % (
                        app, os.path.basename(home), directive, statistics.median(javas) * 1000, options.rounds))
                    print("  first launch / java:       %s" % describe(first_ratios))
                    print("  cache in place after:      %.0f ms (%s of java)" % (
                        statistics.median(placed) * 1000, describe(placed_ratios)))
                    print("  later launches / java:     %s" % describe(later_ratios))
                    sys.stdout.flush()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
