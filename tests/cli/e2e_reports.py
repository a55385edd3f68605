#!/usr/bin/env python3
"""End-to-end tests of the HTML and CSV reports written by the console mode: every report of one
run checked against an independent count of the tree, reports that cannot be written, a scan
stopped early, and the HTML report rendered by headless Chromium.

Usage: python3 tests/cli/e2e_reports.py PATH-TO-BINARY [unittest options and test names]

Standard library only. Set FDSA_SCREENSHOT_DIR to keep Chromium's screenshots of the report.
"""
import csv
import html.parser
import io
import json
import os
import re
import shutil
import signal
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zlib

from common import big_tree, fmt_int, fmt_size, remove_tree, shown, wait_until_walking

BIN = ""  # absolute path of the binary, set in main
BOM = b"\xef\xbb\xbf"
MiB = 1 << 20
DAY = 86400

FOLDERS_HEAD = ["Path", "Size (bytes)", "Size on disk (bytes)", "Files", "Folders", "Newest file", "Note"]
FILES_HEAD = ["Path", "Size (bytes)", "Size on disk (bytes)", "Modified"]
CATEGORIES_HEAD = ["Category", "Files", "Size (bytes)", "Size on disk (bytes)", "Average (bytes)",
                   "Largest file (bytes)"]

# Folder names that must stay text in every report. Linux names cannot hold "/", so "<b>x</b>"
# appears in paths only, as the folder "<b>x<" holding the folder "b>".
HOSTILE = ["<b>bold", "<table><tr><td><h1>injected", "a & b", "it's \"quoted\"",
           "<script>alert(1)<", "<img src=http:..evil.example.x.png onerror=alert(1)>",
           "=cmd|' \\C calc'!A0", "comma, here", "{{R.RootPath}}"]

# ---------------------------------------------------------------------------------------------
# Helpers


def run(args, cwd=None, timeout=300, prefix=()):
    return subprocess.run([*prefix, BIN, *args], cwd=cwd, timeout=timeout,
                          stdin=subprocess.DEVNULL, capture_output=True)


def scratch_dir():
    d = tempfile.mkdtemp(prefix="fdsa-e2e-reports-")
    os.chmod(d, 0o755)
    return d


def write_file(path, size, mtime=None, sparse=False):
    with open(path, "wb") as f:
        if sparse:
            f.truncate(size)
        else:
            f.write(b"x" * size)
    if mtime is not None:
        os.utime(path, (mtime, mtime))


def local_date(t):
    return time.strftime("%Y-%m-%d %H:%M", time.localtime(t)) if t > 0 else ""


def read_csv(path):
    """The table's rows; the raw text must be BOM-led strict UTF-8 with bare line feeds."""
    with open(path, "rb") as f:
        raw = f.read()
    assert raw.startswith(BOM), "no byte-order mark in %s" % path
    assert raw.endswith(b"\n"), "last row of %s does not end with a line feed" % path
    text = raw[len(BOM):].decode("utf-8", errors="strict")
    rows = list(csv.reader(io.StringIO(text, newline="")))
    # every row ends with exactly one line feed, no carriage return outside quoted fields
    assert len(re.findall(r"\r\n", re.sub(r'"(?:[^"]|"")*"', "", text))) == 0
    return rows


def tree_count(root):
    """Independent totals per folder (lstat, no links followed, files counted into their folder):
    path bytes -> dict(size, alloc, files, dirs, newest, kids)."""
    root = os.fsencode(root)
    info = {}
    order = []
    stack = [root]
    while stack:
        d = stack.pop()
        order.append(d)
        node = {"size": 0, "alloc": 0, "files": 0, "dirs": 0, "newest": 0, "kids": [], "own": []}
        info[d] = node
        for name in os.listdir(d):
            p = d + b"/" + name
            st = os.lstat(p)
            if stat.S_ISLNK(st.st_mode):
                continue
            if stat.S_ISDIR(st.st_mode):
                node["kids"].append(p)
                stack.append(p)
            else:
                node["size"] += st.st_size
                node["alloc"] += st.st_blocks * 512
                node["files"] += 1
                node["newest"] = max(node["newest"], int(st.st_mtime))
                node["own"].append((p, st))
    for d in reversed(order):  # children before parents
        n = info[d]
        for k in n["kids"]:
            c = info[k]
            n["size"] += c["size"]
            n["alloc"] += c["alloc"]
            n["files"] += c["files"]
            n["dirs"] += c["dirs"] + 1
            n["newest"] = max(n["newest"], c["newest"])
        n["kids"].sort(key=lambda k: (-info[k]["size"], os.path.basename(k)))
    return info


