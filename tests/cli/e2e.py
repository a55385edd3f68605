#!/usr/bin/env python3
"""End-to-end tests of the console mode: they run the real binary on generated folder trees.

Usage: python3 tests/cli/e2e.py PATH-TO-BINARY [unittest options and test names]

Standard library only. Everything is created under tempfile.mkdtemp folders and removed again;
the big trees go to /dev/shm when it has room, as creating and removing a hundred thousand
entries on a slow disk takes minutes.
"""
import calendar
import errno
import json
import os
import pwd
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

from common import (BIG_FOLDERS, as_bytes, big_tree, fmt_int, fmt_size, load_json, remove_tree, roomy_shm, shown,
                    wait_until_walking)

BIN = ""  # absolute path of the binary, set in main
NAME = "FerncoveDiskSpaceAnalyzer"
VERSION = "1.1.0"

USAGE = """
Ferncove Disk Space Analyzer 1.1.0: free and read-only.

Usage:
  FerncoveDiskSpaceAnalyzer                      open the app
  FerncoveDiskSpaceAnalyzer /home                open the app and scan a folder
  FerncoveDiskSpaceAnalyzer -scan / [options]    scan without a window, for scripts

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

Exit code 0 = done, 1 = failed, 2 = bad options.
"""
NO_FOLDER = "\nNo folder given. Example: FerncoveDiskSpaceAnalyzer -scan / -html report.html\n"
STOPPED = b"stopped early: totals are incomplete\n"

KEYS = ["Tool", "Version", "RootPath", "Scanned", "Size", "Alloc", "Files", "Folders", "Elapsed",
        "FileSystem", "FastScan", "TopFolders", "Top", "Categories", "Age", "CloudOnly", "HardLinks",
        "ErrorCount", "Errors"]
KEYS_OWNERS = KEYS[:KEYS.index("CloudOnly")] + ["Owners"] + KEYS[KEYS.index("CloudOnly"):]

SUMMARY_RE = re.compile(r"^[0-9.]+ [KMGTPE]?B, [0-9,]+ files?, [0-9,]+ folders? "
                        r"\([0-9.]+ [KMGTPE]?B on disk\) in (\d+\.\d)s$")
RFC3339_RE = re.compile(r"^\d{4}-(0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01])T([01]\d|2[0-3]):[0-5]\d:[0-5]\d"
                        r"(\.\d{1,9})?(Z|[+-]\d{2}:\d{2})$")
ELAPSED_RE = re.compile(r"^(\d+h)?(\d+m)?(\d+(\.\d{1,3})?s|\d+ms)$")


# ---------------------------------------------------------------------------------------------
# Helpers


def run(args, cwd=None, env=None, timeout=120):
    """Runs the binary; args may mix str and bytes. Returns the CompletedProcess (bytes out)."""
    return subprocess.run([BIN, *args], cwd=cwd, env=env, timeout=timeout,
                          stdin=subprocess.DEVNULL, capture_output=True)


def scratch_dir(big=False):
    """A new 0755 temporary folder; big trees prefer /dev/shm when it is a roomy writable folder."""
    d = tempfile.mkdtemp(prefix="fdsa-e2e-", dir=roomy_shm() if big else None)
    os.chmod(d, 0o755)
    return d


def write_file(path, size, fill=b"x"):
    with open(path, "wb") as f:
        f.write(fill * size)


def lower_key(dirpath):
    """Hard-linked files belong to the folder whose path sorts first ignoring case, then bytes."""
    text = dirpath.decode("utf-8", errors="surrogateescape").lower()
    return (text.encode("utf-8", errors="surrogateescape"), dirpath)


