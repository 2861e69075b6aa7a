"""zembundle's config file (--config): each key does what the option of the
same name does, the command line wins over the file, a relative path is
named from the file's folder, and a file that zembundle cannot take is
refused with the key at fault and no program written."""

import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile

BUNDLER = os.environ["ZEMBRA_BUNDLER"]
# Set in the Windows builds, where the bundler is a Windows program.
WINE = os.environ.get("ZEMBRA_WINE")
LAUNCHER = os.environ["ZEMBRA_PROGRAM"]
# A Windows launcher, for the keys of the program's face (the Windows
# builds' own; in the Linux build that of the win32 preset, when built).
PE_LAUNCHER = os.environ.get("ZEMBRA_PE_LAUNCHER", "")
# The Linux zembundle signs (osslsigncode runs on Linux here).
HOST_BUNDLER = os.environ.get("ZEMBRA_HOST_BUNDLE", "")
# The JDK whose jlink makes a runtime.
JDK_17 = "/usr/lib/jvm/java-17-openjdk-amd64"

PATH_KEYS = {"launcher", "jar", "output", "directives", "icon", "sign", "signPasswordFile", "runtime", "zip"}
TEXT_KEYS = [("productName", "--product-name", "Planet Viewer"),
             ("description", "--description", "Zeigt Planeten: \u00fc\u00f1\u00ee"),
             ("company", "--company", "Example Software"),
             ("copyright", "--copyright", "\u00a9 2026 Example"),
             ("executionLevel", "--execution-level", "highestAvailable")]


