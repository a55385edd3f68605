#!/usr/bin/env python3
"""End-to-end comparison of the Linux and the Windows program: both scan one generated tree, the
Windows one under Wine, and their JSON summaries must agree. The differences that come from the
platform are named where they are allowed; nothing else may differ. Then the Windows program's
answers to bad input are checked under Wine.

Usage: python3 tests/windows/compare.py LINUX_BIN WINDOWS_EXE [unittest options and test names]

Standard library only. Wine runs through scripts/wine-run.sh (its own prefix, no debug output);
Wine shows the Linux root folder as drive Z:, so /tmp/x is Z:\\tmp\\x to the Windows program.
"""
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
WINE_RUN = os.path.join(HERE, "..", "..", "scripts", "wine-run.sh")
LINUX_BIN = ""    # set in main
WINDOWS_EXE = ""  # set in main

USAGE = """
Ferncove Disk Space Analyzer 1.1.0: free and read-only.

Usage:
  FerncoveDiskSpaceAnalyzer.exe                      open the app
  FerncoveDiskSpaceAnalyzer.exe C:\\Users             open the app and scan a folder
  FerncoveDiskSpaceAnalyzer.exe -scan C:\\ [options]  scan without a window, for scripts

Options (with -scan):
  -html FILE     save the HTML report
  -csv FILE      save all folders as CSV
  -files FILE    save the largest files as CSV
  -types FILE    save file categories as CSV
  -json FILE     save a summary as JSON
  -owners        include space by owner (slower)
  -dupes         find duplicate files of 1 MB or more (reads those files)
  -top N         largest files to keep (default 100)
  -exclude PAT   leave out what matches PAT: node_modules, *.iso, /proc, cache/ (repeatable)
  -exclude-from FILE
                 leave out what matches the patterns in FILE, one a line
  -q             no output except errors

Serving the app to a browser (also through ssh -L):
  -serve [FOLDER]  serve the app on 127.0.0.1 and print its address
  -port N          port to serve on (default: a free one)

Scan files (the JSON format of ncdu and gdu; .gz and .zst packed):
  -export FILE     save the whole scan, every folder and file
  -import FILE     open a scan file instead of scanning (with the options above)

Saved scans (those the app compares with; kept by the settings in its folder):
  -save            save the scan, or the opened scan file, for later comparison

The app is a Windows program, so run it with "start /wait" in a Command
Prompt, or "Start-Process -Wait -NoNewWindow" in PowerShell, to wait for it
and see its output. Exit code 0 = done, 1 = failed, 2 = bad options.
"""

# Platform differences, each allowed only where it is named:
# - RootPath and every file path: Z:\tmp\x under Wine, /tmp/x on Linux (win_path, linux_path).
# - FileSystem: Wine reports "NTFS" for folders on a local Linux file system; Linux names the
#   mount table's type ("ext4", ...).
# - Scanned and Elapsed: the two scans run at different moments.
# - Wine prints notes of its own on stderr (lines starting "wine: "), for example that it
#   cannot read the volume label of Z:; they are removed before stderr is compared.
# - Console output ends its lines with CR LF: the Windows C runtime's streams are in text mode.
#   (The JSON report is written as bytes and ends its lines with LF alone, like on Linux.)
# - Alloc: see ALLOC_NOTE.
WINE_FILE_SYSTEM = "NTFS"
WINDOWS_NEWLINE = "\r\n"
ALLOC_NOTE = ("Wine lists a file's allocation as the Linux file system's (blocks x 512), so "
              "size on disk agrees wherever it is reported")

# Wine 8 gives every name of a hard-linked file the same file ID (the inode number), so the
# Windows program finds hard links as NTFS would. On a Wine that cannot, set this to False: the
# tree is then made without hard links.
HARD_LINKS = True

# Names Windows accepts (none of < > : " / \ | ? *, no trailing blank or dot, no device names,
# no two names in one folder that differ only in case), with spaces, non-ASCII and shell
# characters.
FOLDER_NAMES = ["docs", "Media Files", "caf\u00e9", "\u65e5\u672c\u8a9e", "R&D 'tests'", "a (1)",
                "x;y=z", "~tmp", "#hash", "100%", "[brackets]", "{braces}", "plus+minus",
                "at@sign", "dollar$", "excl!", "comma,", "tick`", "Photos 2019", "\u00e9t\u00e9"]