def count_tree(root):
    """Independent count with os.lstat: a file with several names counts once, symbolic links
    never, folders on other devices are folders but are not entered, folders that cannot be
    listed (only when not run as root) are folders with nothing in them."""
    root = as_bytes(root)
    dev = os.lstat(root).st_dev
    c = {"size": 0, "alloc": 0, "files": 0, "folders": 0, "hl_files": 0, "hl_size": 0}
    names = {}       # path -> lstat of every file name
    inodes = {}      # (dev, ino) -> [lstat, [(dirpath, top), ...]]
    children = {}    # top folder name -> [size, alloc, files]
    unreadable = []
    stack = [(root, None)]
    while stack:
        d, top = stack.pop()
        try:
            listing = os.listdir(d)
        except PermissionError:
            unreadable.append(d)
            continue
        for name in listing:
            p = d + b"/" + name
            st = os.lstat(p)
            if stat.S_ISLNK(st.st_mode):
                continue
            t = name if top is None else top
            if stat.S_ISDIR(st.st_mode):
                c["folders"] += 1
                if top is None:
                    children[name] = [0, 0, 0]
                if st.st_dev == dev:
                    stack.append((p, t))
                continue
            names[p] = st
            key = (st.st_dev, st.st_ino) if st.st_nlink > 1 else ("single", p)
            if key in inodes:
                c["hl_files"] += 1
                c["hl_size"] += st.st_size
                inodes[key][1].append((d, top))
            else:
                inodes[key] = [st, [(d, top)]]
    owners = {}
    sizes = []
    for st, places in inodes.values():
        c["files"] += 1
        c["size"] += st.st_size
        c["alloc"] += st.st_blocks * 512
        if st.st_size > 0:  # empty files are never among the largest
            sizes.append(st.st_size)
        o = owners.setdefault(st.st_uid, [0, 0, 0])
        o[0] += 1
        o[1] += st.st_size
        o[2] += st.st_blocks * 512
        _, top = min(places, key=lambda pl: lower_key(pl[0]))
        if top is not None:
            ch = children[top]
            ch[0] += st.st_size
            ch[1] += st.st_blocks * 512
            ch[2] += 1
    c["names"] = names
    c["unreadable"] = sorted(shown(d) for d in unreadable)
    c["sizes"] = sorted(sizes, reverse=True)
    c["owners"] = owners
    c["top_folders"] = [
        {"Name": shown(n), "Size": v[0], "Alloc": v[1], "Files": v[2]}
        for n, v in sorted(children.items(), key=lambda kv: (-kv[1][0], kv[0]))]
    return c


def owner_name(uid):
    try:
        return pwd.getpwuid(uid).pw_name
    except KeyError:
        return "S-1-22-1-%d" % uid


class E2E(unittest.TestCase):
    """Base: temporary folders removed at the end of each test or class."""

    maxDiff = 4000

    def tmp(self, big=False):
        d = scratch_dir(big)
        self.addCleanup(remove_tree, d)
        return d

    @classmethod
    def class_tmp(cls, big=False):
        d = scratch_dir(big)
        cls.addClassCleanup(remove_tree, d)
        return d

    def scan_json(self, root, *extra, out_dir=None, cwd=None, env=None, rc=0):
        """Scans root with -json into a separate folder; checks the exit code, returns
        (process, raw bytes, document)."""
        out = os.path.join(out_dir or self.tmp(), "report.json")
        p = run(["-scan", root, "-json", out, *extra], cwd=cwd, env=env)
        self.assertEqual(p.returncode, rc, p.stderr.decode(errors="replace"))
        raw, doc = load_json(out)
        return p, raw, doc

    def assert_totals(self, doc, c, what=""):
        got = {k: doc[k] for k in ("Size", "Alloc", "Files", "Folders")}
        want = {"Size": c["size"], "Alloc": c["alloc"], "Files": c["files"], "Folders": c["folders"]}
        self.assertEqual(got, want, what)
        self.assertEqual(doc["HardLinks"], {"Files": c["hl_files"], "Size": c["hl_size"]}, what)


# ---------------------------------------------------------------------------------------------
# 1. Options and texts


class OptionsTest(E2E):
    def test_options(self):
        d = self.tmp()
        write_file(os.path.join(d, "f"), 10)
        out = self.tmp()
        j = os.path.join(out, "q.json")
        cases = [
            # name, args, exit code, stdout, stderr
            ("help", ["/?"], 0, USAGE, ""),
            ("unknown flag", ["-x"], 2, "", "\nflag provided but not defined: -x\n\n" + USAGE),
            ("bad number", ["-top", "abc"], 2, "",
             '\ninvalid value "abc" for flag -top: parse error\n\n' + USAGE),
            ("bad boolean", ["-owners=maybe"], 2, "",
             '\ninvalid boolean value "maybe" for -owners: parse error\n\n' + USAGE),
            ("-q alone", ["-q"], 2, "", NO_FOLDER),
            ("folder before option", [d, "-q"], 2, "", NO_FOLDER),
            ("-q folder", ["-q", d], 0, "", ""),
            ("-scan folder -q", ["-scan", d, "-q"], 0, "", ""),
            ("-scan folder -q -json", ["-scan", d, "-q", "-json", j], 0, "", ""),
        ]
        for name, args, code, stdout, stderr in cases:
            with self.subTest(name, args=args):
                p = run(args)
                self.assertEqual(p.stderr.decode(), stderr)
                self.assertEqual(p.stdout.decode(), stdout)
                self.assertEqual(p.returncode, code)
        load_json(j)  # -q still writes the report


