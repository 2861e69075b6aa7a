#!/usr/bin/env python3
"""Benchmark of the directive reader on large directive files (not a test).

Each case is one directive file without a main class, so that every run
applies the whole file and ends with "Main class not defined." before any
VM is loaded: the time is the launcher's own. The cases:

  comments      a million comment lines as long as the path lines (the cost
                of reading and splitting the text alone)
  addpath       a million "addpath" lines of distinct 80-byte paths
  addskippath   the same paths as "addskippath" lines
  remove-reverse  200,000 "addpath" lines, then "addskippath" lines for the
                same paths in reverse order
  remove-forward  the same, the "addskippath" lines in the order of adding
  vm-arguments  a million "addparam -J-Dx=1" lines (moved to the VM options)

For every case it prints the median wall time and, for addpath and
addskippath, the cost per line above the comments case. The cases run in
turn, round by round (A B A B ...), so that they share the machine's state;
ratios are medians of the ratios of the runs of one round, with their
minimum and maximum.

With --before OTHER_PROGRAM each case also runs on that program, interleaved
with the first, and the ratio OTHER / PROGRAM is printed.

  tools/bench_directives.py [--program build/posix/ZembraW] [--before OLD]
                            [--rounds 9] [--cases addpath,addskippath]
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

MILLION = 1000000
PAIRS = 200000
FOLDER = "/opt/application/lib/some/deeper/folder/of/the/installation/"  # 59 bytes


def path(number):
    return "%sentry-%012d.jar" % (FOLDER, number)  # 80 bytes


def write_cases(folder):
    lines = {
        "comments": ("#" * 11 + " " + path(i) for i in range(MILLION)),
        "addpath": ("addpath " + path(i) for i in range(MILLION)),
        "addskippath": ("addskippath " + path(i) for i in range(MILLION)),
        "remove-reverse": (["addpath " + path(i) for i in range(PAIRS)]
                           + ["addskippath " + path(i) for i in reversed(range(PAIRS))]),
        "remove-forward": (["addpath " + path(i) for i in range(PAIRS)]
                           + ["addskippath " + path(i) for i in range(PAIRS)]),
        "vm-arguments": ("addparam -J-Dx=1" for _ in range(MILLION)),
    }
    files = {}
    for name, text in lines.items():
        files[name] = os.path.join(folder, name + ".config")
        with open(files[name], "w") as f:
            f.write("".join(line + "\n" for line in text))
    return files


def run(program, config):
    start = time.perf_counter()
    result = subprocess.run([program, "+CONFIG", config], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    if result.returncode != 254 or result.stdout != b"Main class not defined.\n":
        sys.exit("bench: %s +CONFIG %s ended with %d: %r" % (program, config, result.returncode, result.stdout))
    return seconds


def ratio_text(ratios):
    return "%.3f (min %.3f, max %.3f)" % (statistics.median(ratios), min(ratios), max(ratios))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "posix", "ZembraW"))
    parser.add_argument("--before", help="a second launcher program to compare with")
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--cases", default="comments,addpath,addskippath,remove-reverse,remove-forward,vm-arguments")
    options = parser.parse_args()

    programs = [os.path.abspath(options.program)]
    if options.before:
        programs.append(os.path.abspath(options.before))
    for program in programs:
        if not os.access(program, os.X_OK):
            sys.exit("bench: missing %s (build the posix preset first)" % program)
    cases = options.cases.split(",")

    work = tempfile.mkdtemp(prefix="zembra-bench-directives-")
    try:
        files = write_cases(work)
        unknown = [case for case in cases if case not in files]
        if unknown:
            sys.exit("bench: no such case: " + ", ".join(unknown))
        for case in cases:  # warm-up: the files into the page cache
            for program in programs:
                run(program, files[case])
        times = {(program, case): [] for program in programs for case in cases}
        for _ in range(options.rounds):
            for case in cases:
                for program in programs:
                    times[(program, case)].append(run(program, files[case]))
    finally:
        shutil.rmtree(work, True)

    for program in programs:
        print("%s, %d rounds" % (program, options.rounds))
        for case in cases:
            print("  %-15s median %8.3f s" % (case, statistics.median(times[(program, case)])))
        if "comments" in cases:
            base = times[(program, "comments")]
            for case in ("addpath", "addskippath"):
                if case in cases:
                    costs = [(t - b) / MILLION * 1e6 for t, b in zip(times[(program, case)], base)]
                    print("  %-15s %.2f us a line above the comments" % (case, statistics.median(costs)))
        if "addpath" in cases and "addskippath" in cases:
            ratios = [s / a for s, a in zip(times[(program, "addskippath")], times[(program, "addpath")])]
            print("  addskippath / addpath: " + ratio_text(ratios))
    program = programs[0]
    if len(programs) == 2:
        print("%s / %s:" % (programs[1], program))
        for case in cases:
            ratios = [b / a for a, b in zip(times[(program, case)], times[(programs[1], case)])]
            print("  %-15s %s" % (case, ratio_text(ratios)))


if __name__ == "__main__":
    main()
