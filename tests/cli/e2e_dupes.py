#!/usr/bin/env python3
"""End-to-end tests of the console mode's duplicate search (-dupes): the real binary on generated
trees, its groups compared with those jdupes finds in the same tree.

Usage: python3 tests/cli/e2e_dupes.py PATH-TO-BINARY [unittest options and test names]

Standard library only; jdupes is needed for the comparison (the test is skipped without it).
"""
import os
import random
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

from common import fmt_int, fmt_size, load_json

BIN = ""  # absolute path of the binary, set in main
MIN_SIZE = 1 << 20  # what -dupes searches: files of 1 MiB or more
STOPPED = b"stopped early: totals are incomplete\n"
DUPES_RE = re.compile(r"^Duplicates: (.+) wasted in ([0-9,]+) groups?$")


def name_key(path):
    """Paths are ordered by their lower-cased text, then by their bytes."""
    return (path.lower().encode(), path.encode())


def scratch_dir(big=False):
    """A new temporary folder; big sparse files go to /dev/shm (tmpfs) when it is there."""
    where = "/dev/shm" if big and os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK) else None
    return tempfile.mkdtemp(prefix="fdsa-e2e-dupes-", dir=where)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def candidates(root):
    """Regular files of at least MIN_SIZE, one per (device, inode), under the smallest name."""
    files = {}
    for d, dirs, names in os.walk(root):
        for n in names:
            p = os.path.join(d, n)
            st = os.lstat(p)
            if not stat.S_ISREG(st.st_mode) or st.st_size < MIN_SIZE:
                continue
            key = (st.st_dev, st.st_ino)
            if key not in files or name_key(p) < name_key(files[key][0]):
                files[key] = (p, st.st_size)
    return files


def expected_from_jdupes(root):
    """jdupes's groups (every name of a hard-linked file included with -H), with the names of one
    file merged into one entry and files under MIN_SIZE left out, ordered as the report orders."""
    out = subprocess.run(["jdupes", "-r", "-H", "-q", root], check=True, capture_output=True,
                         stdin=subprocess.DEVNULL).stdout.decode()
    shown = {key: p for key, (p, _) in candidates(root).items()}
    groups = []
    for block in out.strip().split("\n\n"):
        paths = [p for p in block.split("\n") if p]
        members = {}
        for p in paths:
            st = os.lstat(p)
            if st.st_size >= MIN_SIZE:
                members[(st.st_dev, st.st_ino)] = st.st_size
        if len(members) >= 2:
            files = sorted((shown[k] for k in members), key=name_key)
            groups.append({"Size": next(iter(members.values())), "Files": files})
    groups.sort(key=lambda g: (-g["Size"] * (len(g["Files"]) - 1), g["Files"][0].encode()))
    return groups


class E2E(unittest.TestCase):
    maxDiff = 8000

    def tmp(self, big=False):
        d = scratch_dir(big)
        self.addCleanup(shutil.rmtree, d, ignore_errors=True)
        return d

    def scan(self, root, *extra, rc=0):
        out = os.path.join(self.tmp(), "j.json")
        p = subprocess.run([BIN, "-scan", root, "-json", out, *extra], capture_output=True,
                           stdin=subprocess.DEVNULL, timeout=300)
        self.assertEqual(p.returncode, rc, p.stderr.decode(errors="replace"))
        raw, doc = load_json(out)
        return p.stdout.decode(), raw, doc

    def dupes_line(self, text):
        lines = [l for l in text.split("\n") if l.startswith("Duplicates:")]
        self.assertEqual(len(lines), 1, text)
        m = DUPES_RE.match(lines[0])
        self.assertIsNotNone(m, lines[0])
        return m.group(1), m.group(2)