# ---------------------------------------------------------------------------------------------
# 2. Summary format


class SummaryTest(E2E):
    # folder name -> size of its one file; the names do not sort by size
    FOLDERS = {
        "media": 1536 * 1024 * 1024 + 1,   # 1.5 GB (sparse)
        "backup": 5 * 1024 * 1024 + 300 * 1024,  # 5.3 MB (sparse)
        "zeta": 1024 * 1024,               # 1.0 MB
        "alpha": 1024 * 1024 - 1,          # 1024.0 KB
        "music": 100000,                   # 97.7 KB
        "kilo": 10240,                     # 10.0 KB
        "docs": 1536,                      # 1.5 KB
        "one-k": 1024,                     # 1.0 KB
        "bytes": 1023,                     # 1023 B
        "hundred": 100,                    # 100 B
        "aaa-smallest": 1,                 # the 11th: not listed
    }

    @classmethod
    def setUpClass(cls):
        cls.root = os.path.join(cls.class_tmp(), "tree")
        os.mkdir(cls.root)
        for name, size in cls.FOLDERS.items():
            os.mkdir(os.path.join(cls.root, name))
            path = os.path.join(cls.root, name, "file-" + name)
            if size > 200000:
                with open(path, "wb") as f:
                    f.truncate(size)
            else:
                write_file(path, size)
        for i in range(1234):  # empty files, for the thousands separator
            os.close(os.open(os.path.join(cls.root, "media", "e%04d" % i), os.O_CREAT | os.O_WRONLY))

    def test_fmt_size_rules(self):
        for n, text in [(0, "0 B"), (1023, "1023 B"), (1024, "1.0 KB"), (1048575, "1024.0 KB"),
                        (1048576, "1.0 MB"), (1610612737, "1.5 GB"), (1 << 40, "1.0 TB"),
                        (1 << 62, "4.0 EB")]:
            with self.subTest(n=n):
                self.assertEqual(fmt_size(n), text)

    def test_summary(self):
        for top in (None, 3):
            with self.subTest(top=top):
                out = self.tmp()
                j = os.path.join(out, "s.json")
                args = ["-scan", self.root, "-json", j] + (["-top", str(top)] if top else [])
                p = run(args)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertEqual(p.stderr, b"")
                _, doc = load_json(j)
                text = p.stdout.decode()
                lines = text.split("\n")
                m = SUMMARY_RE.match(lines[2])
                self.assertIsNotNone(m, lines[2])
                total = doc["Size"]
                self.assertEqual(total, sum(self.FOLDERS.values()))
                self.assertEqual(doc["Files"], 11 + 1234)
                summary = "%s, %s files, %s folders (%s on disk) in %ss" % (
                    fmt_size(total), fmt_int(doc["Files"]), fmt_int(doc["Folders"]),
                    fmt_size(doc["Alloc"]), m.group(1))
                by_size = sorted(self.FOLDERS.items(), key=lambda kv: -kv[1])
                want = ["", "Ferncove Disk Space Analyzer %s: scanning %s ..." % (VERSION, self.root),
                        summary, "", "Largest folders"]
                want += ["  %10s %5.1f%%  %s" % (fmt_size(s), s * 100.0 / total, n) for n, s in by_size[:10]]
                want += ["", "Largest files"]
                want += ["  %10s  %s" % (fmt_size(s), os.path.join(self.root, n, "file-" + n))
                         for n, s in by_size[:top or 10]]
                want += ["", "saved " + j, ""]
                self.assertEqual(lines, want)
                self.assertNotIn("aaa-smallest", text)
                self.assertEqual(len(doc["Top"]), min(top or 100, 11))  # empty files are not listed


