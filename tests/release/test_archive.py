"""The release archive: one folder with the programs, zembundle,
zembra-app.jar, the README, the licence and the CMake function."""

import os
import shutil
import subprocess
import tempfile
import unittest
import zipfile

CPACK = os.environ.get("ZEMBRA_CPACK", "")
BUILD = os.environ.get("ZEMBRA_BUILD", "")
WINDOWS = os.environ.get("ZEMBRA_WINDOWS") == "1"
VERSION = os.environ.get("ZEMBRA_VERSION", "")


@unittest.skipUnless(CPACK and BUILD, "no cpack or build tree")
class ReleaseArchiveTest(unittest.TestCase):

    def test_the_archive_holds_the_release(self):
        work = tempfile.mkdtemp(prefix="zembra-release-")
        self.addCleanup(shutil.rmtree, work, True)
        subprocess.run([CPACK, "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", work],
                       check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=240)
        archives = [n for n in os.listdir(work) if n.endswith(".zip")]
        self.assertEqual(len(archives), 1, archives)
        name = archives[0][:-len(".zip")]
        if WINDOWS:
            self.assertRegex(name, r"^ZembraW-%s-windows-(x86|x64)$" % VERSION)
            programs = {"ZembraW.exe", "Zembra.exe", "zembundle.exe", "THIRD-PARTY-mingw-w64.txt"}
        else:
            self.assertEqual(name, "ZembraW-%s-linux-x86_64" % VERSION)
            programs = {"ZembraW", "zembundle"}
        with zipfile.ZipFile(os.path.join(work, archives[0])) as z:
            names = {n for n in z.namelist() if not n.endswith("/")}
            shipped = programs | {"zembra-app.jar", "README.md", "LICENSE", "cmake/Zembra.cmake"}
            self.assertEqual(names, {name + "/" + f for f in shipped})
            with z.open(name + "/zembra-app.jar") as jar, zipfile.ZipFile(jar) as app:
                self.assertIn("com/tarvik/glimmet/util/FileAssociation.class", app.namelist())
            launcher = z.read(name + ("/ZembraW.exe" if WINDOWS else "/ZembraW"))
            built = os.path.getsize(os.path.join(BUILD, "ZembraW.exe" if WINDOWS else "ZembraW"))
            self.assertLess(len(launcher), built)  # stripped
            self.assertTrue(launcher.startswith(b"MZ" if WINDOWS else b"\x7fELF"))
            self.assertIn(b"Permission is hereby granted", z.read(name + "/LICENSE"))


if __name__ == "__main__":
    unittest.main()
