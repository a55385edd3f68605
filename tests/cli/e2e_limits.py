#!/usr/bin/env python3
"""Console end-to-end tests at the system's limits: folder chains whose paths are far longer than
the system accepts in one call, a wide tree walked under a low limit of open files, sizes whose sum
passes the largest 64-bit value, and a root whose ".." follows a symbolic link.
Usage: python3 tests/cli/e2e_limits.py PATH-TO-BINARY [unittest options and test names]
"""
import os
import resource
import subprocess
import sys
import tempfile
import unittest

from common import load_json, remove_tree

BIN = ""
INT64_MAX = (1 << 63) - 1


def scan(root, out_dir, nofile=None):
    """Runs -scan ROOT -json; returns (process, document or None)."""
    out = os.path.join(out_dir, "report.json")
    limit = None
    if nofile is not None:
        def limit():
            resource.setrlimit(resource.RLIMIT_NOFILE, (nofile, nofile))
    p = subprocess.run([BIN, "-scan", root, "-json", out], capture_output=True, timeout=300,
                       stdin=subprocess.DEVNULL, preexec_fn=limit)
    doc = load_json(out)[1] if os.path.exists(out) else None
    return p, doc


def chain(top, names, file_size):
    """Creates the folders names[0]/names[1]/... below top, one file of file_size bytes in each,
    through descriptors (the paths are too long to name in one call)."""
    fd = os.open(top, os.O_RDONLY | os.O_DIRECTORY)
    try:
        for n in names:
            os.mkdir(n, dir_fd=fd)
            nfd = os.open(n, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = nfd
            f = os.open("f.bin", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
            os.write(f, b"x" * file_size)
            os.close(f)
    finally:
        os.close(fd)


def independent_count(root):
    """Folders below root, files and their bytes, as find sees them (it walks any depth)."""
    dirs = subprocess.run(["find", root, "-mindepth", "1", "-type", "d"], capture_output=True,
                          check=True).stdout.count(b"\n")
    sizes = subprocess.run(["find", root, "-type", "f", "-printf", "%s\n"], capture_output=True,
                           check=True).stdout.split()
    return {"Folders": dirs, "Files": len(sizes), "Size": sum(int(s) for s in sizes), "ErrorCount": 0}


class Limits(unittest.TestCase):
    def tmp(self, where=None):
        d = tempfile.mkdtemp(prefix="fdsa-limits-", dir=where)
        os.chmod(d, 0o755)
        self.addCleanup(remove_tree, d)
        return d

    def totals(self, doc):
        return {k: doc[k] for k in ("Folders", "Files", "Size", "ErrorCount")}

    def test_chains_past_the_path_limit(self):
        for depth, name_len in ((3000, 1), (30, 200)):
            with self.subTest(depth=depth, name_len=name_len):
                root = self.tmp()
                chain(root, ["d" * name_len] * depth, 3)
                self.assertGreater(len(root) + depth * (name_len + 1), 4096)
                p, doc = scan(root, self.tmp())
                self.assertEqual(p.returncode, 0, p.stderr)
                want = independent_count(root)
                self.assertEqual(want["Folders"], depth)
                self.assertEqual(self.totals(doc), want)

    def test_wide_tree_below_a_long_path_with_few_descriptors(self):
        # 1,000 folders wait at once below a path longer than the limit, while the process may
        # hold 40 descriptors: keeping one per waiting folder would fail them.
        root = self.tmp()
        chain(root, ["w" * 250] * 20, 1)
        deep = root + ("/" + "w" * 250) * 20
        fd = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
        try:
            for _ in range(20):
                nfd = os.open("w" * 250, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
                os.close(fd)
                fd = nfd
            for i in range(1000):
                os.mkdir("k%04d" % i, dir_fd=fd)
                sub = os.open("k%04d" % i, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
                os.close(os.open("g", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=sub))
                os.close(sub)
        finally:
            os.close(fd)
        self.assertGreater(len(deep), 4096)
        p, doc = scan(root, self.tmp(), nofile=40)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(self.totals(doc), independent_count(root))
        self.assertEqual(doc["Folders"], 1020)

    def test_sizes_past_the_largest_64_bit_value(self):
        # Five sparse files of 4 EiB: 20 EiB in all, which no signed 64-bit total can hold.
        where = "/dev/shm" if os.access("/dev/shm", os.W_OK) else None
        root = self.tmp(where)
        os.mkdir(os.path.join(root, "sub"))
        try:
            for i, d in enumerate(["", "", "sub", "sub", "sub"]):
                with open(os.path.join(root, d, "huge%d.img" % i), "wb") as f:
                    f.truncate(4 << 60)
        except OSError as e:
            self.skipTest("no file system here takes files of 4 EiB: %s" % e)
        p, doc = scan(root, self.tmp())
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual((doc["Files"], doc["Size"]), (5, INT64_MAX))
        self.assertEqual([(t["Name"], t["Files"], t["Size"]) for t in doc["TopFolders"]],
                         [("sub", 3, INT64_MAX)])
        images = [c for c in doc["Categories"] if c["Category"] == "Disk images (ISO, VHD)"]
        self.assertEqual([(c["Files"], c["Size"]) for c in images], [(5, INT64_MAX)])
        self.assertEqual([a["Size"] for a in doc["Age"] if a["Files"]], [INT64_MAX])
        self.assertNotIn(b"-", p.stdout.split(b"\n")[0])  # no total wrapped negative

    def test_root_whose_dotdot_follows_a_link(self):
        base = os.path.realpath(self.tmp())
        for d in ("real/sub", "elsewhere/x"):
            os.makedirs(os.path.join(base, d))
        with open(os.path.join(base, "real", "r.bin"), "wb") as f:
            f.write(b"r" * 700)
        with open(os.path.join(base, "elsewhere", "e.bin"), "wb") as f:
            f.write(b"e" * 50)
        os.symlink(os.path.join(base, "real", "sub"), os.path.join(base, "elsewhere", "lb"))
        for typed, root_path, size in (
                # lb/.. is the parent of lb's target, as the system resolves it
                ("elsewhere/lb/..", base + "/real", 700),
                ("elsewhere/lb/../sub/..", base + "/real", 700),
                # without "..": cleaned as text, the link shown as typed
                ("elsewhere/./lb/", base + "/elsewhere/lb", 0),
                ("elsewhere/x/..", base + "/elsewhere", 50)):
            with self.subTest(typed=typed):
                out = self.tmp()
                p = subprocess.run([BIN, "-scan", typed, "-json", os.path.join(out, "r.json")], cwd=base,
                                   capture_output=True, timeout=60, stdin=subprocess.DEVNULL)
                self.assertEqual(p.returncode, 0, p.stderr)
                doc = load_json(os.path.join(out, "r.json"))[1]
                self.assertEqual((doc["RootPath"], doc["Size"]), (root_path, size))


def main():
    global BIN
    if len(sys.argv) < 2:
        sys.stderr.write("usage: e2e_limits.py PATH-TO-BINARY [unittest arguments]\n")
        return 2
    BIN = os.path.abspath(sys.argv.pop(1))
    os.umask(0o022)
    prog = unittest.main(verbosity=2, exit=False)
    return 0 if prog.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