# ---------------------------------------------------------------------------------------------
# 3. JSON report


def build_mixed_tree(root, outside):
    """A few thousand files in a few hundred folders with hard links (in one folder, across
    folders, to a name outside the tree), symbolic links to files and folders, sparse files and
    sizes from 0 to a few MB. Returns the list of regular file paths."""
    rnd = random.Random(20240601)
    os.mkdir(root)
    tops = ["apps", "cache", "data", "docs", "empty", "lib", "logs", "media", "share", "src",
            "var", "x-links"]
    dirs = []
    for t in tops:
        os.mkdir(os.path.join(root, t))
        if t != "empty":
            dirs.append(os.path.join(root, t))
    while len(dirs) < 320:
        parent = rnd.choice(dirs)
        d = os.path.join(parent, "d%03d" % len(dirs))
        os.mkdir(d)
        dirs.append(d)
    files = []
    now = time.time()
    for i in range(3000):
        r = rnd.random()
        if r < 0.05:
            size = 0
        elif r < 0.75:
            size = rnd.randint(1, 4096)
        elif r < 0.97:
            size = rnd.randint(4097, 16384)
        else:
            size = rnd.randint(16385, 262144)
        parent = root if i < 20 else rnd.choice(dirs)
        p = os.path.join(parent, "f%04d.%s" % (i, rnd.choice(["txt", "jpg", "mp3", "zip", "c", "log", "bin", ""])))
        write_file(p, size)
        if i % 7 == 0:
            t = now - rnd.randint(0, 6 * 365 * 86400)
            os.utime(p, (t, t))
        files.append(p)
    for i, size in enumerate([1 << 20, 2 << 20, 3 << 20 | 12345]):  # a few MB, written
        p = os.path.join(dirs[i * 50], "big%d.iso" % i)
        write_file(p, size, b"\xab")
        files.append(p)
    for i in range(10):  # sparse: large size, a few blocks on disk
        p = os.path.join(rnd.choice(dirs), "sparse%d.img" % i)
        with open(p, "wb") as f:
            f.truncate((i + 1) * 1024 * 1024 + 7)
            f.seek(512 * 1024)
            f.write(b"data")
        files.append(p)
    # hard links: three names in one folder, names across folders, one name outside the tree
    same = os.path.join(root, "docs", "hl-same")
    write_file(same, 5000)
    os.link(same, os.path.join(root, "docs", "hl-same-2"))
    os.link(same, os.path.join(root, "docs", "hl-same-3"))
    across = os.path.join(root, "media", "hl-across")
    write_file(across, 70000)
    os.link(across, os.path.join(root, "apps", "hl-across-2"))
    os.link(across, os.path.join(dirs[100], "hl-across-3"))
    os.link(across, os.path.join(root, "hl-across-root"))
    sparse = files[-1]
    os.link(sparse, os.path.join(root, "cache", "hl-sparse"))
    out_file = os.path.join(outside, "outside-name")
    write_file(out_file, 3333)
    os.link(out_file, os.path.join(root, "lib", "hl-outside"))
    # symbolic links: to a file, to folders inside and outside, dangling, a loop
    links = os.path.join(root, "x-links")
    os.symlink("../docs/hl-same", os.path.join(links, "to-file"))
    os.symlink("../apps", os.path.join(links, "to-dir"))
    os.symlink("/usr", os.path.join(links, "to-usr"))
    os.symlink("nowhere", os.path.join(links, "dangling"))
    os.symlink("loop", os.path.join(links, "loop"))
    os.symlink(files[0], os.path.join(root, "abs-link-to-file"))
    if os.geteuid() == 0:  # a second owner
        for p in files[100:130]:
            os.chown(p, 65534, 65534)
    return files


