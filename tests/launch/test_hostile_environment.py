"""Environment values of 64 KiB, one by one with "copyenv" and all at once
with "exportenv": they reach the application whole, and the export file
goes however the launch ends."""

import os
import subprocess
import unittest

from e2e import FAILED, LINUX, WINE, facts, only
from hostile import FOREIGN_TEMP, HostileCase

KIB64 = 64 * 1024


def java_escaped(text):
    """How the test applications print a text: every character outside
    printable ASCII as a Unicode escape. The export file brings each byte
    from 0x80 up back as the character of that code, so a UTF-8 value comes
    back byte by byte."""
    out = []
    for byte in text.encode("utf-8"):
        out.append(chr(byte) if 0x20 <= byte < 0x7F else "\\u%04x" % byte)
    return "".join(out)


@only("linux", "a Windows environment variable holds at most 32,767 characters")
class LargeValueTest(HostileCase):

    VALUES = {
        "ZEMBRA_T_PLAIN": "v" * KIB64,
        "ZEMBRA_T_BACKSLASHES": "\\" * KIB64,
        "ZEMBRA_T_CONTROL": "\t\r\n\x01 =:#!" * (KIB64 // 10),
        "ZEMBRA_T_UTF8": "\u00e9" * (KIB64 // 2),
    }

    def test_values_of_64_kib_are_copied_and_exported_whole(self):
        self.directives(*self.app("print", "exportenv", *("copyenv " + name for name in self.VALUES)))
        result = self.hostile_launch(env=self.VALUES)
        self.assertEqual(result.code, 0, result)
        output = result.stdout
        self.assertEqual(facts(output, "exportfile "), {"exists": "true"})
        expected = {name: java_escaped(value) for name, value in self.VALUES.items()}
        self.assertEqual(facts(output, "export "), expected)
        copied = facts(output, "prop tarvik.copyenv.")
        # A copied value goes to the VM as it is, and the VM decodes it
        # with the platform's character set (UTF-8 here).
        expected["ZEMBRA_T_UTF8"] = "\\u00e9" * (KIB64 // 2)
        self.assertEqual(copied, expected)

    def test_a_name_of_64_kib(self):
        name = "ZEMBRA_T_" + "N" * (KIB64 - 9)
        self.directives(*self.app("print", "exportenv", "copyenv " + name))
        result = self.hostile_launch(env={name: "value"})
        self.assertEqual(result.code, 0, result)
        self.assertEqual(facts(result.stdout, "prop tarvik.copyenv."), {name: "value"})
        self.assertEqual(facts(result.stdout, "export "), {name: "value"})

    def test_the_export_file_goes_however_a_launch_with_large_values_ends(self):
        cases = [
            # (behaviour, extra directives, exit code)
            ("thread-exit:5", [], 5),
            ("throw", [], 1),
            ("print", ["vmparam -Xnosuchoption"], FAILED),
            ("print", ["frobnicate"], FAILED),
        ]
        for behaviour, extra, code in cases:
            with self.subTest(behaviour=behaviour, extra=extra):
                self.directives(*self.app(behaviour, "exportenv", "exportenv", *extra))
                result = self.hostile_launch(vm="frobnicate" not in extra, env=self.VALUES)
                self.assertEqual(result.code, code, result)


class HeldExportFileTest(HostileCase):

    def test_the_export_file_goes_however_the_launch_ends(self):
        # On Wine the test VM opens the export file as Java's
        # FileInputStream does, without delete sharing, and keeps it open
        # however the launch ends.
        cases = [
            # (behaviour, extra directives, exit code, the last line shown)
            ("exit:3", [], 3, None),
            ("thread-exit:5", [], 5, None),
            ("print", [], 0, None),
            ("throw", [], 1, None),
            ("print", ["vmparam -Xnosuchoption"], FAILED,
             "VM creation failed: Unrecognized option: -Xnosuchoption" if LINUX else "VM creation failed."),
            ("print", ["frobnicate"], FAILED, "Unrecognized directive 'frobnicate'"),
            # The VM dies while being created; the real VM's reason is its
            # own, the test VM's is fixed.
            ("create-abort", [], FAILED,
             "VM creation failed: Could not reserve enough space for object heap" if WINE else None),
        ]
        for behaviour, extra, code, message in cases:
            with self.subTest(behaviour=behaviour, extra=extra):
                self.directives(*self.app(behaviour, "exportenv", "vmparam -Dtestvm.holdfile=tarvik.exportenv",
                                          *extra))
                result = self.hostile_launch(vm="frobnicate" not in extra)
                self.assertEqual(result.code, code, result)
                if WINE and "frobnicate" not in extra:
                    self.assertEqual(len(result.vm.log.all("hold")), 1, result)
                if message is not None:
                    self.assertTrue(result.stdout.replace("\n", "").endswith(message), result)


class FullTempFolderTest(HostileCase):

    def setUp(self):
        super().setUp()
        if os.geteuid() != 0:
            self.skipTest("mounting a small file system needs root")
        # The temporary folder becomes a file system of 64 KiB; the foreign
        # file the fixture keeps there goes onto it.
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", self.tmp], check=True)
        self.addCleanup(subprocess.run, ["umount", "-l", self.tmp], check=True)
        self.write("tmp/" + FOREIGN_TEMP, "not the launcher's\n")

    def test_an_export_file_that_does_not_fit(self):
        # Five values of 30,000 bytes (a Windows variable holds at most
        # 32,767 characters): the file cannot be written whole.
        values = {"ZEMBRA_T_FULL%d" % i: "v" * 30000 for i in range(5)}
        self.directives(*self.hello())
        result = self.hostile_launch(vm=False, env=values)
        self.assertEqual(result.code, FAILED, result)
        text = result.stdout.replace("\n", "") if WINE else result.stdout
        self.assertRegex(text, r"^Unable to write the temporary file '.*[Jj][Ee]n[^'\\/]*\.tmp'\n?$")
        # A value that fits still goes through.
        small = self.hostile_launch(env={"ZEMBRA_T_SMALL": "v" * 1000})
        self.assertHello(small)


if __name__ == "__main__":
    unittest.main()
