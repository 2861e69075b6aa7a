"""The failure box on a real (virtual) display: its caption in the user's
language, closing it with Return, and the exit code afterwards."""

import os
import shlex
import subprocess
import time
import unittest

from winetest import (BUILD, CONSOLE_EXE, FAILURE_EXIT, WINE, consoleText, haveDisplayTools,
                      language, waitFor, wineCase, windowsPath, xDisplay)


@unittest.skipUnless(haveDisplayTools(), "Xvfb and xdotool are not installed")
class failureBoxTest(wineCase):
    """Wine binds a prefix's desktop to the display of the program that
    starts its session, so these tests use a prefix of their own, whose
    session starts on the test's display."""

    @classmethod
    def setUpClass(cls):
        cls.display = xDisplay()
        cls.displayName = cls.display.name
        cls.wineBuild = os.path.join(BUILD, "e2e-wine-display")
        os.makedirs(cls.wineBuild, exist_ok=True)
        subprocess.run([WINE, "--init"], env=cls.wineEnvironment(), timeout=240,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            super().setUpClass()
        except BaseException:
            cls.stopPrefix()
            raise

    @classmethod
    def stopPrefix(cls):
        subprocess.run([WINE, "--stop"], env=cls.wineEnvironment(), timeout=60)
        cls.display.close()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.stopPrefix()

    def start(self, command, locale):
        process = subprocess.Popen(command, env=self.environment(language(locale)), cwd=self.dir,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        return process

    def closeBox(self, title, process, shot):
        window = self.display.findWindow(title)
        if window is None:
            process.kill()
            out, err = process.communicate()
            self.fail("no window titled %r appeared; stdout %r stderr %r" % (title, out, err))
        time.sleep(0.5)  # let the box draw before the picture
        folder = os.path.join(BUILD, "e2e-wine-screenshots")
        os.makedirs(folder, exist_ok=True)
        self.display.screenshot(os.path.join(folder, shot))
        self.display.xdotool("key", "Return")
        if not waitFor(lambda: process.poll() is not None, 10):
            self.display.xdotool("windowfocus", "--sync", window)
            self.display.xdotool("key", "--window", window, "Return")
        out, err = process.communicate(timeout=30)
        return process.returncode, out, err

    def test_box_caption_in_the_users_language(self):
        exe = self.install()  # no directive file beside it
        for locale, title in (("en_US.UTF-8", "Launch Failure"),
                              ("de_DE.UTF-8", "Launch Failure"),
                              ("es_ES.UTF-8", "Fallo de inicio")):
            with self.subTest(locale=locale):
                process = self.start([WINE, exe], locale)
                code, _, _ = self.closeBox(title, process, "box-%s.png" % locale[:2])
                self.assertEqual(code, FAILURE_EXIT)

    @unittest.skipUnless(CONSOLE_EXE, "no console program")
    def test_gui_flag_shows_the_box_even_on_a_console(self):
        exe = self.install("Zembra.exe", console=True)
        line = "title T && %s +GUI" % windowsPath(exe)
        command = ["script", "-qec", shlex.join([WINE, "cmd", "/c", line]), "/dev/null"]
        process = self.start(command, "en_US.UTF-8")
        code, out, _ = self.closeBox("Launch Failure", process, "box-gui-flag.png")
        self.assertEqual(code, FAILURE_EXIT)
        self.assertNotIn(b"Unable to open", consoleText(out))


if __name__ == "__main__":
    unittest.main()