class ConfigTest(unittest.TestCase):

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zembra-config-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        with zipfile.ZipFile(self.path("app.jar"), "w") as jar:
            jar.writestr("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: app.Main\r\n\r\n")
            jar.writestr("app/Main.class", b"\xca\xfe\xba\xbe")
        self.launcher = self.copy(LAUNCHER)

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def copy(self, program):
        """program copied into the folder; its name there."""
        name = os.path.basename(program)
        shutil.copy(program, self.path(name))
        return name

    def write_config(self, settings, name="app.json"):
        os.makedirs(os.path.dirname(self.path(name)), exist_ok=True)
        with open(self.path(name), "w", encoding="utf-8") as f:
            json.dump(settings, f, ensure_ascii=False)
        return name

    def bundle(self, *args, bundler=None):
        """Runs zembundle in the folder; the completed process and the
        program it wrote (None when it wrote none), which is then removed."""
        bundler = bundler or BUNDLER
        command = ([WINE] if WINE and bundler == BUNDLER else []) + [bundler] + list(args)
        # Wine turns the arguments into UTF-16 through the locale's
        # character set: a UTF-8 one that exists on every machine.
        result = subprocess.run(command, cwd=self.dir, env=dict(os.environ, LANG="C.UTF-8"),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        written = {}
        for root, _, files in os.walk(self.dir):
            for name in files:
                if name.startswith("App"):
                    with open(os.path.join(root, name), "rb") as f:
                        written[os.path.relpath(os.path.join(root, name), self.dir)] = f.read()
                    os.remove(os.path.join(root, name))
        return result, written

    def comment(self, program):
        with zipfile.ZipFile(self.path(program)) as bundle:
            return bundle.comment

    def assertSameAsOptions(self, settings, configured, bundler=None):
        """A program bundled with settings (key: (option, value)) all on
        the command line is the same as one with the keys in configured
        given by the config file instead."""
        options = [part for key, (option, value) in settings.items() for part in (option, value)]
        by_options = self.bundle(*options, bundler=bundler)
        rest = [part for key, (option, value) in settings.items() if key not in configured
                for part in (option, value)]
        # The file lies in a folder of its own, so that a path is named
        # from there and a text is taken as it is.
        config = self.write_config({key: ("../" if key in PATH_KEYS else "") + settings[key][1]
                                    for key in configured}, name=os.path.join("conf", "app.json"))
        by_config = self.bundle("--config", config, *rest, bundler=bundler)
        self.assertEqual(by_options[0].returncode, 0, by_options[0].stderr)
        self.assertEqual((by_config[0].returncode, by_config[0].stderr), (0, b""), configured)
        # Not assertEqual on the programs, whose difference it would print.
        self.assertTrue(by_config[1] == by_options[1], configured)

    def base(self, launcher=None, output="App"):
        return {"launcher": ("--launcher", launcher or self.launcher),
                "jar": ("--jar", "app.jar"),
                "output": ("--output", output)}

    def test_each_key_of_the_program_and_its_directives(self):
        with open(self.path("app.directives"), "w") as f:
            f.write("mainclass from.File\nvmparam -Dwhere=file\n")
        cases = [
            ("launcher", {}), ("jar", {}), ("output", {}),
            ("text", {"text": ("--text", "mainclass from.Text\nvmparam -Dwhere=text")}),
            ("directives", {"directives": ("--directives", "app.directives")}),
            ("appId", {"appId": ("--app-id", "com.example.Planets")}),
        ]
        for key, extra in cases:
            with self.subTest(key=key):
                self.assertSameAsOptions(dict(self.base(), **extra), [key])
        # All at once, and the program carries what the keys say.
        settings = dict(self.base(), directives=("--directives", "app.directives"))
        config = self.write_config({key: value for key, (_, value) in settings.items()})
        result, written = self.bundle("--config", config)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(self.path("App"), "wb") as f:
            f.write(written["App"])
        self.assertEqual(self.comment("App"), b"mainclass from.File\nvmparam -Dwhere=file\n")

    def test_each_key_of_the_windows_face(self):
        if not os.path.exists(PE_LAUNCHER) or not shutil.which("icotool"):
            self.skipTest("no Windows launcher (build the win32 preset) or no icotool")
        launcher = self.copy(PE_LAUNCHER)
        subprocess.run(["convert", "-size", "16x16", "xc:#3060c0", self.path("icon.png")], check=True)
        subprocess.run(["icotool", "-c", "-o", self.path("app.ico"), self.path("icon.png")], check=True)
        face = {"icon": ("--icon", "app.ico"), "version": ("--version", "2.1.0.7")}
        face.update({key: (option, text) for key, option, text in TEXT_KEYS})
        settings = dict(self.base(launcher, "App.exe"), **face)
        for key in face:
            with self.subTest(key=key):
                self.assertSameAsOptions(settings, [key])

    def test_sign_and_its_password_file(self):
        bundler = HOST_BUNDLER if WINE else BUNDLER
        if not (os.path.exists(PE_LAUNCHER) and os.path.exists(bundler) and shutil.which("osslsigncode")):
            self.skipTest("no Windows launcher, Linux zembundle or osslsigncode")
        launcher = self.copy(PE_LAUNCHER)
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", self.path("key.pem"),
                        "-out", self.path("cert.pem"), "-days", "30", "-subj", "/CN=Config Test",
                        "-addext", "extendedKeyUsage=codeSigning"], check=True, stderr=subprocess.DEVNULL)
        subprocess.run(["openssl", "pkcs12", "-export", "-out", self.path("cert.p12"),
                        "-inkey", self.path("key.pem"), "-in", self.path("cert.pem"),
                        "-passout", "pass:the password"], check=True)
        with open(self.path("password.txt"), "w") as f:
            f.write("the password\n")
        config = self.write_config({"sign": "cert.p12", "signPasswordFile": "password.txt"})
        result, written = self.bundle("--config", config, "--launcher", launcher, "--jar", "app.jar",
                                      "--output", "App.exe", bundler=bundler)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(self.path("Signed.exe"), "wb") as f:
            f.write(written["App.exe"])
        check = subprocess.run(["osslsigncode", "verify", "-CAfile", self.path("cert.pem"), self.path("Signed.exe")],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.assertIn(b"Signature verification: ok", check.stdout)
        # Without the password file the key cannot be opened.
        self.write_config({"sign": "cert.p12"})
        result, written = self.bundle("--config", config, "--launcher", launcher, "--jar", "app.jar",
                                      "--output", "App.exe", bundler=bundler)
        self.assertEqual((result.returncode, list(written)), (1, []), result.stderr)

    def test_the_command_line_wins_wherever_it_stands(self):
        config = self.write_config({"launcher": self.launcher, "jar": "app.jar", "output": "AppConfig",
                                    "text": "mainclass from.Config"})
        for args in (["--text", "mainclass from.Line", "--output", "AppLine", "--config", config],
                     ["--config", config, "--text", "mainclass from.Line", "-o", "AppLine"]):
            with self.subTest(args=args):
                result, written = self.bundle(*args)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(list(written), ["AppLine"])
                with open(self.path("AppLine"), "wb") as f:
                    f.write(written["AppLine"])
                self.assertEqual(self.comment("AppLine"), b"mainclass from.Line")
                os.remove(self.path("AppLine"))
        # Only one of directives and text, whichever place gives them.
        result, written = self.bundle("--config", config, "--directives", "app.json")
        self.assertEqual((result.returncode, list(written)), (2, []))
        self.assertIn(b"give at most one of --directives and --text", result.stderr)

    def test_relative_paths_are_named_from_the_files_folder(self):
        os.makedirs(self.path("project", "target"))
        shutil.move(self.path("app.jar"), self.path("project", "target", "app.jar"))
        config = self.write_config({"launcher": "../" + self.launcher, "jar": "target/app.jar",
                                    "output": "target/App", "text": "mainclass a.B"},
                                   name=os.path.join("project", "zembra.json"))
        result, written = self.bundle("--config", config)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(list(written), [os.path.join("project", "target", "App")])

    def test_a_flag_is_true_or_false(self):
        # true gives the option (which then needs --runtime), false leaves
        # it out, anything else is refused.
        settings = {"launcher": self.launcher, "jar": "app.jar", "output": "App"}
        cases = [
            (True, 2, "--add-modules and --strip-native-commands need --runtime"),
            (False, 0, ""),
            ("true", 1, "the value of 'stripNativeCommands' is not true or false"),
            (None, 1, "the value of 'stripNativeCommands' is not true or false"),
        ]
        for value, code, message in cases:
            with self.subTest(value=value):
                config = self.write_config(dict(settings, stripNativeCommands=value))
                result, written = self.bundle("--config", config)
                self.assertEqual((result.returncode, list(written)), (code, ["App"] if code == 0 else []),
                                 result.stderr)
                self.assertIn(message.encode(), result.stderr)

    def test_the_runtime_and_the_zip(self):
        if WINE or not os.path.isdir(JDK_17):
            self.skipTest("the runtime of a Linux launcher, made with Debian's JDK 17")
        # The JDK, the modules and the zip from the file, the zip's path
        # named from the file's folder.
        config = self.write_config({"runtime": JDK_17, "addModules": "java.sql", "stripNativeCommands": True,
                                    "zip": "../App.zip"}, name=os.path.join("conf", "app.json"))
        result, written = self.bundle("--config", config, "--launcher", self.launcher, "--jar", "app.jar",
                                      "--output", "App", "--text", "mainclass app.Main")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(written), ["App", "App.zip"])
        with open(self.path("App.zip"), "wb") as f:
            f.write(written["App.zip"])
        with zipfile.ZipFile(self.path("App.zip")) as release:
            names = release.namelist()
            modules = re.search(rb'^MODULES="(.*)"', release.read("App/runtime/release"), re.M).group(1).split()
        self.assertIn("App/App", names)
        self.assertIn(b"java.sql", modules)
        self.assertFalse([name for name in names if name.startswith("App/runtime/bin/")])

    def test_refusals_name_the_key_and_write_nothing(self):
        settings = {"launcher": self.launcher, "jar": "app.jar", "output": "App"}
        cases = [
            (dict(settings, runtme="jre"), 1, "has an unknown key 'runtme'"),
            (dict(settings, config="other.json"), 1, "has an unknown key 'config'"),
            (dict(settings, o="App"), 1, "has an unknown key 'o'"),
            (dict(settings, version=2), 1, "the value of 'version' is not a string"),
            (dict(settings, text=["mainclass", "a.B"]), 1, "the value of 'text' is not a string"),
            ('{"launcher": "ZembraW", jar: "app.jar"}', 1, "is not JSON"),
            ("launcher=ZembraW\n", 1, "is not JSON"),
            ('["--jar", "app.jar"]', 1, "holds no JSON object"),
            ({"jar": "app.jar", "output": "App"}, 2, "--launcher, --jar and --output are required"),
            (dict(settings, launcher=""), 2, "--launcher, --jar and --output are required"),
        ]
        for content, code, message in cases:
            with self.subTest(content=content):
                with open(self.path("app.json"), "w") as f:
                    f.write(content if isinstance(content, str) else json.dumps(content))
                result, written = self.bundle("--config", "app.json")
                self.assertEqual((result.returncode, list(written)), (code, []), result.stderr)
                self.assertIn(message.encode(), result.stderr)
        for args, message in ((["--config"], "--config needs a value"),
                              (["--config", "missing.json"], "cannot open the config file 'missing.json'")):
            result, written = self.bundle(*args)
            self.assertIn(message.encode(), result.stderr)
            self.assertEqual(list(written), [])


if __name__ == "__main__":
    unittest.main()