class GroupsTest(E2E):
    def make_tree(self, root):
        rng = random.Random(5)
        blob = lambda n: rng.randbytes(n)
        sizes = [MIN_SIZE - 1, MIN_SIZE, MIN_SIZE + 1, 2 * MIN_SIZE + 77, 3 * MIN_SIZE]
        k = 0

        def place(data, stem):
            nonlocal k
            k += 1
            rel = "%s/%s%s %d.bin" % (rng.choice(["a", "B", "c/d", "E f"]), rng.choice(["", "Up"]), stem, k)
            write(os.path.join(root, rel), data)
            return os.path.join(root, rel)

        for size in sizes:
            base = blob(size)
            for _ in range(3):
                place(base, "copy")
            place(blob(size), "other")
            middle = bytearray(base)
            middle[size // 2] ^= 1
            place(bytes(middle), "middle")
            place(bytes(middle), "middle")  # a pair of its own
            tail = bytearray(base)
            tail[-1] ^= 1
            place(bytes(tail), "tail")
        small = blob(100_000)
        place(small, "small")
        place(small, "small")
        # Several names for one file: with a copy, and without one.
        linked_data = blob(MIN_SIZE * 2)
        linked = place(linked_data, "linked")
        os.link(linked, os.path.join(root, "a", "Alias of linked.bin"))
        os.link(linked, os.path.join(root, "zz.bin"))
        place(linked_data, "copy of linked")
        alone = place(blob(MIN_SIZE + 5), "alone")
        os.link(alone, os.path.join(root, "alone link.bin"))
        os.symlink(alone, os.path.join(root, "symlink.bin"))

    def test_groups_match_jdupes(self):
        if shutil.which("jdupes") is None:
            self.skipTest("jdupes is not installed (Debian package jdupes)")
        root = os.path.join(self.tmp(), "tree")
        os.mkdir(root)
        self.make_tree(root)
        want = expected_from_jdupes(root)
        self.assertGreaterEqual(len(want), 8)

        out, raw, doc = self.scan(root, "-dupes")
        d = doc["Dupes"]
        self.assertEqual(d["Groups"], want)
        self.assertEqual(d["Wasted"], sum(g["Size"] * (len(g["Files"]) - 1) for g in want))
        self.assertEqual(d["Files"], sum(len(g["Files"]) for g in want))
        self.assertEqual(d["Skipped"], 0)
        per_size = {}
        for _, size in candidates(root).values():
            per_size[size] = per_size.get(size, 0) + 1
        self.assertEqual(d["Checked"], sum(n for n in per_size.values() if n >= 2))
        self.assertEqual(list(doc).index("Dupes"), list(doc).index("CloudOnly") - 1)
        self.assertEqual(self.dupes_line(out), (fmt_size(d["Wasted"]), fmt_int(len(want))))

        # -q prints nothing, and the report is the same.
        p = subprocess.run([BIN, "-scan", root, "-dupes", "-q"], capture_output=True, stdin=subprocess.DEVNULL)
        self.assertEqual((p.returncode, p.stdout, p.stderr), (0, b"", b""))

    def test_none_found(self):
        root = os.path.join(self.tmp(), "tree")
        write(os.path.join(root, "a"), b"s" * 1000)
        write(os.path.join(root, "b"), b"s" * 1000)  # a copy, but below 1 MiB
        write(os.path.join(root, "c"), os.urandom(MIN_SIZE))
        write(os.path.join(root, "d"), os.urandom(MIN_SIZE))
        out, raw, doc = self.scan(root, "-dupes")
        self.assertEqual(doc["Dupes"], {"Groups": [], "Wasted": 0, "Files": 0, "Checked": 2, "Skipped": 0})
        self.assertIn(b'"Groups": []', raw)
        self.assertEqual(self.dupes_line(out), ("0 B", "0"))

        out, raw, doc = self.scan(root)
        self.assertNotIn("Dupes", doc)
        self.assertNotIn("Duplicates:", out)


class InterruptTest(E2E):
    def test_ctrl_c_during_the_search(self):
        root = os.path.join(self.tmp(big=True), "big")
        os.mkdir(root)
        size = 4 << 30
        for i in range(6):  # identical and sparse: much to digest, nothing stored
            with open(os.path.join(root, "f%d" % i), "wb") as f:
                f.truncate(size)
        j = os.path.join(self.tmp(), "j.json")
        p = subprocess.Popen([BIN, "-scan", root, "-dupes", "-json", j], stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        # Wait until the search reads whole files: more than the 6 x 128 KiB of the first stage.
        deadline = time.monotonic() + 60
        read = 0
        while time.monotonic() < deadline and p.poll() is None:
            with open("/proc/%d/io" % p.pid) as f:
                read = int(re.search(r"^rchar: (\d+)", f.read(), re.M).group(1))
            if read > 64 << 20:
                break
            time.sleep(0.01)
        self.assertIsNone(p.poll(), "the search ended before Ctrl+C")
        self.assertGreater(read, 64 << 20)
        signalled = time.monotonic()
        p.send_signal(signal.SIGINT)
        try:
            out, err = p.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            p.kill()
            p.communicate()
            self.fail("the search did not stop within 30 s of Ctrl+C")
        took = time.monotonic() - signalled
        self.assertEqual(p.returncode, 1, err)
        self.assertLess(took, 1.0)
        self.assertTrue(err.endswith(STOPPED), err)
        self.assertNotIn(b"Duplicates:", out)
        _, doc = load_json(j)
        self.assertNotIn("Dupes", doc)


def main():
    global BIN
    if len(sys.argv) < 2:
        sys.stderr.write("usage: e2e_dupes.py PATH-TO-BINARY [unittest arguments]\n")
        return 2
    BIN = os.path.abspath(sys.argv.pop(1))
    if not os.access(BIN, os.X_OK):
        sys.stderr.write("not an executable: %s\n" % BIN)
        return 2
    prog = unittest.main(verbosity=2, exit=False)
    return 0 if prog.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