FILE_STEMS = ["report", "Photo", "clip", "notes", "caf\u00e9 menu", "\u65e5\u672c", "R&D",
              "it's", "a b c", "data,1", "x=y", "#1", "50% off", "[draft]", "\u00fcber"]
EXTENSIONS = [".jpg", ".PNG", ".mp4", ".pdf", ".docx", ".txt", ".zip", ".exe", ".iso", ".py",
              ".mp3", ".weird", ".tar.gz", ""]
# Ages in days, away from the boundaries of the age classes (30, 90, 365 and 1825 days).
AGES = [0.2, 5, 20, 45, 80, 200, 300, 500, 1000, 1500, 2500, 4000]


def win_path(p):
    """The Windows program's form of a Linux path under Wine."""
    assert p.startswith("/"), p
    return "Z:" + p.replace("/", "\\")


def linux_path(p):
    """The Linux form of a path the Windows program reported under Wine."""
    assert p.startswith("Z:\\"), p
    return p[2:].replace("\\", "/")


def wine_env():
    env = dict(os.environ)
    env["LC_ALL"] = "C.UTF-8"  # Wine turns Linux file names into UTF-16 by the locale's charset
    return env


def run_linux(args, timeout=120):
    return subprocess.run([LINUX_BIN, *args], capture_output=True, stdin=subprocess.DEVNULL,
                          timeout=timeout)


def run_windows(args, timeout=180):
    """Runs the Windows program under Wine: (exit code, stdout, stderr without Wine's notes)."""
    p = subprocess.run([WINE_RUN, WINDOWS_EXE, *args], capture_output=True,
                       stdin=subprocess.DEVNULL, timeout=timeout, env=wine_env())
    err = p.stderr.decode("utf-8", errors="replace")
    err = "".join(l for l in err.splitlines(keepends=True) if not l.startswith("wine: "))
    return p.returncode, p.stdout.decode("utf-8", errors="replace"), err


def load(path):
    """The report's raw bytes and parsed document; the bytes must be strict UTF-8."""
    with open(path, "rb") as f:
        raw = f.read()
    return raw, json.loads(raw.decode("utf-8", errors="strict"))


def make_tree(root):
    """A few hundred files in nested folders; returns the number of files that are not empty
    and the groups of names of each hard-linked file (Linux paths)."""
    rnd = random.Random(20240607)
    folders = [root]
    for i in range(45):
        parent = rnd.choice(folders)
        name = FOLDER_NAMES[i % len(FOLDER_NAMES)] + ("" if i < len(FOLDER_NAMES) else " %d" % i)
        path = os.path.join(parent, name)
        os.mkdir(path)
        folders.append(path)
    now = time.time()
    sizes = set()
    nonempty = 0
    for i in range(320):
        folder = rnd.choice(folders)
        name = "%s %d%s" % (rnd.choice(FILE_STEMS), i, rnd.choice(EXTENSIONS))
        if i % 25 == 0:
            size = 0
        else:  # distinct sizes, so that the order of the largest files is the same everywhere
            size = rnd.choice([rnd.randrange(1, 4096), rnd.randrange(4096, 300_000),
                               rnd.randrange(300_000, 3_000_000)])
            while size in sizes:
                size += 1
            sizes.add(size)
            nonempty += 1
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(bytes([65 + i % 26]) * size)
        t = int(now - rnd.choice(AGES) * 86400 - rnd.randrange(3600))
        os.utime(path, (t, t))
    groups = []
    if HARD_LINKS:
        # In folders whose paths differ before either ends, so that the folder that sorts first
        # (and counts the file) is the same with '/' and with '\' between names.
        for d in ("links-a", "links-b", os.path.join("links-b", "deeper")):
            os.mkdir(os.path.join(root, d))
        for n, (size, names) in enumerate([
                (777_001, ["links-b/deeper/movie.mp4", "links-a/movie copy.mp4", "links-b/movie.mp4"]),
                (55_003, ["links-b/sheet.xlsx", "links-b/sheet (same).xlsx"])]):
            first = os.path.join(root, names[0])
            with open(first, "wb") as f:
                f.write(b"L" * size)
            t = int(now - (100 + n) * 86400)
            os.utime(first, (t, t))
            for other in names[1:]:
                os.link(first, os.path.join(root, other))
            groups.append(sorted(os.path.join(root, p) for p in names))
            nonempty += 1
    for i in range(5):
        os.makedirs(os.path.join(rnd.choice(folders), "empty %d" % i))
    return nonempty, groups