class JSONReportTest(E2E):
    @classmethod
    def setUpClass(cls):
        base = cls.class_tmp()
        cls.root = os.path.join(base, "tree")
        outside = os.path.join(base, "outside")
        os.mkdir(outside)
        build_mixed_tree(cls.root, outside)
        cls.count = count_tree(cls.root)

    def check_document(self, doc, raw, c, root, keys=KEYS, top_n=100):
        self.assertEqual(list(doc), keys)
        self.assertFalse(raw.endswith(b"\n"), "trailing newline")
        self.assertTrue(raw.startswith(b'{\n  "Tool": "Ferncove Disk Space Analyzer",\n'), raw[:80])
        self.assertEqual(doc["Tool"], "Ferncove Disk Space Analyzer")
        self.assertEqual(doc["Version"], VERSION)
        self.assertEqual(doc["RootPath"], shown(root))
        self.assertRegex(doc["Scanned"], RFC3339_RE)
        self.assertTrue(doc["Elapsed"] == "0s" or ELAPSED_RE.match(doc["Elapsed"]), doc["Elapsed"])
        self.assertIsInstance(doc["FileSystem"], str)
        self.assertNotEqual(doc["FileSystem"], "")
        self.assertIs(doc["FastScan"], False)
        self.assert_totals(doc, c)
        self.assertEqual(doc["TopFolders"], c["top_folders"] or None)
        self.assertEqual(doc["ErrorCount"], len(c["unreadable"]))
        if c["unreadable"]:  # only when not run as root
            paths = {e["Path"] for e in doc["Errors"]}
            self.assertEqual(len(paths), min(500, len(c["unreadable"])))
            self.assertLessEqual(paths, set(c["unreadable"]))
        else:
            self.assertIsNone(doc["Errors"])
        self.assertEqual(doc["CloudOnly"], {"Files": 0, "Size": 0})
        # the largest files: the right sizes, in order, each a real name of the tree
        top = doc["Top"]
        self.assertEqual([t["Size"] for t in top], c["sizes"][:top_n])
        for t in top:
            st = c["names"].get(os.fsencode(t["Path"]))
            self.assertIsNotNone(st, t["Path"])
            self.assertEqual((t["Size"], t["Alloc"], t["Modified"]),
                             (st.st_size, st.st_blocks * 512, int(st.st_mtime)), t["Path"])
        for key in ("Categories", "Age"):
            self.assertEqual(sum(x["Files"] for x in doc[key]), c["files"], key)
            self.assertEqual(sum(x["Size"] for x in doc[key]), c["size"], key)
            self.assertEqual(sum(x["Alloc"] for x in doc[key]), c["alloc"], key)

    def test_generated_tree(self):
        c = self.count
        self.assertGreater(c["hl_files"], 5)
        p, raw, doc = self.scan_json(self.root)
        self.check_document(doc, raw, c, self.root)
        self.assertEqual(raw.decode(), json.dumps(doc, indent=2))  # two spaces, no final newline
        self.assertEqual(c["sizes"][0], 10 * 1024 * 1024 + 7)
        self.assertGreater(c["size"], c["alloc"])  # the sparse files

    def test_top_option(self):
        _, raw, doc = self.scan_json(self.root, "-top", "7")
        self.check_document(doc, raw, self.count, self.root, top_n=7)
        self.assertEqual(len(doc["Top"]), 7)

    def test_owners(self):
        c = self.count
        _, raw, doc = self.scan_json(self.root, "-owners")
        self.check_document(doc, raw, c, self.root, keys=KEYS_OWNERS)
        want = sorted(({"Owner": owner_name(uid), "SID": "S-1-22-1-%d" % uid, "Files": v[0],
                        "Size": v[1], "Alloc": v[2]} for uid, v in c["owners"].items()),
                      key=lambda o: (-o["Size"], o["Owner"]))
        self.assertEqual(doc["Owners"], want)
        if os.geteuid() == 0:
            self.assertEqual(len(want), 2)
            root_entry = [o for o in doc["Owners"] if o["SID"] == "S-1-22-1-0"]
            self.assertEqual(len(root_entry), 1)
            self.assertEqual(root_entry[0]["Owner"], "root")

    def test_usr_share(self):
        if not os.path.isdir("/usr/share"):
            self.skipTest("/usr/share is missing")
        _, raw, doc = self.scan_json("/usr/share")
        c = count_tree("/usr/share")
        self.check_document(doc, raw, c, "/usr/share")
        self.assertTrue(all(re.match(rb"^( {2})*\S", line) for line in raw.split(b"\n")),
                        "indentation is not by two spaces")

    def test_null_lists(self):
        base = self.tmp()
        only_files = os.path.join(base, "only-files")
        os.mkdir(only_files)
        write_file(os.path.join(only_files, "a.txt"), 10)
        write_file(os.path.join(only_files, "b.txt"), 20)
        empty = os.path.join(base, "empty")
        os.mkdir(empty)
        for name, root, files in [("only files", only_files, 2), ("empty", empty, 0)]:
            with self.subTest(name):
                _, raw, doc = self.scan_json(root)
                self.assertEqual(list(doc), KEYS)
                self.assertEqual((doc["Files"], doc["Folders"]), (files, 0))
                self.assertIsNone(doc["TopFolders"])
                self.assertIsNone(doc["Errors"])
                self.assertIn(b'"TopFolders": null', raw)
                self.assertIn(b'"Errors": null', raw)
                if files == 0:
                    self.assertIsNone(doc["Top"])
                    self.assertIsNone(doc["Categories"])

    def test_scanned_time_zone(self):
        root = self.tmp()
        for tz, suffix in [("UTC0", "Z"), ("XST-5:30", "+05:30"), ("EST5", "-05:00")]:
            with self.subTest(tz=tz):
                env = dict(os.environ, TZ=tz)
                before = time.time()
                _, _, doc = self.scan_json(root, env=env)
                scanned = doc["Scanned"]
                self.assertRegex(scanned, RFC3339_RE)
                self.assertTrue(scanned.endswith(suffix), scanned)
                m = re.match(r"^(\d+)-(\d+)-(\d+)T(\d+):(\d+):(\d+)", scanned)
                sign = {"Z": 0, "+": 1, "-": -1}[suffix[0]]
                off = 0 if sign == 0 else sign * (int(suffix[1:3]) * 3600 + int(suffix[4:6]) * 60)
                t = calendar.timegm(tuple(int(g) for g in m.groups()) + (0, 0, 0)) - off
                self.assertLess(abs(t - before), 60, scanned)


