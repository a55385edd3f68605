#!/usr/bin/env python3
"""Console end-to-end tests of -exclude and -exclude-from: the real binary on a generated tree,
its totals compared with what find counts when it prunes the same patterns.

Usage: python3 tests/cli/e2e_exclude.py PATH-TO-BINARY [unittest options and test names]
"""
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from common import fmt_int, load_json

BIN = ""  # absolute path of the binary, set in main
EXCLUDED_RE = re.compile(r"^excluded: ([0-9,]+) folders, ([0-9,]+) files$", re.M)

# Each pattern with the find expression that selects the same entries below ROOT (find's -path
# "*" spans slashes, which "a/**/b" needs; find compares names exactly, as Linux does).
PATTERNS = [
    ("node_modules", ["-name", "node_modules"]),
    ("*.iso", ["-name", "*.iso"]),
    ("/build/cache", ["-path", "ROOT/build/cache"]),
    ("cache/", ["-type", "d", "-name", "cache"]),
    ("a/**/b", ["-path", "ROOT/a/b", "-o", "-path", "ROOT/a/*/b"]),
    ("/top?.log", ["-path", "ROOT/top?.log"]),
    ("*.[oa]", ["-name", "*.[oa]"]),
]


def make_tree(root, seed=7):
    """Folders and files whose names the patterns meet at several depths, some near misses."""
    rng = random.Random(seed)
    names = ["node_modules", "cache", "Cache", "build", "a", "b", "x", "src", "caches", "b.d"]
    files = ["f.txt", "disk.iso", "disk.iso.part", "cache", "lib.a", "x.o", "x.c", "node_modules",
             "top1.log", "top12.log", "b"]
    folders = [root]
    for d in ["build/cache/deep", "a/b", "a/x/y/b/z", "x/a/b", "src/build/cache", "build/other"]:
        os.makedirs(os.path.join(root, d), exist_ok=True)
    for _ in range(120):
        parent = rng.choice(folders)
        if parent.count(os.sep) - root.count(os.sep) > 6:
            continue
        p = os.path.join(parent, rng.choice(names))
        os.makedirs(p, exist_ok=True)
        folders.append(p)
    for dirpath, _, _ in list(os.walk(root)):
        for _ in range(rng.randint(0, 4)):
            p = os.path.join(dirpath, rng.choice(files))
            if os.path.isdir(p):
                continue
            with open(p, "wb") as f:
                f.write(b"x" * rng.randint(0, 5000))
    for top in ["top1.log", "top12.log"]:
        with open(os.path.join(root, top), "wb") as f:
            f.write(b"y" * 321)


def find(root, *args):
    return subprocess.run(["find", root, "-mindepth", "1", *args], capture_output=True, check=True).stdout


def independent_count(root, patterns):
    """What a scan that leaves out `patterns` counts, by find with prune."""
    expr = []
    for _, e in patterns:
        expr += (["-o"] if expr else []) + ["("] + [a.replace("ROOT", root) for a in e] + [")"]
    matched = find(root, "(", *expr, ")", "-printf", "%y\n", "-prune").split()
    kept = find(root, "(", *expr, ")", "-prune", "-o", "-printf", "%y %s\n").split(b"\n")
    kept = [l.split() for l in kept if l]
    return {
        "Files": sum(1 for t, _ in kept if t == b"f"),
        "Size": sum(int(s) for t, s in kept if t == b"f"),
        # An excluded folder stays in the tree as a folder not read.
        "Folders": sum(1 for t, _ in kept if t == b"d") + matched.count(b"d"),
        "ExcludedFolders": matched.count(b"d"),
        "ExcludedFiles": matched.count(b"f"),
    }


