"""Waiting for a condition, and stopping a started process at a test's end."""

import time


def wait_for(predicate, timeout=20.0, what=None, step=0.05):
    """Polls predicate until it answers true; returns the answer. When the
    time is up, raises AssertionError if what names the condition, else
    returns the last (false) answer."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            if what is not None:
                raise AssertionError("timed out waiting for " + what)
            return value
        time.sleep(step)


def stop_at_cleanup(test, process):
    """Has the test's cleanup kill the process if it still runs, and read
    what is left of its output."""

    def stop():
        if process.poll() is None:
            process.kill()
        process.communicate()
    test.addCleanup(stop)
