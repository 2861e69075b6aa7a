"""Wine: windows on an Xvfb display of a test class's own."""

import os
import re
import shutil
import subprocess
import time

from .backend import BUILD, WINE_RUN
from .case import Case
from .waiting import wait_for
from .wine import language


class XDisplay:
    """An Xvfb server on a display number it picks itself."""

    def __init__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0",
                                         "1024x768x24", "-nolisten", "tcp"],
                                        pass_fds=(write,), stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            self.process.kill()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()

    def xdotool(self, *args):
        env = dict(os.environ, DISPLAY=self.name)
        return subprocess.run(["xdotool"] + list(args), env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=20)

    def find_window(self, title, timeout=40):
        """The id of a window with exactly this title, or None."""
        def search():
            out = self.xdotool("search", "--name", "^%s$" % re.escape(title)).stdout.split()
            return out[0].decode() if out else None
        return wait_for(search, timeout, step=0.25)

    def screenshot(self, path):
        if shutil.which("import"):
            subprocess.run(["import", "-display", self.name, "-window", "root", path],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)


def have_display_tools():
    return all(shutil.which(t) for t in ("Xvfb", "xdotool"))


class DisplayCase(Case):
    """Wine: a test whose programs show windows on an Xvfb display of its
    own. Wine binds a prefix's desktop to the display of the program that
    starts its session, so each such class uses a prefix of its own (in the
    build tree's folder display_prefix), whose session starts on that
    display."""

    display_prefix = None

    @classmethod
    def setUpClass(cls):
        cls.display = XDisplay()
        cls.display_name = cls.display.name
        cls.wine_build = os.path.join(BUILD, cls.display_prefix)
        os.makedirs(cls.wine_build, exist_ok=True)
        subprocess.run([WINE_RUN, "--init"], env=cls.wine_environment(), timeout=240,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            super().setUpClass()
        except BaseException:
            cls.stop_prefix()
            raise

    @classmethod
    def stop_prefix(cls):
        subprocess.run([WINE_RUN, "--stop"], env=cls.wine_environment(), timeout=60)
        cls.display.close()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.stop_prefix()

    def start_raw(self, command, lang):
        """Starts a command line (bytes output) in the given user language."""
        process = subprocess.Popen(command, env=self.environment(**language(lang)), cwd=self.dir,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        return process

    def close_box(self, title, process, shot):
        """Waits for the window titled title, takes a picture of the screen
        into the build tree (named shot), presses Return; returns the
        process's (exit code, stdout, stderr)."""
        window = self.display.find_window(title)
        if window is None:
            process.kill()
            out, err = process.communicate()
            self.fail("no window titled %r appeared; stdout %r stderr %r" % (title, out, err))
        time.sleep(0.5)  # let the box draw before the picture
        folder = os.path.join(BUILD, "e2e-wine-screenshots")
        os.makedirs(folder, exist_ok=True)
        self.display.screenshot(os.path.join(folder, shot))
        self.display.xdotool("key", "Return")
        if not wait_for(lambda: process.poll() is not None, 10):
            self.display.xdotool("windowfocus", "--sync", window)
            self.display.xdotool("key", "--window", window, "Return")
        out, err = process.communicate(timeout=30)
        return process.returncode, out, err
