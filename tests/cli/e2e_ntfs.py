#!/usr/bin/env python3
"""End-to-end test of the console mode on a real NTFS volume: an image made with mkntfs and
mounted with ntfs-3g. Its root, scanned as root, is read from the file table ("fast scan" in the
summary); a folder below the root is walked. Both give the same totals as a count made here.

Usage: python3 tests/cli/e2e_ntfs.py PATH-TO-BINARY [unittest options and test names]

Needs root, /dev/fuse and ntfs-3g (mkntfs, lowntfs-3g); skipped without them.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

BIN = ""  # absolute path of the binary, set in main
FAST_LINE = "fast scan: read from the drive's file table\n"


def why_not():
    if os.geteuid() != 0:
        return "needs root: the volume is read raw and mounted through FUSE"
    if not os.path.exists("/dev/fuse"):
        return "FUSE is unavailable: no /dev/fuse"
    for tool in ("mkntfs", "lowntfs-3g"):
        if not shutil.which(tool):
            return tool + " not found (scripts/install-deps.sh test installs ntfs-3g)"
    return ""


def count(root):
    """Files, folders below the root and logical bytes, each hard-linked file once."""
    files = folders = size = 0
    seen = set()
    for top, dirs, names in os.walk(root):
        folders += len(dirs)
        for n in names:
            st = os.lstat(os.path.join(top, n))
            if (st.st_dev, st.st_ino) in seen:
                continue
            seen.add((st.st_dev, st.st_ino))
            files += 1
            size += st.st_size
    return files, folders, size


@unittest.skipIf(why_not(), why_not())
class NtfsVolume(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.base = tempfile.mkdtemp(prefix="fdsa-e2e-ntfs-")
        cls.image = os.path.join(cls.base, "volume.img")
        cls.mnt = os.path.join(cls.base, "mnt")
        os.mkdir(cls.mnt)
        with open(cls.image, "wb") as f:
            f.truncate(48 << 20)
        subprocess.run(["mkntfs", "-F", "-Q", "-q", "-c", "4096", cls.image], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        cls.driver = subprocess.Popen(["lowntfs-3g", "-o", "no_detach", cls.image, cls.mnt],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(500):
            if os.path.ismount(cls.mnt):
                break
            time.sleep(0.02)
        else:
            cls.tearDownClass()
            raise RuntimeError("ntfs-3g could not mount the image")
        for i in range(40):
            d = os.path.join(cls.mnt, "docs", "sub%d" % (i % 5))
            os.makedirs(d, exist_ok=True)
            with open(os.path.join(d, "f%d.bin" % i), "wb") as f:
                f.write(b"n" * (100 + 997 * i))
        with open(os.path.join(cls.mnt, "top.txt"), "wb") as f:
            f.write(b"t" * 12345)
        os.link(os.path.join(cls.mnt, "top.txt"), os.path.join(cls.mnt, "docs", "top-link.txt"))
        os.sync()

    @classmethod
    def tearDownClass(cls):
        if os.path.ismount(cls.mnt):
            subprocess.run(["umount", cls.mnt], check=False)
        try:
            cls.driver.wait(timeout=30)
        except (AttributeError, subprocess.TimeoutExpired):
            pass
        shutil.rmtree(cls.base, ignore_errors=True)

    def scan(self, folder):
        report = os.path.join(self.base, "r.json")
        p = subprocess.run([BIN, "-scan", folder, "-json", report], capture_output=True,
                           stdin=subprocess.DEVNULL, timeout=120)
        self.assertEqual(p.returncode, 0, p.stderr)
        with open(report, "rb") as f:
            return p.stdout.decode(), json.load(f)

    def test_volume_root_is_read_from_the_file_table(self):
        out, doc = self.scan(self.mnt)
        self.assertIn(FAST_LINE, out)
        self.assertTrue(doc["FastScan"])
        files, folders, size = count(self.mnt)
        self.assertEqual((doc["Files"], doc["Folders"], doc["Size"]), (files, folders, size))
        self.assertEqual((files, folders), (41, 6))
        self.assertEqual(doc["HardLinks"], {"Files": 1, "Size": 12345})

    def test_folder_below_the_root_is_walked(self):
        folder = os.path.join(self.mnt, "docs")
        out, doc = self.scan(folder)
        self.assertNotIn("fast scan", out)
        self.assertFalse(doc["FastScan"])
        self.assertEqual((doc["Files"], doc["Folders"], doc["Size"]), count(folder))


def main():
    global BIN
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    BIN = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0], *sys.argv[2:]], verbosity=2)


if __name__ == "__main__":
    main()
