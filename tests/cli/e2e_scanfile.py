"""Scan files through the console: -export of a walk, -import of ours and of the files that ncdu and
gdu write, every report on an opened scan, and the refusals. Run: e2e_scanfile.py PATH-TO-BINARY"""
import csv
import glob
import io
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

BIN = ""


def run(args, cwd, user=None):
    cmd = [BIN] + args
    if user:
        cmd = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] + cmd
    return subprocess.run(cmd, cwd=cwd, capture_output=True, timeout=300)


def folder_rows(path):
    """The folders report without its newest-file column (ncdu's file holds no times)."""
    with open(path, newline="", encoding="utf-8") as f:
        return [row[:5] for row in csv.reader(io.StringIO(f.read().lstrip("\ufeff")))]


class ScanFiles(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="fdsa_e2e_scanfile_")
        os.chmod(cls.tmp, 0o755)
        cls.root = os.path.join(cls.tmp, "tree")
        for d in ["docs/old", "media", "empty"]:
            os.makedirs(os.path.join(cls.root, d))
        for rel, size in [("docs/a.pdf", 120000), ("docs/old/b.txt", 3000), ("media/c.mp4", 900000),
                          ("top.log", 77)]:
            with open(os.path.join(cls.root, rel), "wb") as f:
                f.write(b"x" * size)
        os.link(os.path.join(cls.root, "media/c.mp4"), os.path.join(cls.root, "docs/c-again.mp4"))
        os.symlink("docs", os.path.join(cls.root, "link"))
        with open(os.path.join(os.fsencode(cls.root), b"odd\xffname"), "wb") as f:
            f.write(b"y" * 10)
        p = run(["-scan", cls.root, "-q", "-csv", "walk.csv", "-export", "walk.json.zst"], cls.tmp)
        assert p.returncode == 0, p.stderr
        for name in ["walk.json", "walk.json.gz"]:
            p = run(["-scan", cls.root, "-q", "-export", name], cls.tmp)
            assert p.returncode == 0, p.stderr

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_export_opens_as_the_walk(self):
        for name in ["walk.json", "walk.json.gz", "walk.json.zst"]:
            with self.subTest(name=name):
                p = run(["-import", name, "-csv", "back.csv", "-html", "back.html", "-json", "back.json",
                         "-files", "files.csv", "-types", "types.csv"], self.tmp)
                self.assertEqual(p.returncode, 0, p.stderr)
                out = p.stdout.decode("utf-8", "replace")
                self.assertIn("opening " + name, out)
                self.assertIn("scan of " + self.root + ", made ", out)
                for saved in ["back.csv", "back.html", "back.json", "files.csv", "types.csv"]:
                    self.assertIn("saved " + saved, out)
                self.assertEqual(folder_rows(os.path.join(self.tmp, "back.csv")),
                                 folder_rows(os.path.join(self.tmp, "walk.csv")))

    def test_opened_scan_exports_again(self):
        # Ours and ncdu's file saved again from the opened scan (packed differently): the same tree.
        ncdu = os.path.join(self.tmp, "again-ncdu.json")
        subprocess.run(["ncdu", "-0", "-o", ncdu, self.root], check=True, capture_output=True)
        for source in ["walk.json.zst", ncdu]:
            with self.subTest(source=source):
                p = run(["-import", source, "-q", "-export", "again.json.gz", "-csv", "first.csv"], self.tmp)
                self.assertEqual(p.returncode, 0, p.stderr)
                p = run(["-import", "again.json.gz", "-q", "-export", "twice.json", "-csv", "again.csv"], self.tmp)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertEqual(folder_rows(os.path.join(self.tmp, "again.csv")),
                                 folder_rows(os.path.join(self.tmp, "first.csv")))
                self.assertEqual(folder_rows(os.path.join(self.tmp, "again.csv")),
                                 folder_rows(os.path.join(self.tmp, "walk.csv")))
                # ncdu reads it whole: both names of the hard link with one inode.
                back = subprocess.run(["ncdu", "-0", "-f", os.path.join(self.tmp, "twice.json"), "-o", "-"],
                                      capture_output=True, check=True).stdout.decode("utf-8", "replace")
                inos = [part for part in back.replace("{", ",").split(",") if part.startswith('"ino"')]
                self.assertEqual(len(inos), 2, back)
                self.assertEqual(inos[0], inos[1])

    def test_other_tools_files_open(self):
        ncdu = os.path.join(self.tmp, "ncdu.json")
        subprocess.run(["ncdu", "-0", "-o", ncdu, self.root], check=True, capture_output=True)
        p = run(["-import", ncdu, "-csv", "ncdu.csv"], self.tmp)
        self.assertEqual(p.returncode, 0, p.stderr)
        # Each file's own numbers, the hard link once: the walk's folders exactly.
        self.assertEqual(folder_rows(os.path.join(self.tmp, "ncdu.csv")),
                         folder_rows(os.path.join(self.tmp, "walk.csv")))
        gdu = os.path.join(self.tmp, "gdu.json")
        subprocess.run(["gdu", "-n", "-p", "-o", gdu, self.root], check=True, capture_output=True)
        p = run(["-import", gdu, "-csv", "gdu.csv"], self.tmp)
        self.assertEqual(p.returncode, 0, p.stderr)
        # gdu marks only one name of a hard-linked file: its second name counts as a file of its own.
        rows = {r[0]: r for r in folder_rows(os.path.join(self.tmp, "gdu.csv"))}
        self.assertEqual(rows[self.root + "/media"][1], "900000")
        self.assertEqual(rows[self.root + "/docs/old"][1], "3000")
        # The largest folders of gdu's file: ours as gdu shows them.
        theirs = subprocess.run(["gdu", "-n", "-p", "-a", "--no-prefix", "-f", gdu], capture_output=True, check=True)
        gdu_folders = [line.split()[-1] for line in theirs.stdout.decode().splitlines() if "/" in line]
        kids = [r for r in rows.values() if os.path.dirname(r[0]) == self.root]
        kids.sort(key=lambda r: (-int(r[1]), r[0]))
        self.assertEqual(["/" + os.path.basename(r[0]) for r in kids], gdu_folders)
        # gdu reads our plain export, not our zstd one (it reads no zstd), and finds our largest folder first.
        ours = subprocess.run(["gdu", "-n", "-p", "-a", "--no-prefix", "-f", os.path.join(self.tmp, "walk.json.zst")],
                              capture_output=True)
        self.assertNotEqual(ours.returncode, 0)
        ours = subprocess.run(["gdu", "-n", "-p", "-a", "--no-prefix", "-f", os.path.join(self.tmp, "walk.json")],
                              capture_output=True, check=True)
        walk = [r for r in folder_rows(os.path.join(self.tmp, "walk.csv")) if os.path.dirname(r[0]) == self.root]
        walk.sort(key=lambda r: (-int(r[1]), r[0]))
        self.assertEqual(ours.stdout.decode().split()[1], "/" + os.path.basename(walk[0][0]))

    def test_stopped_scan_opens_stopped(self):
        # The file of a stopped scan says so; opened, it is a stopped scan's result again.
        stopped = os.path.join(self.tmp, "stopped.json")
        with open(stopped, "w") as f:
            f.write('[1,2,{"progname":"Ferncove Disk Space Analyzer","timestamp":1700000000,'
                    '"ferncove_cancelled":true},[{"name":"/r"},{"name":"a","asize":5}]]')
        p = run(["-import", stopped, "-html", "stopped.html"], self.tmp)
        self.assertEqual(p.returncode, 1, p.stderr)
        self.assertIn("stopped early: totals are incomplete", p.stderr.decode())
        with open(os.path.join(self.tmp, "stopped.html"), encoding="utf-8") as f:
            self.assertIn("The scan was stopped early", f.read())

    def test_a_file_without_its_time_says_so(self):
        # Neither timestamp nor ferncove_started: the scan's time is unknown, not the time it is opened,
        # and an export of it names no time either.
        timeless = os.path.join(self.tmp, "timeless.json")
        with open(timeless, "w") as f:
            f.write('[1,2,{"progname":"ncdu"},[{"name":"/r"},{"name":"a","asize":5}]]')
        p = run(["-import", timeless, "-json", "t.json", "-export", "again.json"], self.tmp)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertIn("scan of /r, made at an unknown time\n", p.stdout.decode())
        with open(os.path.join(self.tmp, "t.json")) as f:
            self.assertIsNone(json.load(f)["Scanned"])
        with open(os.path.join(self.tmp, "again.json")) as f:
            meta = json.load(f)[2]
        self.assertNotIn("timestamp", meta)
        self.assertNotIn("ferncove_started", meta)

    def test_refusals(self):
        bad = os.path.join(self.tmp, "bad.json")
        with open(bad, "w") as f:
            f.write('[2,0,{},[{"name":"/"}]]')
        locked = os.path.join(self.tmp, "locked.json")
        shutil.copy(os.path.join(self.tmp, "walk.json.zst"), locked)
        os.chmod(locked, 0)
        cases = [
            (["-import", bad], 1, "major version 2: only version 1"),
            (["-import", "missing.json"], 1, "missing.json"),
            (["-import", self.root], 1, "tree"),
            (["-import", bad, "-scan", self.root], 2, "-import reads a scan file instead of a folder"),
            (["-import", bad, "-export", "x.json"], 1, "major version 2: only version 1"),
            # A scan file holds no contents to compare.
            (["-import", "walk.json", "-dupes"], 2, "-dupes reads the files on the disk: it cannot be used with -import"),
            # A packing that is not written is refused before the scan, not written as plain JSON.
            (["-scan", self.root, "-export", "x.json.xz"], 2, "cannot pack a scan file as .xz"),
            (["-scan", self.root, "-csv", "-", "-json", "-"], 2, "name the same file"),
        ]
        for args, code, text in cases:
            with self.subTest(args=args):
                p = run(args, self.tmp)
                self.assertEqual(p.returncode, code, p.stdout + p.stderr)
                self.assertIn(text, p.stderr.decode("utf-8", "replace"))
        self.assertFalse(os.path.exists(os.path.join(self.tmp, "x.json.xz")))
        p = run(["-import", locked], self.tmp, user="nobody")
        self.assertEqual(p.returncode, 1)
        self.assertRegex(p.stderr.decode(), "ermission denied|ccess denied")

    def test_standard_output(self):
        # "-" is the standard output, as for the terminal tools; the messages go to the error output.
        p = run(["-import", "walk.json", "-json", "-"], self.tmp)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(json.loads(p.stdout)["RootPath"], self.root)
        self.assertIn(b"opening walk.json", p.stderr)
        p = run(["-scan", self.root, "-q", "-export", "-"], self.tmp)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(json.loads(p.stdout.decode("utf-8", "surrogateescape"))[3][0]["name"], self.root)
        self.assertFalse(os.path.exists(os.path.join(self.tmp, "-")))

    def test_export_follows_no_link_planted_by_another_user(self):
        # A shared folder where another user planted links at the names an export might write.
        shared = os.path.join(self.tmp, "shared")
        os.mkdir(shared)
        os.chmod(shared, 0o1777)
        victim = os.path.join(self.tmp, "victim")
        with open(victim, "w") as f:
            f.write("precious")
        planted = os.path.join(shared, "out.json.partial")
        subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "ln", "-s", victim, planted],
                       check=True)
        p = run(["-scan", self.root, "-q", "-export", os.path.join(shared, "out.json")], self.tmp)
        self.assertEqual(p.returncode, 0, p.stderr)
        with open(victim) as f:
            self.assertEqual(f.read(), "precious")
        self.assertFalse(os.path.islink(os.path.join(shared, "out.json")))
        self.assertEqual(sorted(os.listdir(shared)), ["out.json", "out.json.partial"])

    def test_save_keeps_the_scan_for_the_app(self):
        """-save puts the scan, or an opened scan file, among the saved scans the app compares with:
        a scan file of every folder and no file, whose figures the other tools add up to ours."""
        data = tempfile.mkdtemp(prefix="data", dir=self.tmp)
        env = dict(os.environ, XDG_DATA_HOME=data)
        # Through ncdu's file, whose own start time the saved scan keeps (the walk's file might share
        # the second of the scan below).
        ncdu = os.path.join(self.tmp, "for-save.json")
        subprocess.run(["ncdu", "-0", "-o", ncdu, self.root], check=True, capture_output=True)
        time.sleep(1.1)
        for args in (["-scan", self.root, "-save"], ["-import", ncdu, "-q", "-save"]):
            p = subprocess.run([BIN, *args], cwd=self.tmp, env=env, capture_output=True, timeout=300)
            self.assertEqual(p.returncode, 0, p.stderr)
            self.assertIn(b"saved the scan for comparison: " if "-q" not in args else b"", p.stdout)
        saved = sorted(glob.glob(os.path.join(data, "Ferncove Disk Space Analyzer", "Scans", "*", "*.json.zst")))
        self.assertEqual(len(saved), 2, saved)
        total = folder_rows(os.path.join(self.tmp, "walk.csv"))[1]
        self.assertEqual(total[0], self.root)
        for path in saved:
            # The name tells the totals: size, size on disk, files.
            self.assertEqual(os.path.basename(path).split(".")[1].split("-")[0::2], [total[1], total[3]], path)
            # Every folder, no file record, and the folders' own figures add up to the totals.
            doc = json.loads(subprocess.run(["zstd", "-dc", path], capture_output=True, check=True).stdout)
            folders, size, files = 0, 0, 0
            stack = [doc[3]]
            while stack:
                folder = stack.pop()
                folders += 1
                size += folder[0].get("asize", 0)
                files += folder[0].get("ferncove_files", 0)
                self.assertTrue(all(isinstance(e, list) for e in folder[1:]), folder)
                stack.extend(folder[1:])
            self.assertEqual(doc[3][0]["name"], self.root)
            self.assertEqual([str(size), str(files)], [total[1], total[3]])
            self.assertEqual(folders, 1 + int(total[4]))
        # A stopped scan is not saved; a scan file of unknown date cannot be.
        undated = os.path.join(self.tmp, "undated.json")
        with open(undated, "w") as f:
            json.dump([1, 2, {}, [{"name": "/nowhere"}]], f)
        p = subprocess.run([BIN, "-import", undated, "-q", "-save"], cwd=self.tmp, env=env, capture_output=True)
        self.assertEqual(p.returncode, 1)
        self.assertIn(b"could not save the scan for comparison: the scan does not say when it was made", p.stderr)


