#!/usr/bin/env python3
"""Benchmark of ZembraW on Linux (not a test).

Starts the hello-world test application, in one run on one JVM, three ways:
ZembraW with a directive file beside it, a ZembraW single-file bundle, and
`java -cp`; prints for each the median wall time and the median and largest
peak resident memory (max RSS of the child, from wait4) over the runs. The
three ways alternate run by run, after warm-up runs, so that they share the
machine's state. Then it runs zembra-bench-comment, which times the
launcher's own archive-comment search in 1 MiB and 256 MiB files.

  tools/bench.py [--build build/posix] [--runs 15]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def measure(command, cwd, env):
    """One run through os.wait4, so that the child's own rusage is read."""
    start = time.perf_counter()
    child = subprocess.Popen(command, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    out = child.stdout.read()
    child.stdout.close()
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = (time.perf_counter() - start) * 1000
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0 or out != b"Hello, world\n":
        sys.exit("bench: %s failed (exit %s): %r" % (" ".join(command), child.returncode, out))
    return elapsed, usage.ru_maxrss / 1024.0  # ru_maxrss is in KiB on Linux


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "posix"))
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--warmup", type=int, default=3)
    options = parser.parse_args()

    build = os.path.abspath(options.build)
    program = os.path.join(build, "ZembraW")
    bundler = os.path.join(build, "tools", "zembundle")
    comment_bench = os.path.join(build, "tools", "zembra-bench-comment")
    jar = os.path.join(build, "tests", "java", "zembra-testapps.jar")
    java_home = os.environ.get("JAVA_HOME", "/usr/lib/jvm/java-17-openjdk-amd64")
    java = os.path.join(java_home, "bin", "java")
    for path in (program, bundler, comment_bench, jar, java):
        if not os.path.exists(path):
            sys.exit("bench: missing %s (build the posix preset first)" % path)

    work = tempfile.mkdtemp(prefix="zembra-bench-")
    try:
        configured = os.path.join(work, "ZembraW")
        shutil.copy2(program, configured)
        with open(configured + ".config", "w") as config:
            config.write("mainclass testapps.Hello\naddpath %s\n" % jar)
        bundle = os.path.join(work, "Hello")
        subprocess.run([bundler, "--launcher", program, "--jar", jar, "--text", "mainclass testapps.Hello\n",
                        "--output", bundle], check=True)
        env = {"PATH": "/usr/bin:/bin", "HOME": work, "LANG": "C.UTF-8", "JAVA_HOME": java_home, "TMPDIR": work}
        ways = [
            ("ZembraW + directive file", [configured]),
            ("ZembraW bundle", [bundle]),
            ("java -cp", [java, "-cp", jar, "testapps.Hello"]),
        ]
        version = subprocess.run([java, "-version"], stderr=subprocess.PIPE, encoding="utf-8").stderr
        print("JVM: %s (%s)" % (version.splitlines()[0], java_home))
        print("hello world, %d runs each after %d warm-up runs, the three ways alternating\n"
              % (options.runs, options.warmup))
        samples = {name: [] for name, _ in ways}
        for round_number in range(options.warmup + options.runs):
            for name, command in ways:
                result = measure(command, work, env)
                if round_number >= options.warmup:
                    samples[name].append(result)
        print("%-26s %14s %10s %16s %14s" % ("launch", "median wall ms", "min ms", "median max RSS", "largest RSS"))
        for name, _ in ways:
            walls = [wall for wall, _ in samples[name]]
            rss = [peak for _, peak in samples[name]]
            print("%-26s %14.1f %10.1f %12.1f MiB %10.1f MiB"
                  % (name, statistics.median(walls), min(walls), statistics.median(rss), max(rss)))
        print("\nArchive-comment search of the launcher (findArchiveComment), warm page cache:")
        sys.stdout.flush()
        subprocess.run([comment_bench, os.path.join(work, "comment")], check=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