# ---------------------------------------------------------------------------------------------
# 4. Hostile names


class HostileNamesTest(E2E):
    NAMES = [b"new\nline", b'say "hi"', b"a,b", b"<script>", b"fish & chips", b"x>y",
             "line\u2028sep".encode(), b"bad\xff\xfename", b"caf\xc3\xa9 \xe2\x82", b"n" * 255]

    def test_hostile_names(self):
        base = self.tmp()
        root = os.path.join(as_bytes(base), b'root "q" \xff')
        os.mkdir(root)
        for i, name in enumerate(self.NAMES):
            os.mkdir(root + b"/" + name)
            write_file(root + b"/" + name + b"/" + name, 1000 * (i + 1))
        p, raw, doc = self.scan_json(root)
        for ch in (b"<", b">", b"&"):
            self.assertNotIn(ch, raw)
        for esc in (b"\\u003c", b"\\u003e", b"\\u0026"):
            self.assertIn(esc, raw)
        self.assertEqual(doc["RootPath"], shown(root))
        self.assertIn("\ufffd", doc["RootPath"])
        order = list(reversed(self.NAMES))  # sizes grow with the index
        self.assertEqual([t["Name"] for t in doc["TopFolders"]], [shown(n) for n in order])
        self.assertEqual([t["Path"] for t in doc["Top"]],
                         [shown(root + b"/" + n + b"/" + n) for n in order])
        self.assertIn("bad\ufffd\ufffdname", [t["Name"] for t in doc["TopFolders"]])
        self.assertIn("caf\u00e9 \ufffd", [t["Name"] for t in doc["TopFolders"]])
        self.assertIn('say "hi"', [t["Name"] for t in doc["TopFolders"]])
        self.assertIn("new\nline", [t["Name"] for t in doc["TopFolders"]])
        self.assert_totals(doc, count_tree(root))


# ---------------------------------------------------------------------------------------------
# 5. Bad input and relative folders


class BadInputTest(E2E):
    def test_bad_roots(self):
        base = self.tmp()
        out = self.tmp()
        missing = os.path.join(base, "missing")
        regular = os.path.join(base, "file.txt")
        write_file(regular, 5)
        cases = [
            ("missing", missing, "error: %s is missing\n" % missing),
            ("regular file", regular, "error: cannot read %s: not a directory\n" % regular),
            ("blanks", "   ", "error: no folder given\n"),
        ]
        for name, root, err in cases:
            with self.subTest(name):
                j = os.path.join(out, name + ".json")
                p = run(["-scan", root, "-json", j])
                self.assertEqual(p.stderr.decode(), err)
                self.assertEqual(p.returncode, 1)
                self.assertFalse(os.path.exists(j), "a report was written")

    def test_relative_folder(self):
        base = self.tmp()
        os.mkdir(os.path.join(base, "sub"))
        real = os.path.realpath(base)
        for arg, want in [(".", real), ("./sub/..", real), ("sub/", real + "/sub")]:
            with self.subTest(arg=arg):
                _, _, doc = self.scan_json(arg, cwd=base)
                self.assertEqual(doc["RootPath"], want)


