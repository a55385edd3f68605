#!/usr/bin/env python3
"""End-to-end tests of what the console refuses before it scans (arguments left beside -scan, one
file named for two reports) and of names shown escaped on the terminal.

Usage: python3 tests/cli/e2e_console.py PATH-TO-BINARY [unittest options and test names]
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

from common import as_bytes, load_json, remove_tree, shown
from e2e import USAGE, VERSION

BIN = ""


def run(args, cwd=None):
    return subprocess.run([BIN, *args], cwd=cwd, timeout=120, stdin=subprocess.DEVNULL,
                          capture_output=True)


class Console(unittest.TestCase):
    def tmp(self):
        d = tempfile.mkdtemp(prefix="fdsa-console-")
        self.addCleanup(remove_tree, d)
        return d

    def assert_refused(self, args, why, cwd):
        """Exit 2 with the reason and the usage, nothing scanned and no file written."""
        before = sorted(os.listdir(cwd))
        p = run(args, cwd=cwd)
        self.assertEqual(p.stderr.decode(), "\n" + why + "\n\n" + USAGE)
        self.assertEqual(p.stdout, b"")
        self.assertEqual(p.returncode, 2)
        self.assertEqual(sorted(os.listdir(cwd)), before, "a file was written")

    def test_arguments_left_beside_scan(self):
        d = self.tmp()
        out = self.tmp()
        why = 'unexpected argument "%s": the folder is given by -scan'
        cases = [
            (["-scan", d, "extra", "-json", "r.json"], "extra"),
            (["-scan", d, "-q", "a", "b"], "a"),
            (["-scan=" + d, "-json", "r.json", "x"], "x"),
            (["--scan", d, "--", "-json"], "-json"),
            (["-scan", d, "-q", "\x1b[2J"], "\\x1b[2J"),
        ]
        for args, left in cases:
            with self.subTest(args=args):
                self.assert_refused(args, why % left, out)
        p = run(["-q", "-json", "r.json", d], cwd=out)  # a folder after the options stays valid
        self.assertEqual((p.returncode, p.stdout, p.stderr), (0, b"", b""))
        load_json(os.path.join(out, "r.json"))

    def test_one_file_for_two_reports(self):
        d = self.tmp()
        out = self.tmp()
        os.mkdir(os.path.join(out, "sub"))
        cases = [
            (["-json", "same", "-csv", "same", "-html", "same"], '-html "same" and -csv "same"'),
            (["-json", "./same", "-types", "same"], '-types "same" and -json "./same"'),
            (["-files", os.path.join(out, "same"), "-json", "sub/../same"],
             '-files "%s" and -json "sub/../same"' % os.path.join(out, "same")),
            (["-csv", "sub//x.csv", "-types", "sub/x.csv/"], '-csv "sub//x.csv" and -types "sub/x.csv/"'),
        ]
        for extra, names in cases:
            with self.subTest(args=extra):
                self.assert_refused(["-scan", d, *extra], names + " name the same file", out)
        # one name in two folders is two files
        p = run(["-scan", d, "-q", "-json", "same", "-csv", "sub/same"], cwd=out)
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        load_json(os.path.join(out, "same"))
        self.assertTrue(os.path.getsize(os.path.join(out, "sub", "same")) > 0)

    # raw name -> how the console shows it
    NAMES = [
        (b"title\x1b]0;pwned\x07", "title\\x1b]0;pwned\\a"),
        (b"new\nline", "new\\nline"),
        (b"tab\tcr\r", "tab\\tcr\\r"),
        (b"del\x7f", "del\\x7f"),
        (b"csi\xc2\x9b2J", "csi\\u009b2J"),
        (b"bad\x9b", "bad\\x9b"),
        (b"caf\xc3\xa9", "caf\u00e9"),
    ]

    def test_names_escaped_on_the_console(self):
        base = as_bytes(self.tmp())
        out = as_bytes(self.tmp())
        root = base + b"/top\x1b[2J"
        os.mkdir(root)
        for i, (name, _) in enumerate(self.NAMES):
            os.mkdir(root + b"/" + name)
            with open(root + b"/" + name + b"/" + name, "wb") as f:
                f.write(b"x" * (1000 * (i + 1)))
        j = out + b"/r\x1b.json"
        p = run([b"-scan", root, b"-json", j])
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        for b in p.stdout:
            self.assertTrue(b == 0x0A or 0x20 <= b < 0x7F or b >= 0x80, "control byte %#x" % b)
        for raw in (b"\x9b", b"\xc2\x9b", b"\x7f"):
            self.assertNotIn(raw, p.stdout)
        text = p.stdout.decode()
        lines = text.split("\n")
        shown_root = base.decode() + "/top\\x1b[2J"
        self.assertEqual(lines[1], "Ferncove Disk Space Analyzer %s: scanning %s ..." % (VERSION, shown_root))
        order = list(reversed(self.NAMES))  # sizes grow with the index
        folders = lines[lines.index("Largest folders") + 1:lines.index("Largest folders") + 1 + len(order)]
        self.assertEqual([l.split("%  ", 1)[1] for l in folders], [s for _, s in order])
        files = lines[lines.index("Largest files") + 1:lines.index("Largest files") + 1 + len(order)]
        self.assertEqual([l.split("B  ", 1)[1] for l in files],
                         ["%s/%s/%s" % (shown_root, s, s) for _, s in order])
        self.assertIn("saved %s/r\\x1b.json" % out.decode(), lines)
        _, doc = load_json(j)  # the report keeps the real names
        self.assertEqual([t["Name"] for t in doc["TopFolders"]], [shown(n) for n, _ in order])

    def test_error_lines_escaped(self):
        base = self.tmp()
        d = self.tmp()
        missing = os.path.join(base, "gone\x1b[2J")
        bad = os.path.join(base, "no\ndir", "r.json")
        cases = [
            (["-scan", missing], 1,
             "error: %s/gone\\x1b[2J is missing\n" % base),
            (["-x\x1b]0;t\x07"], 2, "\nflag provided but not defined: -x\\x1b]0;t\\a\n\n" + USAGE),
        ]
        for args, code, err in cases:
            with self.subTest(args=args):
                p = run(args)
                self.assertEqual(p.stderr.decode(), err)
                self.assertEqual(p.returncode, code)
        p = run(["-scan", d, "-q", "-json", bad])
        self.assertEqual(p.returncode, 1)
        self.assertRegex(p.stderr.decode(), r"^could not save %s/no\\ndir/r\.json: \S[^\n]*\n$" % re.escape(base))


def main():
    global BIN
    if len(sys.argv) < 2:
        sys.stderr.write("usage: e2e_console.py PATH-TO-BINARY [unittest arguments]\n")
        return 2
    BIN = os.path.abspath(sys.argv.pop(1))
    prog = unittest.main(verbosity=2, exit=False)
    return 0 if prog.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