class Exclude(unittest.TestCase):
    maxDiff = 4000

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="fdsa-e2e-exclude-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        self.root = os.path.join(self.dir, "tree")
        os.mkdir(self.root)
        make_tree(self.root)

    def run_bin(self, *args):
        return subprocess.run([BIN, *args], capture_output=True, stdin=subprocess.DEVNULL, timeout=300)

    def scan(self, *extra):
        out = os.path.join(self.dir, "r.json")
        p = self.run_bin("-scan", self.root, "-json", out, *extra)
        self.assertEqual(p.returncode, 0, p.stderr.decode(errors="replace"))
        return p.stdout.decode(), load_json(out)[1]

    def check(self, out, doc, want):
        got = {k: doc[k] for k in ("Files", "Size", "Folders")}
        self.assertEqual(got, {k: want[k] for k in ("Files", "Size", "Folders")})
        m = EXCLUDED_RE.search(out)
        self.assertIsNotNone(m, out)
        self.assertEqual(m.groups(), (fmt_int(want["ExcludedFolders"]), fmt_int(want["ExcludedFiles"])))

    def test_patterns_against_find(self):
        want = independent_count(self.root, PATTERNS)
        self.assertGreater(want["ExcludedFolders"], 5)
        self.assertGreater(want["ExcludedFiles"], 5)
        args = []
        for p, _ in PATTERNS:
            args += ["-exclude", p]
        out, doc = self.scan(*args)
        self.check(out, doc, want)

        # The same patterns from a file, with comments, blank lines and Windows line ends.
        listing = os.path.join(self.dir, "exclusions")
        with open(listing, "wb") as f:
            f.write(b"# left out of every scan\r\n\r\n")
            f.write(b"".join(p.encode() + b"\r\n" for p, _ in PATTERNS[:4]))
        out, doc = self.scan("-exclude-from", listing, *sum((["-exclude", p] for p, _ in PATTERNS[4:]), []))
        self.check(out, doc, want)

        # Each pattern alone.
        for pattern in PATTERNS:
            with self.subTest(pattern=pattern[0]):
                out, doc = self.scan("-exclude", pattern[0])
                self.check(out, doc, independent_count(self.root, [pattern]))

    def test_scan_file_marks_excluded_folders(self):
        exported = os.path.join(self.dir, "scan.json")
        p = self.run_bin("-scan", self.root, "-exclude", "node_modules", "-export", exported, "-q")
        self.assertEqual((p.returncode, p.stdout, p.stderr), (0, b"", b""))
        with open(exported, "rb") as f:
            doc = json.load(f)
        found = []

        def walk(entry, depth):
            info = entry[0] if isinstance(entry, list) else entry
            if info["name"] == "node_modules":
                found.append(info)
                self.assertEqual(info.get("excluded"), "pattern")
                self.assertNotIn("asize", info)
                if isinstance(entry, list):
                    self.assertEqual(len(entry), 1, "an excluded folder holds nothing")
            if isinstance(entry, list):
                for e in entry[1:]:
                    walk(e, depth + 1)

        walk(doc[3], 0)
        # Excluded files are not kept, so only the folders are written.
        self.assertEqual(len(found), find(self.root, "-name", "node_modules", "-type", "d", "-prune").count(b"\n"))
        # Read back, it is counted as excluded again.
        p = self.run_bin("-import", exported)
        self.assertEqual(p.returncode, 0, p.stderr)
        want = independent_count(self.root, PATTERNS[:1])
        self.assertIn("excluded: %s folders, %s files\n" % (fmt_int(want["ExcludedFolders"]), "0"),
                      p.stdout.decode())

    def test_no_pattern_no_line(self):
        p = self.run_bin("-scan", self.root)
        self.assertEqual(p.returncode, 0)
        self.assertNotIn(b"excluded", p.stdout)

    def test_bad_options(self):
        missing = os.path.join(self.dir, "no such list")
        cases = [
            (["-exclude", "[ab"], "bad exclusion pattern '[ab': '[' without ']'"),
            (["-exclude", "ok", "-exclude", "a//b"], "bad exclusion pattern 'a//b': it has an empty part between slashes"),
            (["-exclude-from", missing], "cannot read exclusion file '%s': no such file or directory" % missing),
            (["-exclude-from", self.dir], "cannot read exclusion file '%s': is a directory" % self.dir),
            (["-exclude"], "flag needs an argument: -exclude"),
        ]
        for args, why in cases:
            with self.subTest(args=args):
                p = self.run_bin("-scan", self.root, *args)
                self.assertEqual(p.returncode, 2)
                self.assertEqual(p.stdout, b"")
                self.assertTrue(p.stderr.decode().startswith("\n" + why + "\n\n"), p.stderr.decode())
        bad = os.path.join(self.dir, "bad list")
        with open(bad, "w") as f:
            f.write("fine\n/\n")
        p = self.run_bin("-scan", self.root, "-exclude-from", bad)
        self.assertEqual(p.returncode, 2)
        self.assertIn(b"bad exclusion pattern '/': it names no file or folder", p.stderr)
        p = self.run_bin("-import", os.path.join(self.dir, "x.json"), "-exclude", "a")
        self.assertEqual(p.returncode, 2)
        self.assertIn(b"they cannot be used with -import", p.stderr)


if __name__ == "__main__":
    BIN = os.path.abspath(sys.argv.pop(1))
    unittest.main()