# ---------------------------------------------------------------------------------------------
# 6. Unreadable folders, as an unprivileged user


class UnreadableTest(E2E):
    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to switch to an unprivileged user (root ignores permissions)")
        if not shutil.which("setpriv"):
            self.skipTest("setpriv is missing (util-linux)")
        self.base = self.tmp()  # 0755
        self.bin = os.path.join(self.base, "bin")
        shutil.copy(BIN, self.bin)  # the build folder may not be reachable for that user
        os.chmod(self.bin, 0o755)
        self.out = os.path.join(self.base, "out")
        os.mkdir(self.out)
        os.chmod(self.out, 0o777)

    def run_as_nobody(self, root):
        j = os.path.join(self.out, "r%d.json" % len(os.listdir(self.out)))
        p = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", self.bin,
                            "-scan", root, "-json", j], capture_output=True, timeout=120,
                           stdin=subprocess.DEVNULL)
        return p, j

    def test_600_unreadable_folders(self):
        root = os.path.join(self.base, "tree")
        os.mkdir(root)
        size = 0
        for i in range(10):
            d = os.path.join(root, "ok%d" % i)
            os.makedirs(os.path.join(d, "inner"))
            for k in range(3):
                write_file(os.path.join(d, "inner" if k else "", "f%d" % k), 100 * i + k)
                size += 100 * i + k
        locked = set()
        for i in range(600):
            d = os.path.join(root, "locked%03d" % i)
            os.mkdir(d)
            write_file(os.path.join(d, "hidden"), 7)
            os.chmod(d, 0)
            locked.add(d)
        p, j = self.run_as_nobody(root)
        self.assertEqual(p.returncode, 0, p.stderr)
        lines = p.stdout.decode().split("\n")
        self.assertRegex(lines[2], SUMMARY_RE)
        self.assertEqual(lines[3], "600 folders could not be read (run as root to include them)")
        _, doc = load_json(j)
        self.assertEqual(doc["ErrorCount"], 600)
        self.assertEqual(len(doc["Errors"]), 500)
        self.assertEqual({e["Err"] for e in doc["Errors"]}, {"access denied"})
        paths = [e["Path"] for e in doc["Errors"]]
        self.assertEqual(len(set(paths)), 500)
        self.assertLessEqual(set(paths), locked)
        self.assertEqual((doc["Files"], doc["Size"], doc["Folders"]), (30, size, 620))

    def test_readable_but_not_searchable(self):
        root = os.path.join(self.base, "tree2")
        ro = os.path.join(root, "ro")
        os.makedirs(os.path.join(root, "ok"))
        os.makedirs(os.path.join(ro, "sub"))
        write_file(os.path.join(root, "ok", "f"), 123)
        write_file(os.path.join(ro, "g"), 456)
        os.chmod(ro, 0o444)
        p, j = self.run_as_nobody(root)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertIn("1 folder could not be read (run as root to include them)\n",
                      p.stdout.decode())
        _, doc = load_json(j)
        self.assertEqual(doc["ErrorCount"], 1)
        self.assertEqual(doc["Errors"], [{"Path": ro, "Err": "access denied"}])
        self.assertEqual((doc["Files"], doc["Size"]), (1, 123))


# ---------------------------------------------------------------------------------------------
# 7. Reports that cannot be written (the HTML and CSV reports: e2e_reports.py)


