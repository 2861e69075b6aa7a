"""The face of a single-file program: zembundle's --icon, version texts and
numbers, and --sign, read back by what nobody on the project wrote: Windows'
version and icon API under Wine (readFace.exe), icoutils, osslsigncode, the
JDK, and the launcher itself starting the test VM."""

import os
import shutil
import struct
import subprocess
import unittest
import zipfile
import zlib

from e2e import BUNDLER, CONSOLE_PROGRAM, PROGRAM, Case, wine_command, windows_path

HOST_BUNDLE = os.environ.get("ZEMBRA_HOST_BUNDLE", "")
READFACE = os.environ.get("ZEMBRA_READFACE", "")
JDK = os.environ.get("ZEMBRA_JDK", "")

SIZES = (16, 32, 48, 256)
TEXTS = {"--product-name": "Café Órbita", "--description": "Órbita, the planet viewer",
         "--company": "Ñandú Software", "--copyright": "© 2026 Ñandú"}
PASSWORD = "correct horse battery staple"


def have(*tools):
    return all(shutil.which(t) for t in tools)


def png(size):
    """An RGBA PNG of size x size: a diagonal gradient with a stripe whose
    place depends on the size, so that every image is told apart."""
    rows = b""
    for y in range(size):
        row = b"\0"
        for x in range(size):
            stripe = (x * 7 // size) == (size % 5)
            row += bytes((x * 255 // size, y * 255 // size, 255 if stripe else 40, 255 if (x + y) % 3 else 128))
        rows += row

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def facts(text):
    """readFace's lines as a dict from the first word (and key) to the rest."""
    out = {}
    for line in text.decode("utf-8").replace("\r", "").splitlines():
        word, _, rest = line.partition(" ")
        if word == "string":
            key, _, value = rest.partition("=")
            out["string " + key] = value
        elif word == "pick":
            size, _, rest = rest.partition(" ")
            out["pick " + size] = rest
        else:
            out[word] = rest
    return out


@unittest.skipUnless(BUNDLER and READFACE, "no zembundle or readFace")
class BrandingTest(Case):

    def setUp(self):
        super().setUp()
        self.jar = self.path("app.jar")
        with zipfile.ZipFile(self.jar, "w") as z:
            z.writestr("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n")
            z.writestr("app/Main.class", b"\xca\xfe\xba\xbe")

    def make_icon(self):
        """An .ico made by icotool: bitmaps of 16, 32 and 48 pixels and a
        PNG image of 256; returns its path."""
        if not have("icotool"):
            self.skipTest("no icotool")
        images = []
        for size in SIZES:
            with open(self.path("i%d.png" % size), "wb") as f:
                f.write(png(size))
            images.append(("--raw=" if size == 256 else "") + self.path("i%d.png" % size))
        icon = self.path("app.ico")
        subprocess.run(["icotool", "-c", "-o", icon] + images, check=True)
        return icon

    def face_options(self, icon):
        options = ["--icon", icon, "--version", "2.3.40.65535"]
        for option, text in TEXTS.items():
            options += [option, text]
        return options

    def windows_bundle(self, output, options, launcher=None, directives="mainclass app.Main"):
        """Runs the Windows zembundle under Wine; returns the CompletedProcess."""
        args = [BUNDLER, "--launcher", windows_path(launcher or PROGRAM), "--jar", windows_path(self.jar),
                "--text", directives, "--output", windows_path(output)]
        args += [windows_path(o) if os.path.isabs(o) else o for o in options]
        # Wine turns the arguments into UTF-16 through the locale's
        # character set: a UTF-8 one that exists on every machine.
        return wine_command(args, env=self.environment(LANG="C.UTF-8"), timeout=120)

    def host_bundle(self, output, options, launcher=None, directives="mainclass app.Main", env=None,
                    prefix=()):
        """Runs the Linux zembundle, after the command prefix when one is given."""
        if not (HOST_BUNDLE and os.path.exists(HOST_BUNDLE)):
            self.skipTest("no Linux zembundle (build the posix preset)")
        command = list(prefix) + [HOST_BUNDLE, "--launcher", launcher or PROGRAM, "--jar", self.jar,
                                  "--text", directives, "--output", output] + options
        return subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)

    def assertFailsLeavingNothing(self, bundle, message):
        """Runs bundle, which must fail with message and leave the folder as it was."""
        before = sorted(os.listdir(self.dir))
        result = bundle()
        self.assertEqual(result.returncode, 1, result)
        self.assertIn(("zembundle: " + message).encode(), result.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), before)
        return result

    def read_face(self, program):
        result = wine_command([READFACE, windows_path(program)], env=self.environment())
        return result.returncode, facts(result.stdout)

    def wrestool(self, *args):
        return subprocess.run(["wrestool"] + list(args), stdout=subprocess.PIPE, check=True).stdout

    # ------------------------------------------------------------ the face

    def test_windows_reads_the_new_version_and_icon(self):
        icon = self.make_icon()
        output = self.path("App.exe")
        result = self.windows_bundle(output, self.face_options(icon))
        self.assertEqual(result.returncode, 0, result)
        code, face = self.read_face(output)
        self.assertEqual(code, 0, face)
        self.assertEqual(face["version"], "2.3.40.65535 2.3.40.65535")
        self.assertEqual({k: v for k, v in face.items() if k.startswith("string ")}, {
            "string ProductName": "Café Órbita", "string FileDescription": "Órbita, the planet viewer",
            "string CompanyName": "Ñandú Software", "string LegalCopyright": "© 2026 Ñandú",
            "string FileVersion": "2.3.40.65535", "string ProductVersion": "2.3.40.65535",
            "string InternalName": "Café Órbita", "string OriginalFilename": "App.exe"})
        self.assertEqual(face["icons"], "1")
        self.assertEqual(face["extracted"], "32x32 16x16")
        # The system picks each size's own image, the PNG one for 256.
        for size in SIZES:
            self.assertRegex(face["pick %d" % size], r"^id \d+ bytes \d+ %dx%d$" % (size, size))
        self.assertIn("bytes %d " % len(png(256)), face["pick 256"])

        # Options left out keep what the launcher had.
        partial = self.path("Partial.exe")
        result = self.windows_bundle(partial, ["--company", "Only Co"])
        self.assertEqual(result.returncode, 0, result)
        _, original = self.read_face(PROGRAM)
        _, face = self.read_face(partial)
        self.assertEqual(face["string CompanyName"], "Only Co")
        self.assertEqual(face["string OriginalFilename"], "Partial.exe")
        for key in ("version", "string ProductName", "string FileDescription", "string FileVersion", "pick 32"):
            self.assertEqual(face[key], original[key])

    @unittest.skipUnless(have("wrestool", "icotool"), "no icoutils")
    def test_the_icon_images_are_the_files_pixel_for_pixel(self):
        icon = self.make_icon()
        output = self.path("App.exe")
        self.assertEqual(self.windows_bundle(output, ["--icon", icon]).returncode, 0)
        listing = self.wrestool("-l", output).decode()
        self.assertEqual(listing.count("--type=3 "), len(SIZES), listing)
        self.assertEqual(listing.count("--type=14 "), 1, listing)
        extracted = self.path("extracted.ico")
        with open(extracted, "wb") as f:
            f.write(self.wrestool("-x", "--type=14", "--name=MAINICON", output))
        for name, ico in (("from", icon), ("back", extracted)):
            os.mkdir(self.path(name))
            subprocess.run(["icotool", "-x", "-o", self.path(name), ico], check=True)
        made = sorted(os.listdir(self.path("from")))
        back = sorted(os.listdir(self.path("back")))
        self.assertEqual(len(made), len(SIZES))
        self.assertEqual([n.split("_", 2)[2] for n in back], [n.split("_", 2)[2] for n in made])
        for a, b in zip(made, back):
            with open(self.path("from", a), "rb") as x, open(self.path("back", b), "rb") as y:
                self.assertEqual(x.read(), y.read(), a)
        # The 256-pixel image is the PNG file itself.
        with open(self.path("back", back[-1]), "rb") as f:
            self.assertEqual(f.read(), png(256))
        # The manifest is untouched.
        self.assertEqual(self.wrestool("-x", "--type=24", output), self.wrestool("-x", "--type=24", PROGRAM))

    def test_the_linux_and_the_windows_zembundle_write_the_same_bytes(self):
        icon = self.make_icon()
        os.mkdir(self.path("linux"))
        os.mkdir(self.path("windows"))
        for launcher in (PROGRAM, CONSOLE_PROGRAM):
            linux, windows = self.path("linux", "App.exe"), self.path("windows", "App.exe")
            self.assertEqual(self.host_bundle(linux, self.face_options(icon), launcher=launcher).returncode, 0)
            self.assertEqual(self.windows_bundle(windows, self.face_options(icon), launcher=launcher).returncode, 0)
            with open(linux, "rb") as a, open(windows, "rb") as b:
                self.assertTrue(a.read() == b.read(), launcher)

    def test_the_branded_program_starts_the_application(self):
        icon = self.make_icon()
        output = self.path("App.exe")
        result = self.windows_bundle(output, self.face_options(icon), launcher=CONSOLE_PROGRAM,
                                     directives="\r\n".join(self.app("print")))
        self.assertEqual(result.returncode, 0, result)
        run = self.launch("doc", program=output)
        self.assertCode(run, 0)
        self.assertEqual(run.vm.log.all("main"), [b"app/Main"])
        self.assertEqual(run.vm.log.args(), [b"doc"])
        self.assertIn(("-Djava.class.path=" + windows_path(output)).encode(), run.vm.log.options())
        # Windows' own checksum of the whole file (imagehlp) is the stored one.
        _, face = self.read_face(output)
        stored, calculated = face["checksum"].split()
        self.assertEqual(stored, calculated)

    # ------------------------------------------------------------ signing

    def make_certificate(self, password=PASSWORD):
        """A self-signed code-signing certificate made with openssl, as a
        PKCS#12 file with a password; returns (p12, pem)."""
        if not have("openssl", "osslsigncode"):
            self.skipTest("no openssl or osslsigncode")
        key, pem, p12 = self.path("key.pem"), self.path("cert.pem"), self.path("cert.p12")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", pem,
                        "-days", "2", "-subj", "/CN=ZembraW test signer", "-addext", "extendedKeyUsage=codeSigning"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["openssl", "pkcs12", "-export", "-out", p12, "-inkey", key, "-in", pem,
                        "-passout", "pass:" + password], check=True)
        with open(self.path("password.txt"), "w") as f:
            f.write(password + "\n")
        return p12, pem

    def test_the_signed_program_verifies_runs_and_stays_a_jar(self):
        p12, pem = self.make_certificate()
        icon = self.make_icon()
        javac = os.path.join(JDK, "bin", "javac")
        if os.path.exists(javac):
            with open(self.path("Hello.java"), "w") as f:
                f.write('public class Hello { public static void main(String[] a) '
                        '{ System.out.println("hello from " + a[0]); } }\n')
            subprocess.run([javac, "-d", self.dir, self.path("Hello.java")], check=True)
            with zipfile.ZipFile(self.jar, "a") as z:
                z.write(self.path("Hello.class"), "Hello.class")
        directives = "\r\n".join(self.app("print"))
        output = self.path("Signed.exe")
        before = set(os.listdir(self.dir))
        signing = ["--sign", p12, "--sign-password-file", self.path("password.txt")]
        result = self.host_bundle(output, self.face_options(icon) + signing,
                                  launcher=CONSOLE_PROGRAM, directives=directives)
        self.assertEqual(result.returncode, 0, result)
        self.assertNotIn(PASSWORD.encode(), result.stdout + result.stderr)
        self.assertEqual(set(os.listdir(self.dir)) - before, {"Signed.exe"})

        check = subprocess.run(["osslsigncode", "verify", "-CAfile", pem, output], stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)
        self.assertEqual(check.returncode, 0, check.stdout)
        self.assertIn(b"Signature verification: ok", check.stdout)
        self.assertNotIn(b"invalid PE checksum", check.stdout)

        # The comment is the directives, a zero byte and the signature, and
        # ends where the file ends: a strict ZIP reader takes it whole.
        with zipfile.ZipFile(output) as z:
            self.assertEqual(z.comment[:len(directives) + 1], directives.encode() + b"\0")
            with open(output, "rb") as f:
                data = f.read()
            self.assertEqual(data[-len(z.comment):], z.comment)
            self.assertEqual(len(data) - data.rfind(b"PK\x05\x06", 0, len(data) - len(z.comment)),
                             22 + len(z.comment))
        if os.path.exists(javac):
            java = subprocess.run([os.path.join(JDK, "bin", "java"), "-cp", output, "Hello", "signed"],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
            self.assertEqual(java.stdout, b"hello from signed\n", java.stderr)

        run = self.launch("doc", program=output)
        self.assertCode(run, 0)
        self.assertEqual(run.vm.log.all("main"), [b"app/Main"])
        self.assertEqual(run.vm.log.args(), [b"doc"])
        # Windows still reads the face of the signed program.
        _, face = self.read_face(output)
        self.assertEqual(face["string ProductName"], "Café Órbita")
        stored, calculated = face["checksum"].split()
        self.assertEqual(stored, calculated)

    def test_signing_started_with_sigchld_ignored(self):
        # Such a process has its children reaped by the kernel; zembundle
        # must still learn how osslsigncode ended, success and failure.
        p12, pem = self.make_certificate()
        with open(self.path("wrong.txt"), "w") as f:
            f.write("wrong password\n")
        ignoring = ["perl", "-e", '$SIG{CHLD}="IGNORE"; exec @ARGV']
        output = self.path("Signed.exe")
        result = self.host_bundle(output, ["--sign", p12, "--sign-password-file", self.path("password.txt")],
                                  prefix=ignoring)
        self.assertEqual(result.returncode, 0, result)
        check = subprocess.run(["osslsigncode", "verify", "-CAfile", pem, output], stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)
        self.assertIn(b"Signature verification: ok", check.stdout)
        os.remove(output)
        result = self.host_bundle(output, ["--sign", p12, "--sign-password-file", self.path("wrong.txt")],
                                  prefix=ignoring)
        self.assertEqual(result.returncode, 1, result)
        self.assertIn(b"cannot sign with the certificate", result.stderr + result.stdout)
        self.assertFalse(os.path.exists(output))

    def test_the_password_reaches_osslsigncode_through_a_pipe_only(self):
        if not (HOST_BUNDLE and os.path.exists(HOST_BUNDLE)):
            self.skipTest("no Linux zembundle")
        # A stand-in osslsigncode that records its arguments and the file
        # it is told to read the password from, and what that file holds.
        tools = self.path("tools")
        os.mkdir(tools)
        fake = os.path.join(tools, "osslsigncode")
        with open(fake, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$@" > %s\n'
                    'while [ $# -gt 0 ] && [ "$1" != -readpass ]; do shift; done\n'
                    'cat "$2" > %s\nls -l "$2" >> %s\nexit 1\n'
                    % (self.path("args"), self.path("read"), self.path("args")))
        os.chmod(fake, 0o755)
        with open(self.path("cert.p12"), "wb") as f:
            f.write(b"not read by the stand-in")
        with open(self.path("password.txt"), "w") as f:
            f.write(PASSWORD + "\r\n")
        env = dict(os.environ, PATH=tools + ":/usr/bin:/bin")
        signing = ["--sign", self.path("cert.p12"), "--sign-password-file", self.path("password.txt")]
        result = self.host_bundle(self.path("App.exe"), signing, env=env)
        self.assertEqual(result.returncode, 1)
        self.assertNotIn(PASSWORD.encode(), result.stdout + result.stderr)
        with open(self.path("args")) as f:
            args = f.read()
        self.assertNotIn(PASSWORD, args)
        self.assertIn("/dev/fd/3", args)
        self.assertIn("pipe:", args)  # ls shows the descriptor's target: a pipe, not a file
        with open(self.path("read")) as f:
            self.assertEqual(f.read(), PASSWORD)
        self.assertEqual(sorted(os.listdir(self.dir)), ["ZembraW.exe", "app.jar", "args", "cert.p12", "password.txt",
                                                        "read", "tmp", "tools"])

    # ------------------------------------------------------------ refusals

    def test_refusals_leave_no_output(self):
        icon = self.make_icon()
        with open(self.path("not.ico"), "wb") as f:
            f.write(png(16))
        with open(self.path("notpe.exe"), "w") as f:
            f.write("MZ but nothing more of a program")
        # 1 MiB: 65,535 directory entries that all name one 8 KiB bitmap.
        with open(self.path("hostile.ico"), "wb") as f:
            at = 6 + 16 * 65535
            f.write(struct.pack("<HHH", 0, 1, 65535) + struct.pack("<BBBBHHII", 16, 16, 0, 0, 1, 32, 8192, at) * 65535
                    + struct.pack("<I", 40) + bytes(8188))
        cases = [
            (["--icon", self.path("not.ico")], None,
             "the icon file '%s' is not an .ico file: it does not begin with an icon header"
             % windows_path(self.path("not.ico"))),
            (["--icon", self.path("hostile.ico")], None,
             "the icon file '%s' is not an .ico file: its images take more than 256 MiB in all"
             % windows_path(self.path("hostile.ico"))),
            (["--version", "1.2.3"], None,
             "the version '1.2.3' is not four numbers of at most 65535, like 1.2.3.4"),
            (["--version", "1.2.3.65536"], None,
             "the version '1.2.3.65536' is not four numbers of at most 65535, like 1.2.3.4"),
            (["--icon", icon], self.path("notpe.exe"),
             "the launcher '%s' is not a program zembundle can brand: its header is cut short"
             % windows_path(self.path("notpe.exe"))),
            (["--company", "X"], self.jar,
             "the launcher '%s' is not a program zembundle can brand: it does not begin with an MZ header"
             % windows_path(self.jar)),
            (["--sign", self.path("app.jar")], None,
             "cannot sign: osslsigncode.exe is not on the PATH"),
        ]
        for options, launcher, message in cases:
            with self.subTest(options=options):
                self.assertFailsLeavingNothing(
                    lambda: self.windows_bundle(self.path("App.exe"), options, launcher=launcher), message)

    def test_a_certificate_that_cannot_be_used_leaves_no_output(self):
        p12, _ = self.make_certificate()
        with open(self.path("wrong.txt"), "w") as f:
            f.write("wrong password\n")
        with open(self.path("garbage.p12"), "wb") as f:
            f.write(b"\x30\x82 not a PKCS#12 file")
        cases = [
            (["--sign", p12, "--sign-password-file", self.path("wrong.txt")], None,
             "cannot sign with the certificate '%s' (a wrong password, or not a PKCS#12 file?)" % p12),
            (["--sign", self.path("garbage.p12")], None,
             "cannot sign with the certificate '%s'" % self.path("garbage.p12")),
            (["--sign", self.path("missing.p12")], None,
             "cannot open the certificate '%s'" % self.path("missing.p12")),
            (["--sign", p12], dict(os.environ, PATH="/nonexistent"),
             "cannot sign: osslsigncode is not on the PATH"),
        ]
        for options, env, message in cases:
            with self.subTest(options=options):
                result = self.assertFailsLeavingNothing(
                    lambda: self.host_bundle(self.path("App.exe"), options, env=env), message)
                self.assertNotIn(PASSWORD.encode(), result.stderr)


if __name__ == "__main__":
    unittest.main()