class Compare(unittest.TestCase):
    maxDiff = 6000

    @classmethod
    def setUpClass(cls):
        cls.base = os.path.realpath(tempfile.mkdtemp(prefix="fdsa-cmp-"))
        cls.addClassCleanup(shutil.rmtree, cls.base, True)
        cls.root = os.path.join(cls.base, "tree")
        os.mkdir(cls.root)
        cls.nonempty, cls.groups = make_tree(cls.root)
        lin_json = os.path.join(cls.base, "linux.json")
        win_json = os.path.join(cls.base, "win.json")
        cls.lin_run = run_linux(["-scan", cls.root, "-json", lin_json, "-top", "1000", "-q"])
        cls.win_run = run_windows(["-scan", win_path(cls.root), "-json", win_path(win_json),
                                   "-top", "1000", "-q"])
        cls.lin_raw, cls.lin = load(lin_json) if os.path.exists(lin_json) else (b"", None)
        cls.win_raw, cls.win = load(win_json) if os.path.exists(win_json) else (b"", None)

    def setUp(self):
        self.assertEqual(self.lin_run.returncode, 0, self.lin_run.stderr)
        self.assertEqual(self.win_run[0], 0, self.win_run[2])
        self.assertIsNotNone(self.lin, "no Linux report")
        self.assertIsNotNone(self.win, "no Windows report")

    def test_quiet_runs_print_nothing(self):
        self.assertEqual(self.lin_run.stdout + self.lin_run.stderr, b"")
        self.assertEqual(self.win_run[1], "")
        self.assertEqual(self.win_run[2], "")

    def test_report_bytes(self):
        self.assertNotIn(b"\r", self.win_raw)
        self.assertEqual(self.win_raw.count(b"\n"), self.lin_raw.count(b"\n"))

    def test_same_keys_and_platform_fields(self):
        self.assertEqual(list(self.win), list(self.lin))
        self.assertEqual(self.lin["RootPath"], self.root)
        self.assertEqual(self.win["RootPath"], win_path(self.root))
        self.assertTrue(self.lin["FileSystem"])
        self.assertEqual(self.win["FileSystem"], WINE_FILE_SYSTEM)
        for k in ("Tool", "Version", "FastScan", "CloudOnly", "ErrorCount"):
            self.assertEqual(self.win[k], self.lin[k], k)
        self.assertFalse(self.win["FastScan"])

    def test_totals(self):
        for k in ("Size", "Files", "Folders", "Alloc"):
            self.assertEqual(self.win[k], self.lin[k], k if k != "Alloc" else ALLOC_NOTE)
        self.assertGreaterEqual(self.lin["Files"], 300)
        self.assertGreater(self.lin["Folders"], 45)

    def test_hard_links(self):
        self.assertEqual(self.win["HardLinks"], self.lin["HardLinks"])
        if HARD_LINKS:
            self.assertEqual(self.lin["HardLinks"], {"Files": 3, "Size": 2 * 777_001 + 55_003})

    def test_top_folders(self):
        self.assertEqual(self.win["TopFolders"], self.lin["TopFolders"], ALLOC_NOTE)
        self.assertGreaterEqual(len(self.lin["TopFolders"]), 4)

    def test_largest_files(self):
        # Which name of a hard-linked file is listed depends on which worker met it first, on
        # either platform: every name of such a file is shown as its group here.
        alias = {p: " | ".join(g) for g in self.groups for p in g}

        def rows(doc, to_linux):
            return [(alias.get(to_linux(f["Path"]), to_linux(f["Path"])), f["Size"], f["Alloc"],
                     f["Modified"]) for f in doc["Top"]]
        lin = rows(self.lin, lambda p: p)
        self.assertEqual(rows(self.win, linux_path), lin, ALLOC_NOTE)
        self.assertEqual(len(lin), self.nonempty)  # every file that is not empty
        for part in ("\u65e5\u672c", "caf\u00e9", "R&D 'tests'", "it's", "50% off", "x;y=z"):
            self.assertTrue(any(part in r[0] for r in lin), part)

    def test_categories_and_ages(self):
        self.assertEqual(self.win["Categories"], self.lin["Categories"], ALLOC_NOTE)
        self.assertEqual(self.win["Age"], self.lin["Age"], ALLOC_NOTE)
        self.assertGreaterEqual(sum(1 for a in self.lin["Age"] if a["Files"] > 0), 5)

    def test_no_errors(self):
        self.assertIsNone(self.lin["Errors"])
        self.assertIsNone(self.win["Errors"])
        self.assertEqual(self.win["ErrorCount"], 0)