def preorder(info, root):
    out, stack = [], [os.fsencode(root)]
    while stack:
        d = stack.pop()
        out.append(d)
        stack.extend(reversed(info[d]["kids"]))
    return out


def png_size_and_first_pixel(path):
    """Width, height and the RGB of the top-left pixel of a PNG, decoded with zlib alone."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), (depth, colour)
            bpp = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    filt, first = raw[0], raw[1:1 + bpp]
    # the first scan line has no line above; its first pixel has nothing on its left either, so
    # every filter leaves it as stored except Average, which adds half of zero
    assert filt in (0, 1, 2, 3, 4), filt
    return width, height, tuple(first[:3])


class Elements(html.parser.HTMLParser):
    """Every element of a document with its attributes and its own text, plus the text under
    each table cell and heading."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.elements = []   # (tag, attrs)
        self.stack = []
        self.texts = {}      # tag -> list of the whole text of each such element
        self.open = []       # [tag, text parts] of elements whose text is collected
        self.title = ""

    def handle_starttag(self, tag, attrs):
        self.elements.append((tag, dict(attrs)))
        if tag in ("td", "th", "h1", "h2", "title", "b", "a", "p", "footer", "div"):
            self.open.append([tag, []])
        if tag not in ("meta", "br", "img", "link", "input"):
            self.stack.append(tag)

    def handle_endtag(self, tag):
        if tag in self.stack:
            while self.stack and self.stack.pop() != tag:
                pass
        for i in range(len(self.open) - 1, -1, -1):
            if self.open[i][0] == tag:
                t, parts = self.open.pop(i)
                self.texts.setdefault(t, []).append("".join(parts))
                break

    def handle_data(self, data):
        for _, parts in self.open:
            parts.append(data)


def parse_html(text):
    p = Elements()
    p.feed(text)
    p.close()
    return p