class ReportOptionsTest(E2E):
    def test_reports(self):
        root = self.tmp()
        write_file(os.path.join(root, "f"), 42)
        out = self.tmp()
        bad = os.path.join(out, "nonexistent-dir", "x.json")
        cases = [
            # name, extra args, files that cannot be saved, files saved, quiet
            ("missing folder", ["-json", bad], [bad], [], False),
            ("missing folder, quiet", ["-q", "-json", bad], [bad], [], True),
        ]
        for name, extra, failed, saved, quiet in cases:
            with self.subTest(name):
                p = run(["-scan", root, *extra], cwd=out)
                self.assertEqual(p.returncode, 1)
                err, stdout = p.stderr.decode(), p.stdout.decode()
                for f in failed:
                    self.assertRegex(err, r"(?m)^could not save %s: \S.*$" % re.escape(f))
                self.assertEqual(len(err.splitlines()), len(failed), err)
                for f in saved:
                    self.assertIn("\nsaved %s\n" % f, stdout)
                    load_json(os.path.join(out, f))
                if quiet:
                    self.assertEqual(stdout, "")
                else:
                    self.assertNotIn("saved " + failed[0], stdout)


# ---------------------------------------------------------------------------------------------
# 8. Ctrl+C


class InterruptTest(E2E):
    @classmethod
    def setUpClass(cls):
        cls.big = big_tree(cls)
        cls.folders = BIG_FOLDERS

    def interrupt(self):
        out = self.tmp()
        j = os.path.join(out, "j.json")
        p = subprocess.Popen([BIN, "-scan", self.big, "-json", j], stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, bufsize=0)
        head = p.stdout.readline()  # printed once Ctrl+C is handled
        walking = wait_until_walking(p.pid, self.big)
        signalled = time.monotonic()
        p.send_signal(signal.SIGINT)
        try:
            rest, err = p.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            p.kill()
            p.communicate()
            self.fail("the scan did not stop within 30 s of Ctrl+C")
        self.assertTrue(walking, "the scan opened no folder of the tree")
        return p.returncode, time.monotonic() - signalled, head + rest, err, j

    def test_ctrl_c(self):
        rc, took, out, err, j = self.interrupt()
        self.assertNotEqual(rc, 0, "the scan of %d folders finished before Ctrl+C" % self.folders)
        self.assertEqual(rc, 1, err)
        self.assertLess(took, 1.0)
        self.assertTrue(err.endswith(STOPPED), err)
        lines = out.decode().split("\n")
        self.assertEqual(lines[1], "Ferncove Disk Space Analyzer %s: scanning %s ..." % (VERSION, self.big))
        self.assertRegex(lines[2], SUMMARY_RE)
        self.assertIn("Largest folders", lines)
        self.assertIn("saved " + j, lines)
        _, doc = load_json(j)
        self.assertLess(doc["Folders"], self.folders)
        self.assertEqual(list(doc)[-2:], ["Errors", "Cancelled"])
        self.assertIs(doc["Cancelled"], True)


# ---------------------------------------------------------------------------------------------
# 9. Many entries, deep chains


class LimitsTest(E2E):
    def test_200000_entries(self):
        root = os.path.join(self.tmp(big=True), "flat")
        os.mkdir(root)
        fd = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
        try:
            for i in range(200_000):
                os.close(os.open("f%06d" % i, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644, dir_fd=fd))
        finally:
            os.close(fd)
        _, _, doc = self.scan_json(root, "-q")
        self.assertEqual((doc["Files"], doc["Folders"], doc["Size"], doc["ErrorCount"]), (200_000, 0, 0, 0))

    def test_deep_chain(self):
        base = self.tmp(big=True)
        root = os.path.join(base, "deep")
        depth = 3000
        os.mkdir(root)
        fd = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
        try:
            for _ in range(depth):
                os.mkdir("a", dir_fd=fd)
                nfd = os.open("a", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
                os.close(fd)
                fd = nfd
        finally:
            os.close(fd)

        _, _, doc = self.scan_json(root)
        # walked whole, far past the system's path limit
        self.assertEqual((doc["Folders"], doc["ErrorCount"]), (depth, 0))


def main():
    global BIN
    if len(sys.argv) < 2:
        sys.stderr.write("usage: e2e.py PATH-TO-BINARY [unittest arguments]\n")
        return 2
    BIN = os.path.abspath(sys.argv.pop(1))
    os.umask(0o022)  # the unprivileged user must be able to enter the readable folders
    if not os.access(BIN, os.X_OK):
        sys.stderr.write("not an executable: %s\n" % BIN)
        return 2
    started = time.monotonic()
    prog = unittest.main(verbosity=2, exit=False)
    sys.stderr.write("e2e: %.1fs\n" % (time.monotonic() - started))
    return 0 if prog.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