class DriveRoot(unittest.TestCase):
    """The root of a drive, under Wine: the automatic choice may not read the file table there
    (Wine gives no raw volume access and no elevation), so the drive is walked, with the same
    totals as the Linux program's walk of the same folder."""

    def test_drive_root_is_walked(self):
        prefix = os.environ.get("FDSA_WINEPREFIX") or os.path.join(HERE, "..", "..", "build", "wineprefix")
        devices = os.path.join(prefix, "dosdevices")
        letter = next((l for l in "qrstuvwxy" if not os.path.lexists(os.path.join(devices, l + ":"))), None)
        if letter is None:
            self.skipTest("no free drive letter in " + devices)
        base = os.path.realpath(tempfile.mkdtemp(prefix="fdsa-drive-"))
        self.addCleanup(shutil.rmtree, base, True)
        root = os.path.join(base, "drive")
        os.makedirs(os.path.join(root, "sub", "deeper"))
        for rel, size in (("a.bin", 5000), ("sub/b.txt", 3), ("sub/deeper/c.jpg", 70_001)):
            with open(os.path.join(root, rel), "wb") as f:
                f.write(b"x" * size)
        link = os.path.join(devices, letter + ":")
        os.symlink(root, link)
        self.addCleanup(os.unlink, link)
        drive = letter.upper() + ":\\"
        report = os.path.join(base, "win.json")
        rc, out, err = run_windows(["-scan", drive, "-json", win_path(report)])
        self.assertEqual(rc, 0, err)
        self.assertIn("scanning %s ..." % drive, out)
        self.assertNotIn("fast scan", out)
        _, win = load(report)
        lin_report = os.path.join(base, "linux.json")
        self.assertEqual(run_linux(["-scan", root, "-json", lin_report, "-q"]).returncode, 0)
        _, lin = load(lin_report)
        self.assertEqual(win["RootPath"], drive)
        self.assertFalse(win["FastScan"])
        for k in ("Files", "Folders", "Size", "ErrorCount"):
            self.assertEqual(win[k], lin[k], k)
        self.assertEqual((win["Files"], win["Folders"], win["Size"]), (3, 2, 75_004))


class BadInput(unittest.TestCase):
    """How the Windows program answers bad input, under Wine."""

    maxDiff = 4000

    def test_answers(self):
        base = os.path.realpath(tempfile.mkdtemp(prefix="fdsa-cmp-"))
        self.addCleanup(shutil.rmtree, base, True)
        missing = win_path(os.path.join(base, "missing"))
        report = os.path.join(base, "r.json")
        cases = [
            # name, args, exit code, stdout (None: not compared), stderr
            ("missing folder", ["-scan", missing, "-json", win_path(report)], 1, None,
             "error: %s is missing\n" % missing),
            ("unknown option", ["-x"], 2, "", "\nflag provided but not defined: -x\n\n" + USAGE),
            ("help", ["/?"], 0, USAGE, ""),
        ]
        for name, args, code, out, err in cases:
            with self.subTest(name):
                rc, got_out, got_err = run_windows(args)
                self.assertEqual(got_err, err.replace("\n", WINDOWS_NEWLINE))
                if out is not None:
                    self.assertEqual(got_out, out.replace("\n", WINDOWS_NEWLINE))
                self.assertEqual(rc, code)
        self.assertFalse(os.path.exists(report), "a report was written for a failed scan")


def main():
    global LINUX_BIN, WINDOWS_EXE
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    LINUX_BIN, WINDOWS_EXE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    for f in (LINUX_BIN, WINDOWS_EXE, WINE_RUN):
        if not os.path.isfile(f):
            sys.exit("compare.py: no such file: " + f)
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]], verbosity=2)


if __name__ == "__main__":
    main()
