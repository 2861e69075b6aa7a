"""The two file-association natives, called by the test VM's application,
against the Wine prefix's HKEY_CLASSES_ROOT."""

import unittest

from e2e import Case, only, reg, reg_delete_key, reg_value

EXT = "HKCR\\.txt"
TYPE = "HKCR\\Viewer.txtFile"
PROGRAM = "C:\\Apps\\ViewerW.exe"


@only("wine", "the natives write the Windows registry")
class AssociationTest(Case):

    def setUp(self):
        super().setUp()
        # The DDE name comes from the launcher's own file name: Viewer.
        self.program = self.install("ViewerW.exe")
        original = reg_value(EXT)
        reg_delete_key(EXT)
        reg_delete_key(TYPE)
        self.addCleanup(self.restore, original)

    def restore(self, original):
        reg_delete_key(EXT)
        reg_delete_key(TYPE)
        if original is not None:
            reg("add", EXT, "/ve", "/d", original[1], "/f")

    def call(self, scenario, ext="txt", content_type="text/plain", icon=",1", debug=False, tools=True):
        # Scenarios of the test VM alone: no Java application plays them.
        lines = list(self.app("print", "vmparam -Dtestvm.scenario=" + scenario)) + (
            [] if tools else ["vmparam -Dtestvm.jvmti=0"]) + [
            "vmparam -Dtestvm.assoc.ext=" + ext,
            "vmparam -Dtestvm.assoc.icon=" + icon,
            "vmparam -Dtestvm.assoc.path=" + PROGRAM]
        if content_type is not None:
            lines.append("vmparam -Dtestvm.assoc.type=" + content_type)
        self.directives(*lines)
        result = self.launch(*(["+DEBUG"] if debug else []))
        self.assertCode(result, 0)
        self.assertEqual(result.vm.log.all("registerNatives"), [
            b"checkAssociation0 (Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;"
            b"Ljava/lang/String;)Z",
            b"addAssociation0 (Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;"
            b"Ljava/lang/String;)V",
            b"removeAssociation0 (Ljava/lang/String;Ljava/lang/String;)V"], result)
        # Bound as the VM prepares the class, or without the tool interface
        # when the class is looked up.
        events = result.vm.log.events()
        bound = events.index("registerNatives")
        self.assertLess(events.index("classprepare" if tools else "findclass"), bound)
        self.assertLess(bound, events.index("native"))
        self.assertNoViolations(result)
        return result

    def check(self, **kwargs):
        result = self.call("check-assoc", **kwargs)
        answers = result.vm.log.all("check")
        self.assertEqual(len(answers), 1, result)
        return answers[0] == b"true"

    def test_bound_without_the_tool_interface(self):
        self.assertFalse(self.check(tools=False))
        self.call("add-assoc", tools=False)
        self.assertTrue(self.check(tools=False))

    def test_registration_leaves_the_layout(self):
        self.assertFalse(self.check())
        self.call("add-assoc")
        self.assertEqual(reg_value(EXT), ("REG_SZ", "Viewer.txtFile"))
        self.assertEqual(reg_value(EXT, "Content Type"), ("REG_SZ", "text/plain"))
        self.assertEqual(reg_value(TYPE, "EditFlags"), ("REG_DWORD", "0x0"))
        self.assertEqual(reg_value(TYPE, "BrowserFlags"), ("REG_DWORD", "0x8"))
        self.assertEqual(reg_value(TYPE + "\\DefaultIcon"), ("REG_SZ", PROGRAM + ",1"))
        self.assertEqual(reg_value(TYPE + "\\shell"), ("REG_SZ", "open"))
        self.assertEqual(reg_value(TYPE + "\\shell\\open\\command"),
                         ("REG_SZ", PROGRAM + ' +SHELL "%1"'))
        # The file type key has no description, "shell\open" no value.
        self.assertIsNone(reg_value(TYPE))
        self.assertIsNone(reg_value(TYPE + "\\shell\\open"))
        self.assertTrue(self.check())
        self.assertTrue(self.check(ext=".txt"))

    def test_check_answers_false_after_a_change(self):
        changes = [
            ("command in other letter case", lambda: reg(
                "add", TYPE + "\\shell\\open\\command", "/ve", "/d",
                PROGRAM.lower() + ' +SHELL "%1"', "/f")),
            ("other file type", lambda: reg("add", EXT, "/ve", "/d", "Other.txtFile", "/f")),
            ("other content type", lambda: reg("add", EXT, "/v", "Content Type", "/d",
                                               "text/html", "/f")),
            ("flag of another type", lambda: reg("add", TYPE, "/v", "BrowserFlags", "/t",
                                                 "REG_SZ", "/d", "8", "/f")),
            ("icon as REG_EXPAND_SZ", lambda: reg("add", TYPE + "\\DefaultIcon", "/ve", "/t",
                                                  "REG_EXPAND_SZ", "/d", PROGRAM + ",1", "/f")),
            ("no DefaultIcon", lambda: reg_delete_key(TYPE + "\\DefaultIcon")),
        ]
        for name, change in changes:
            with self.subTest(name):
                self.call("add-assoc")
                self.assertTrue(self.check())
                change()
                self.assertFalse(self.check())

    def test_missing_subkey_is_traced(self):
        self.call("add-assoc")
        reg_delete_key(TYPE + "\\DefaultIcon")
        result = self.call("check-assoc", debug=True)
        self.assertEqual(result.vm.log.all("check"), [b"false"])
        out = result.out.replace(b"\r\n", b"\n")
        self.assertIn(b"DDE Name = 'Viewer'\n", out)
        self.assertIn(b"Checking extension '.txt'\n", out)
        self.assertIn(b"Exception: No such registry key\n", out)

    def test_without_content_type(self):
        self.call("add-assoc")
        reg("add", EXT, "/v", "Content Type", "/d", "text/other", "/f")
        # The check ignores the content type, the registration leaves it.
        self.assertTrue(self.check(content_type=None))
        self.call("add-assoc", content_type=None)
        self.assertEqual(reg_value(EXT, "Content Type"), ("REG_SZ", "text/other"))

    def keys(self):
        """What reg shows of the two keys and everything below them."""
        return [reg("query", key, "/s", check=False) for key in (EXT, TYPE)]

    def test_removal_leaves_the_keys_as_before(self):
        befores = [
            ("nothing", []),
            ("another program's value and subkey", [
                ("add", EXT, "/v", "PerceivedType", "/d", "text", "/f"),
                ("add", EXT + "\\OpenWithProgids", "/v", "Other.txt", "/d", "", "/f")]),
        ]
        for name, commands in befores:
            with self.subTest(name):
                reg_delete_key(EXT)
                reg_delete_key(TYPE)
                for command in commands:
                    reg(*command)
                before = self.keys()
                self.call("add-assoc")
                self.assertTrue(self.check())
                result = self.call("remove-assoc")
                self.assertEqual(result.vm.log.all("native"), [b"removeAssociation0 [text/plain] [txt]"])
                self.assertFalse(self.check())
                self.assertEqual(self.keys(), before)

    def test_registration_trace(self):
        result = self.call("add-assoc", debug=True)
        out = result.out.replace(b"\r\n", b"\n")
        expected = [
            b"DDE Name = 'Viewer'",
            ("Registering extension '.txt' to '%s'" % PROGRAM).encode(),
            b"setting '' to 'Viewer.txtFile'",
            b"setting 'Content Type' to 'text/plain'",
            b"setting 'EditFlags' to '0'",
            b"setting 'BrowserFlags' to '8'",
            ("setting '' to '%s,1'" % PROGRAM).encode(),
            b"setting '' to 'open'",
            ("setting '' to '%s +SHELL \"%%1\"'" % PROGRAM).encode(),
        ]
        lines = out.split(b"\n")
        start = lines.index(expected[0]) if expected[0] in lines else -1
        self.assertEqual(lines[start:start + len(expected)], expected, result)


if __name__ == "__main__":
    unittest.main()