class StoppedExport(unittest.TestCase):
    def test_ctrl_c_stops_an_export_at_once(self):
        tmp = tempfile.mkdtemp(prefix="fdsa_e2e_stopped_export_")
        self.addCleanup(shutil.rmtree, tmp, True)
        # A scan file large enough that its export is still being written when Ctrl+C comes.
        big = os.path.join(tmp, "big.json")
        files = ",".join('{"name":"f%d","asize":1}' % i for i in range(1000))
        with open(big, "w") as f:
            f.write('[1,2,{"progname":"test"},[{"name":"/big"}')
            for d in range(2000):
                f.write(',\n[{"name":"d%d"},%s]' % (d, files))
            f.write("]]\n")
        out = os.path.join(tmp, "out.json")
        p = subprocess.Popen([BIN, "-import", big, "-q", "-export", out], cwd=tmp,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        # The export has begun once its temporary file is there.
        while p.poll() is None and not glob.glob(os.path.join(tmp, ".*.tmp-fdsa")):
            time.sleep(0.01)
        p.send_signal(signal.SIGINT)
        _, err = p.communicate(timeout=120)
        self.assertEqual(p.returncode, 1, err)
        self.assertIn(b"stopped early: totals are incomplete", err)
        self.assertEqual(sorted(os.listdir(tmp)), ["big.json", "out.json"], "no temporary file left")
        with open(out) as f:
            tree = json.load(f)[3]
        self.assertEqual(tree[0]["name"], "/big")
        self.assertLess(sum(1 for d in tree[1:] if len(d) > 1), 2000, "stopped before the last folder")
        self.assertEqual(tree[-1][0].get("ferncove_skipped"), "cancelled", "the folders not written say so")
        # Opened again, the file is a stopped scan's, though its header could not say so.
        back = run(["-import", out], tmp)
        self.assertEqual(back.returncode, 1, back.stderr)
        self.assertIn("stopped early: totals are incomplete", back.stderr.decode())


def main():
    global BIN
    BIN = os.path.abspath(sys.argv.pop(1))
    prog = unittest.main(verbosity=2, exit=False)
    return 0 if prog.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