class Listener:
    """A TCP listener that records every connection: Chromium's proxy, so that any request the
    page made would arrive here."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.sock.settimeout(0.2)
        self.port = self.sock.getsockname()[1]
        self.requests = []
        self.done = False
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while not self.done:
            try:
                conn, _ = self.sock.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            conn.settimeout(1)
            try:
                self.requests.append(conn.recv(4096).split(b"\r\n")[0].decode(errors="replace"))
            except OSError:
                self.requests.append("(connection without a request line)")
            conn.close()

    def close(self):
        self.done = True
        self.thread.join()
        self.sock.close()


class E2E(unittest.TestCase):
    maxDiff = 6000

    def tmp(self):
        d = scratch_dir()
        self.addCleanup(remove_tree, d)
        return d

    @classmethod
    def class_tmp(cls):
        d = scratch_dir()
        cls.addClassCleanup(remove_tree, d)
        return d


def build_tree(root):
    """A tree with hostile names, shares to draw, a cleanup suggestion and 30 top folders."""
    now = int(time.time())
    os.makedirs(os.path.join(root, "docs", "old"))
    write_file(os.path.join(root, "docs", "a.pdf"), 300_000, now - 40 * DAY)
    write_file(os.path.join(root, "docs", "b, c.txt"), 1234, now - 400 * DAY)
    write_file(os.path.join(root, "docs", "old", "q\"uote.doc"), 5000, now - 3000 * DAY)
    write_file(os.path.join(root, "docs", "old", "zero.txt"), 0, 0)
    # var/tmp anywhere is a temporary folder: 11 MiB there make the cleanup section appear
    os.makedirs(os.path.join(root, "var", "tmp"))
    write_file(os.path.join(root, "var", "tmp", "junk.tmp"), 11 * MiB, now - 10 * DAY, sparse=True)
    for i, name in enumerate(HOSTILE):
        d = os.path.join(root, name)
        os.makedirs(os.path.join(d, "inner " + name))
        write_file(os.path.join(d, "f%d.txt" % i), 1000 * (i + 1), now - i * DAY)
        write_file(os.path.join(d, "inner " + name, "g.bin"), 700, now)
    os.makedirs(os.path.join(root, "<b>x<", "b>"))
    write_file(os.path.join(root, "<b>x<", "b>", "bold.txt"), 777, now)
    bad = os.path.join(os.fsencode(root), b"bad \xff name")
    os.mkdir(bad)
    write_file(os.path.join(bad, b"f.log"), 4321, now)
    for i in range(30):
        d = os.path.join(root, "many", "m%02d" % i)
        os.makedirs(d)
        write_file(os.path.join(d, "f.dat"), 100 + i, now)
    for i in range(20):  # empty first-level folders, still listed while there is room
        os.mkdir(os.path.join(root, "top%02d" % i))


# ---------------------------------------------------------------------------------------------
# 1. All five reports of one run


class AllReportsTest(E2E):
    @classmethod
    def setUpClass(cls):
        base = cls.class_tmp()
        cls.root = os.path.join(base, "scan me")
        os.mkdir(cls.root)
        build_tree(cls.root)
        cls.out = os.path.join(base, "out")
        os.mkdir(cls.out)
        cls.proc = run(["-scan", cls.root, "-html", "r.html", "-csv", "f.csv", "-files", "t.csv",
                        "-types", "c.csv", "-json", "j.json"], cwd=cls.out)
        cls.info = tree_count(cls.root)

    def path(self, name):
        return os.path.join(self.out, name)

    def test_exit_and_messages(self):
        self.assertEqual(self.proc.returncode, 0, self.proc.stderr.decode(errors="replace"))
        self.assertEqual(self.proc.stderr, b"")
        saved = [l for l in self.proc.stdout.decode(errors="replace").splitlines() if l.startswith("saved ")]
        self.assertEqual(saved, ["saved r.html", "saved f.csv", "saved t.csv", "saved c.csv", "saved j.json"])

    def test_folders_table(self):
        rows = read_csv(self.path("f.csv"))
        self.assertEqual(rows[0], FOLDERS_HEAD)
        want = []
        for d in preorder(self.info, self.root):
            n = self.info[d]
            want.append([shown(d), str(n["size"]), str(n["alloc"]), str(n["files"]), str(n["dirs"]),
                         local_date(n["newest"]), ""])
        self.assertEqual(rows[1:], want)
        # full paths begin with "/": never touched by the formula guard
        guarded = [r[0] for r in rows if "=cmd" in r[0]]
        self.assertTrue(guarded and all(p.startswith(self.root + "/=cmd") for p in guarded), guarded)
        self.assertIn(self.root + "/bad \ufffd name", [r[0] for r in rows])

    def test_files_table(self):
        rows = read_csv(self.path("t.csv"))
        self.assertEqual(rows[0], FILES_HEAD)
        files = [(p, st) for n in self.info.values() for p, st in n["own"] if st.st_size > 0]
        files.sort(key=lambda f: (-f[1].st_size, f[0]))
        want = [[shown(p), str(st.st_size), str(st.st_blocks * 512), local_date(int(st.st_mtime))]
                for p, st in files[:100]]
        self.assertEqual(rows[1:], want)
        self.assertIn(self.root + "/<b>x</b>/bold.txt", [r[0] for r in rows])
        self.assertIn(self.root + "/docs/b, c.txt", [r[0] for r in rows])

    def test_categories_table(self):
        rows = read_csv(self.path("c.csv"))
        self.assertEqual(rows[0], CATEGORIES_HEAD)
        with open(self.path("j.json"), "rb") as f:
            doc = json.loads(f.read().decode("utf-8"))
        want = [[c["Category"], str(c["Files"]), str(c["Size"]), str(c["Alloc"]),
                 str(c["Size"] // c["Files"] if c["Files"] else 0), str(c["Largest"])]
                for c in doc["Categories"]]
        self.assertEqual(rows[1:], want)
        self.assertIn("Temporary files", [r[0] for r in rows])

    def test_json(self):
        with open(self.path("j.json"), "rb") as f:
            doc = json.loads(f.read().decode("utf-8", errors="strict"))
        top = self.info[os.fsencode(self.root)]
        self.assertEqual((doc["Size"], doc["Files"], doc["Folders"]), (top["size"], top["files"], top["dirs"]))

    def test_html(self):
        with open(self.path("r.html"), "rb") as f:
            raw = f.read()
        self.assertFalse(raw.startswith(BOM))
        text = raw.decode("utf-8", errors="strict")
        doc = parse_html(text)
        tags = {t for t, _ in doc.elements}
        self.assertLessEqual(tags, {"html", "head", "meta", "title", "style", "body", "main", "header",
                                    "div", "h1", "h2", "section", "p", "b", "table", "thead", "tbody",
                                    "tr", "th", "td", "span", "br", "footer", "a"})
        self.assertEqual([t for t, _ in doc.elements].count("h1"), 1)
        self.assertEqual(doc.texts["title"], ["Disk space report: " + self.root])
        self.assertEqual(doc.texts["h2"], ["Largest folders", "Where space could be freed (up to 11.0 MB)",
                                           "Largest files", "File types", "Age (last modified)"])
        for tag, attrs in doc.elements:
            for a in attrs:
                self.assertFalse(a.startswith("on"), (tag, attrs))
                self.assertNotEqual(a, "src", (tag, attrs))
        cells = doc.texts["td"]
        for name in HOSTILE:
            self.assertIn(name, cells)
        self.assertIn(self.root + "/<b>x</b>/bold.txt", cells)
        self.assertIn("bad \ufffd name", cells)
        self.assertEqual(doc.texts["b"], ["Temporary files"])

    def test_html_largest_folders(self):
        with open(self.path("r.html"), encoding="utf-8") as f:
            text = f.read()
        section = text[text.index("<h2>Largest folders</h2>"):text.index("<h2>Where space")]
        got = [(sub == ' class="sub"', html.unescape(name), size, pct, files) for sub, name, size, pct, files in
               re.findall(r'<tr( class="sub")?><td>(.*?)</td><td class="num">(.*?)</td><td class="share">'
                          r'<span class="bar" style="width:[0-9.]+%"></span><span class="pct">(.*?)</span></td>'
                          r'<td class="num">(.*?)</td></tr>', section)]
        root = self.info[os.fsencode(self.root)]
        share = lambda n: "%.1f%%" % (float(n["size"]) * 100.0 / float(root["size"]))
        row = lambda d, sub: (sub, shown(os.path.basename(d)), fmt_size(self.info[d]["size"]),
                              share(self.info[d]), fmt_int(self.info[d]["files"]))
        want = []
        for d in root["kids"][:25]:
            want.append(row(d, False))
            for k in self.info[d]["kids"][:5]:
                if self.info[k]["size"] == 0:
                    break
                want.append(row(k, True))
        self.assertEqual(len([w for w in want if not w[0]]), 25)
        self.assertEqual(got, want)


# ---------------------------------------------------------------------------------------------
# 2. Reports that cannot be written


REPORTS = [("-html", "r.html"), ("-csv", "f.csv"), ("-files", "t.csv"), ("-types", "c.csv"),
           ("-json", "j.json")]


class WriteFailureTest(E2E):
    @classmethod
    def setUpClass(cls):
        cls.root = os.path.join(cls.class_tmp(), "tree")
        os.mkdir(cls.root)
        for i in range(3):
            os.mkdir(os.path.join(cls.root, "d%d" % i))
            write_file(os.path.join(cls.root, "d%d" % i, "f"), 1000 * (i + 1))

    def check(self, p, failing, bad_path, reason, good_dir):
        """One report could not be written, the four others were."""
        err, out = p.stderr.decode(), p.stdout.decode()
        self.assertEqual(p.returncode, 1, err)
        self.assertEqual(err, "could not save %s: %s\n" % (bad_path, reason))
        for opt, name in REPORTS:
            if opt == failing:
                self.assertNotIn("saved " + bad_path, out)
                continue
            self.assertIn("saved %s\n" % os.path.join(good_dir, name), out)
            full = os.path.join(good_dir, name)
            if name.endswith(".csv"):
                self.assertGreater(len(read_csv(full)), 1)
            elif name.endswith(".json"):
                with open(full, "rb") as f:
                    json.loads(f.read())
            else:
                with open(full, "rb") as f:
                    self.assertTrue(f.read().rstrip().endswith(b"</html>"))

    def args(self, failing, bad_path, good_dir):
        a = ["-scan", self.root]
        for opt, name in REPORTS:
            a += [opt, bad_path if opt == failing else os.path.join(good_dir, name)]
        return a

    def test_missing_folder(self):
        for opt, name in REPORTS:
            with self.subTest(opt):
                good = self.tmp()
                bad = os.path.join(good, "no such folder", name)
                p = run(self.args(opt, bad, good))
                self.check(p, opt, bad, "no such file or directory", good)

    def test_read_only_folder(self):
        prefix = ()
        if os.geteuid() == 0:
            setpriv = shutil.which("setpriv")
            if not setpriv:
                self.skipTest("running as root and setpriv is missing: cannot act as an unprivileged user")
            prefix = (setpriv, "--reuid=65534", "--regid=65534", "--clear-groups")
            probe = run(["-h"], prefix=prefix)
            if probe.returncode != 0:
                self.skipTest("the binary cannot run as user 65534: %s" % probe.stderr.decode(errors="replace"))
        for opt, name in REPORTS:
            with self.subTest(opt):
                good = self.tmp()
                os.chmod(good, 0o777)
                ro = os.path.join(good, "read-only")
                os.mkdir(ro)
                os.chmod(ro, 0o555)
                bad = os.path.join(ro, name)
                p = run(self.args(opt, bad, good), prefix=prefix)
                self.check(p, opt, bad, "permission denied", good)
                self.assertFalse(os.path.exists(bad))

    def test_full_disk(self):
        if not shutil.which("mount"):
            self.skipTest("no mount command")
        small = self.tmp()
        m = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "none", small], capture_output=True)
        if m.returncode != 0:
            self.skipTest("cannot mount a small tmpfs (needs root): %s" % m.stderr.decode(errors="replace").strip())
        self.addCleanup(subprocess.run, ["umount", small], capture_output=True)
        # 1,500 folders with long names: well above 64 KiB of CSV and of JSON
        root = os.path.join(self.tmp(), "wide")
        os.mkdir(root)
        for i in range(1500):
            d = os.path.join(root, "a folder with a rather long name to fill the table %04d" % i)
            os.mkdir(d)
        write_file(os.path.join(root, "f"), 10)
        for opt, name in REPORTS[1:2]:
            with self.subTest(opt):
                good = self.tmp()
                bad = os.path.join(small, name)
                a = ["-scan", root]
                for o, n in REPORTS:
                    a += [o, bad if o == opt else os.path.join(good, n)]
                p = run(a)
                self.check(p, opt, bad, "no space left on device", good)
                os.unlink(bad)


# ---------------------------------------------------------------------------------------------
# 3. A scan stopped early


class StoppedEarlyTest(E2E):
    @classmethod
    def setUpClass(cls):
        cls.big = big_tree(cls)

    def interrupted(self):
        out = self.tmp()
        args = [BIN, "-scan", self.big, "-csv", os.path.join(out, "f.csv"),
                "-html", os.path.join(out, "r.html")]
        p = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        p.stdout.readline()
        p.stdout.readline()  # "scanning ...": the interrupt is handled from here on
        walking = wait_until_walking(p.pid, self.big)
        p.send_signal(signal.SIGINT)
        stdout, err = p.communicate(timeout=60)
        self.assertTrue(walking, "the scan opened no folder of the tree")
        return p.returncode, stdout.decode(), err.decode(), out

    def test_cancelled_notes(self):
        rc, stdout, err, out = self.interrupted()
        self.assertEqual(rc, 1, err)
        self.assertEqual(err, "stopped early: totals are incomplete\n")
        rows = read_csv(os.path.join(out, "f.csv"))
        notes = {r[6] for r in rows[1:]}
        self.assertLessEqual(notes, {"", "cancelled"})
        self.assertIn("cancelled", notes)
        for r in rows[1:]:
            if r[6] == "cancelled":
                self.assertEqual(r[1:5], ["0", "0", "0", "0"], r)
        with open(os.path.join(out, "r.html"), encoding="utf-8") as f:
            text = f.read()
        self.assertIn("<b>The scan was stopped early, so these totals are incomplete.</b>", text)


# ---------------------------------------------------------------------------------------------
# 4. The HTML report in a browser


CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"


# Chromium talks to its maker's services on its own (clock, updates, sign-in) whatever the page;
# those hosts are told apart from anything the page could have asked for, which names none of them.
BROWSER_HOSTS = re.compile(r"(^|\.)(google\.com|googleapis\.com|gvt1\.com|gstatic\.com|googleusercontent\.com)$")


def request_host(line):
    """The host a proxy request line asks for: "CONNECT h:443 ..." or "GET http://h/... ..."."""
    parts = line.split()
    if len(parts) < 2:
        return ""
    target = parts[1]
    if parts[0] == "CONNECT":
        return target.rsplit(":", 1)[0]
    m = re.match(r"^[a-z]+://([^/:?#]*)", target)
    return m.group(1) if m else target


class BrowserTest(E2E):
    @classmethod
    def setUpClass(cls):
        if not os.access(CHROMIUM, os.X_OK):
            raise unittest.SkipTest("chromium is not installed")
        base = cls.class_tmp()
        cls.root = os.path.join(base, "scan me")
        os.mkdir(cls.root)
        build_tree(cls.root)
        cls.report = os.path.join(base, "report.html")
        p = run(["-scan", cls.root, "-html", cls.report, "-q"])
        if p.returncode != 0:
            raise AssertionError(p.stderr.decode(errors="replace"))

    def chromium(self, *args, page=None):
        """Runs Chromium on the report (or `page`) behind a recording proxy; returns the process
        and the hosts that the page, not the browser itself, asked for."""
        profile = self.tmp()
        proxy = Listener()
        try:
            p = subprocess.run([CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                                "--no-first-run", "--disable-background-networking",
                                "--disable-component-update", "--disable-sync",
                                "--user-data-dir=" + profile,
                                "--proxy-server=http://127.0.0.1:%d" % proxy.port,
                                "--proxy-bypass-list=<-loopback>", *args,
                                "file://" + (page or self.report)],
                               capture_output=True, timeout=120, stdin=subprocess.DEVNULL)
        finally:
            proxy.close()
        self.assertEqual(p.returncode, 0, p.stderr.decode(errors="replace")[-3000:])
        hosts = [request_host(r) for r in proxy.requests]
        return p, [h for h in hosts if not BROWSER_HOSTS.search(h)]

    def test_requests_are_seen(self):
        """The proxy does see what a page fetches: the check below can fail."""
        page = os.path.join(self.tmp(), "fetches.html")
        with open(page, "w") as f:
            f.write('<!DOCTYPE html><img src="http://fdsa-probe.example/x.png">'
                    '<link rel="stylesheet" href="https://fdsa-probe.example/s.css">')
        _, hosts = self.chromium("--dump-dom", page=page)
        self.assertIn("fdsa-probe.example", hosts)

    def test_no_network(self):
        with open(self.report, encoding="utf-8") as f:
            text = f.read()
        self.assertIsNone(re.search(r"google|gvt1|gstatic", text))
        for args in (("--dump-dom",), ("--screenshot=" + os.path.join(self.tmp(), "s.png"), "--window-size=1280,2000")):
            _, hosts = self.chromium(*args)
            self.assertEqual(hosts, [], "the page made network requests")

    def test_dom(self):
        p, hosts = self.chromium("--dump-dom")
        self.assertEqual(hosts, [])
        doc = parse_html(p.stdout.decode("utf-8"))
        tags = [t for t, _ in doc.elements]
        for banned in ("script", "img", "iframe", "link", "object", "embed", "svg", "video", "audio"):
            self.assertNotIn(banned, tags)
        self.assertEqual(tags.count("h1"), 1)
        self.assertEqual(doc.texts["h1"], ["Disk space report"])
        self.assertEqual(doc.texts["h2"], ["Largest folders", "Where space could be freed (up to 11.0 MB)",
                                           "Largest files", "File types", "Age (last modified)"])
        self.assertEqual(doc.texts["b"], ["Temporary files"])
        cells = doc.texts["td"]
        for name in HOSTILE:
            self.assertIn(name, cells)
        self.assertIn(self.root + "/<b>x</b>/bold.txt", cells)
        hrefs = [a.get("href") for t, a in doc.elements if "href" in a]
        self.assertEqual(len(hrefs), 1)
        self.assertRegex(hrefs[0], r"^https://[^?]+\?utm_source=disk-space-analyzer&utm_medium=report$")
        top = tree_count(self.root)[os.fsencode(self.root)]
        for card in (fmt_size(top["size"]) + "total size", fmt_size(top["alloc"]) + "size on disk",
                     fmt_int(top["files"]) + "files", fmt_int(top["dirs"]) + "folders"):
            self.assertIn(card, doc.texts["div"])
        footer = " ".join(doc.texts["p"])
        self.assertIn("Ferncove Disk Space Analyzer is read-only: it did not change or delete any file.", footer)
        self.assertRegex(footer, r"File system \S+; hard-linked files counted once; scan took \d+\.\d s\.")

    def test_screenshot(self):
        shots = os.environ.get("FDSA_SCREENSHOT_DIR") or self.tmp()
        for w, h in ((1280, 2400), (700, 1600)):
            png = os.path.join(shots, "report-%dx%d.png" % (w, h))
            _, hosts = self.chromium("--screenshot=" + png, "--window-size=%d,%d" % (w, h), "--hide-scrollbars")
            self.assertEqual(hosts, [])
            width, height, pixel = png_size_and_first_pixel(png)
            self.assertEqual((width, height), (w, h))
            self.assertEqual(pixel, (0xf8, 0xfa, 0xfc), "the page background is light")

    def test_print(self):
        pdf = os.path.join(self.tmp(), "report.pdf")
        _, hosts = self.chromium("--print-to-pdf=" + pdf, "--no-pdf-header-footer")
        self.assertEqual(hosts, [])
        with open(pdf, "rb") as f:
            data = f.read()
        self.assertTrue(data.startswith(b"%PDF-"))
        self.assertGreaterEqual(len(re.findall(rb"/Type\s*/Page[^s]", data)), 1)


def main():
    global BIN
    if len(sys.argv) < 2:
        sys.stderr.write("usage: e2e_reports.py PATH-TO-BINARY [unittest arguments]\n")
        return 2
    BIN = os.path.abspath(sys.argv.pop(1))
    os.umask(0o022)
    if not os.access(BIN, os.X_OK):
        sys.stderr.write("not an executable: %s\n" % BIN)
        return 2
    started = time.monotonic()
    prog = unittest.main(verbosity=2, exit=False)
    sys.stderr.write("e2e_reports: %.1fs\n" % (time.monotonic() - started))
    return 0 if prog.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
