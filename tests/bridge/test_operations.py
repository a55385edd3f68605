#!/usr/bin/env python3
"""App's operations through the bridge against the real binary: every operation on a generated
tree, scans followed through their events by two pages, a page that goes away, 200 calls at once
during a scan, and Ctrl+C or SIGTERM during a scan.

Usage: python3 test_operations.py BINARY [unittest options]"""
import concurrent.futures
import json
import os
import shutil
import signal
import socket
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402
from common import Server, make_tree  # noqa: E402

# A real tree big enough that a scan of it is still running when the test acts on it.
LONG_SCAN = "/usr"
PROGRESS_KEYS = ["Files", "Dirs", "Bytes", "Errors", "Current", "ElapsedMs", "Live", "Phase", "HashDone",
                 "HashTotal"]


class Operations(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.base = tempfile.mkdtemp(prefix="fdsa-bridge-tree-")
        cls.root = os.path.join(cls.base, "tree")
        cls.files, cls.bytes, cls.folders = make_tree(cls.root)
        cls.srv = Server()
        cls.before = cls.srv.call("Summary")  # the tests below run in any order

    @classmethod
    def tearDownClass(cls):
        assert cls.srv.stop() == 0
        shutil.rmtree(cls.base, True)

    def scan(self, path, **choice):
        ev = self.srv.events()
        try:
            opts = {"Owners": False, "Dupes": False, "Remember": False}
            opts.update(choice)
            self.assertIsNone(self.srv.result("StartScan", path, opts))
            return ev.wait_for("done")
        finally:
            ev.close()

    def test_exports_into_downloads_are_named_safely_and_apart(self):
        s = self.srv
        # A name saved into the download folder is cleaned as a download's is: no bidirectional controls.
        odd = os.path.join(self.base, "rev\u202egpj.exe")
        os.makedirs(odd, exist_ok=True)
        try:
            self.scan(odd)
            for op, args in (("ExportCSV", ["folders"]), ("ExportScanFile", []), ("ExportHTML", [])):
                with self.subTest(op):
                    name = os.path.basename(s.result(op, *args))
                    self.assertNotIn("\u202e", name)
                    self.assertIn("rev_gpj.exe", name)
            # Exports of one kind at once: each its own whole file under a name of its own.
            for op, args in (("ExportScanFile", []), ("ExportCSV", ["folders"])):
                with self.subTest(op), concurrent.futures.ThreadPoolExecutor(4) as pool:
                    names = list(pool.map(lambda _: s.result(op, *args), range(4)))
                    self.assertEqual(len(set(names)), 4, names)
                    self.assertTrue(all(os.path.getsize(n) > 0 for n in names), names)
        finally:
            self.scan(self.root)

    def test_answers_name_the_result_they_come_from(self):
        """Answers carry the number of the result they were made from; a new result has the next."""
        s = self.srv
        self.scan(self.root)
        first = s.call("Summary")["of"]
        self.assertGreater(first, 0)
        self.assertEqual(s.call("Children", 0)["of"], first)
        self.scan(self.root)
        self.assertEqual([s.call(op, *args)["of"] for op, args in (("Summary", []), ("Children", [0]), ("Files", [99, 0]))],
                         [first + 1] * 3)

    def test_every_operation(self):
        s = self.srv
        self.assertEqual(self.before, {"error": "no scan yet", "of": 0})
        self.scan(self.root, Dupes=True, Remember=True)
        summary = s.result("Summary")
        self.assertEqual(summary["RootPath"], self.root)
        self.assertEqual((summary["Root"]["Files"], summary["Root"]["Size"], summary["Root"]["Dirs"]),
                         (self.files, self.bytes, self.folders))
        self.assertFalse(summary["Cancelled"])
        kids = s.result("Children", 0)
        self.assertTrue(any(k["Kind"] == "folder" and k["Name"].startswith("dir ") for k in kids), kids)
        tm = s.result("Treemap", 0, 3, False)
        self.assertEqual(tm["ParentID"], -1)
        self.assertEqual(tm["Size"], self.bytes)
        info = s.result("Info")
        self.assertEqual((info["Version"], info["Platform"], info["Browser"]), ("1.1.0", "linux", True))
        for op in ("TopFiles", "Categories", "Extensions", "Age", "CatAge"):
            with self.subTest(op):
                self.assertIsInstance(s.result(op), list)
        self.assertIsNone(s.result("Owners"))
        self.assertIsInstance(s.result("Duplicates"), dict)
        self.assertIn("result", s.call("Cleanup"))
        self.assertIn("result", s.call("Drives"))
        self.assertIsNone(s.result("CancelScan"))
        # Exports land in the download folder and never replace a file.
        first = s.result("ExportCSV", "folders")
        second = s.result("ExportCSV", "folders")
        self.assertEqual(os.path.dirname(first), s.downloads)
        self.assertNotEqual(first, second)
        self.assertIn(" (1)", os.path.basename(second))
        html = s.result("ExportHTML")
        self.assertTrue(html.endswith(".html") and os.path.getsize(html) > 0)
        for path in (first, second):
            with open(path, encoding="utf-8") as f:
                self.assertIn("dir 0 é", f.read())
        # No native dialogs or clipboard in a browser: clear errors.
        self.assertIn("type", s.call("PickFolder")["error"])
        self.assertIn("error", s.call("CopyText", "some text"))
        # Saved scans: after a second remembered scan the first is listed and can be compared with,
        # however soon it follows.
        self.scan(self.root, Remember=True)
        snaps = s.result("Snapshots")
        self.assertIsInstance(snaps, list)
        self.assertIn("result", s.call("Compare", snaps[0]["ID"]))
        self.assertIsNone(s.result("ForgetScans"))
        # Arguments of the wrong kind: 400 with a text.
        for op, args in (("Children", ["x"]), ("StartScan", [1, 2]), ("Treemap", [0, "deep", False])):
            with self.subTest(op):
                status, _, body = s.request("POST", "/api/" + op, json.dumps(args).encode())
                self.assertEqual(status, 400, body)
                self.assertTrue(json.loads(body)["error"])

    def test_scan_followed_by_two_pages(self):
        s = self.srv
        a, b = s.events(), s.events()
        gone = s.events()  # a page that goes away during the scan
        stalled = socket.create_connection(("127.0.0.1", s.port))  # and one that never reads
        stalled.sendall(("GET /api/events HTTP/1.1\r\nHost: %s\r\nAuthorization: Bearer %s\r\n\r\n"
                         % (s.host, s.token)).encode())
        try:
            for ev in (a, b):
                self.assertTrue(ev.status_line.startswith("HTTP/1.1 200"), ev.status_line)
                self.assertEqual(ev.headers["content-type"], "text/event-stream")
                self.assertNotIn("access-control-allow-origin", ev.headers)
            self.assertIsNone(s.result("StartScan", LONG_SCAN, {"Owners": False, "Dupes": False, "Remember": False}))
            first = a.wait_for("progress")[-1]
            self.assertEqual(list(first[1]), PROGRESS_KEYS)
            gone.close()
            self.assertEqual(s.call("StartScan", self.root, {"Owners": False, "Dupes": False, "Remember": False})["error"],
                             "a scan is already running")
            b.wait_for("progress")
            self.assertIsNone(s.result("CancelScan"))
            for ev in (a, b):
                seen = ev.wait_for("done")
                self.assertIsNone(seen[-1][1])
            self.assertTrue(s.result("Summary")["Cancelled"])
            # The streams live on after the scan: the next scan reaches both again.
            self.assertIsNone(s.result("StartScan", self.root, {"Owners": False, "Dupes": False, "Remember": False}))
            for ev in (a, b):
                ev.wait_for("done")
        finally:
            for ev in (a, b):
                ev.close()
            stalled.close()
        self.assertFalse(s.result("Summary")["Cancelled"])

    def test_failed_scan_event(self):
        ev = self.srv.events()
        try:
            self.srv.result("StartScan", os.path.join(self.base, "missing"),
                            {"Owners": False, "Dupes": False, "Remember": False})
            name, data = ev.wait_for("failed")[-1]
            self.assertIn("missing", data)
        finally:
            ev.close()

    def test_200_calls_during_a_scan(self):
        s = self.srv
        self.scan(self.root)
        ev = s.events()
        try:
            s.result("StartScan", LONG_SCAN, {"Owners": False, "Dupes": False, "Remember": False})
            ev.wait_for("progress")
            ops = [("Info",), ("Summary",), ("Children", 0), ("TopFiles",), ("Treemap", 0, 3, False)]
            answers = [None] * 200
            start = threading.Barrier(50)

            def worker(k):
                if k < 50:
                    start.wait()
                try:
                    op = ops[k % len(ops)]
                    answers[k] = s.call(*op)
                except Exception as e:  # noqa: BLE001 - reported below
                    answers[k] = e
            threads = [threading.Thread(target=worker, args=(k,)) for k in range(200)]
            for t in threads:
                t.start()
            for t in threads:
                t.join(300)
            failures = [a for a in answers if not isinstance(a, dict) or "result" not in a]
            self.assertEqual(failures, [])
            s.result("CancelScan")
            ev.wait_for("done")
        finally:
            ev.close()


class BytesNotUTF8(unittest.TestCase):
    def test_folder_named_with_byte_ff(self):
        """A folder whose name is not UTF-8 is scanned, listed, found and shown from the page's JSON,
        its bytes kept: they travel as lone surrogates (Python's os.fsdecode gives the same)."""
        base = tempfile.mkdtemp(prefix="fdsa-bytes-")
        self.addCleanup(shutil.rmtree, base, True)
        raw = os.path.join(os.fsencode(base), b"caf\xff")
        os.makedirs(os.path.join(raw, b"sub\xfe"))
        with open(os.path.join(raw, b"sub\xfe", b"f\xff.txt"), "wb") as f:
            f.write(b"x" * 1234)
        root = os.fsdecode(raw)
        record = tempfile.mkdtemp(prefix="fdsa-gdbus-")
        self.addCleanup(shutil.rmtree, record, True)
        bin_dir = os.path.join(record, "bin")
        os.mkdir(bin_dir)
        with open(os.path.join(bin_dir, "gdbus"), "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$@" >> "%s/calls"\n' % record)
        os.chmod(os.path.join(bin_dir, "gdbus"), 0o755)
        s = Server(env_extra={"PATH": bin_dir + os.pathsep + os.environ.get("PATH", "")})
        try:
            ev = s.events()
            try:
                self.assertIsNone(s.result("StartScan", root, {"Owners": False, "Dupes": False, "Remember": False}))
                ev.wait_for("done")
            finally:
                ev.close()
            summary = s.result("Summary")
            self.assertEqual(summary["RootPath"], root)
            self.assertEqual(summary["Root"]["Size"], 1234)
            sub = [k for k in s.result("Children", 0) if k["Kind"] == "folder"]
            self.assertEqual([(k["Name"], k["Path"]) for k in sub], [("sub\udcfe", os.fsdecode(raw + b"/sub\xfe"))])
            found = s.result("Find", {"Text": "f"})["Rows"]
            file_path = os.fsdecode(raw + b"/sub\xfe/f\xff.txt")
            self.assertEqual([r["Path"] for r in found], [file_path])
            # A folder found is scanned again by its path, and shown in the file manager.
            ev = s.events()
            try:
                self.assertIsNone(s.result("StartScan", sub[0]["Path"], {"Owners": False, "Dupes": False,
                                                                         "Remember": False}))
                ev.wait_for("done")
            finally:
                ev.close()
            self.assertEqual(s.result("Summary")["RootPath"], sub[0]["Path"])
            self.assertIsNone(s.result("OpenInExplorer", root, False))
            self.assertIsNone(s.result("OpenInExplorer", file_path, True))
            with open(os.path.join(record, "calls")) as f:
                calls = f.read()
            self.assertIn("['file://%s/caf%%FF']" % base, calls)
            self.assertIn("['file://%s/caf%%FF/sub%%FE/f%%FF.txt']" % base, calls)
            # What is gone is said to be, and nothing starts.
            for path, is_file in ((root + "gone", False), (file_path + "gone", True)):
                with self.subTest(path=path):
                    self.assertEqual(s.call("OpenInExplorer", path, is_file)["error"],
                                     os.fsencode(path).decode("utf-8", "replace") + " is missing")
            with open(os.path.join(record, "calls")) as f:
                self.assertEqual(f.read(), calls)
        finally:
            self.assertEqual(s.stop(), 0)


class Exports(unittest.TestCase):
    """Exports that cannot be written answer at once with a clear error and make nothing."""

    @classmethod
    def setUpClass(cls):
        cls.base = tempfile.mkdtemp(prefix="fdsa-bridge-tree-")
        os.chmod(cls.base, 0o755)  # readable by the other user below
        cls.root = os.path.join(cls.base, "tree")
        make_tree(cls.root, folders=3, files_per_folder=2)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.base, True)

    def scanned(self, srv):
        ev = srv.events()
        try:
            self.assertIsNone(srv.result("StartScan", self.root, {"Owners": False, "Dupes": False, "Remember": False}))
            ev.wait_for("done")
        finally:
            ev.close()

    def refused(self, srv, op, *args):
        conn = srv.conn(timeout=30)  # an endless search would time out
        try:
            answer = srv.call(op, *args, conn=conn)
        finally:
            conn.close()
        self.assertIn("error", answer, answer)
        return answer["error"]

    def test_a_download_folder_that_cannot_hold_files(self):
        as_root = os.geteuid() == 0
        if as_root and not shutil.which("setpriv"):
            self.skipTest("setpriv is missing (util-linux)")
        cases = (("a regular file", None, "not a directory"),
                 ("a folder without search permission", 65534 if as_root else None, "permission denied"))
        for name, uid, reason in cases:
            with self.subTest(name):
                srv = Server(uid=uid)
                try:
                    self.scanned(srv)
                    if reason == "not a directory":
                        os.rmdir(srv.downloads)
                        with open(srv.downloads, "w") as f:
                            f.write("x")
                    else:
                        os.chmod(srv.downloads, 0o600)
                    for op, args in (("ExportCSV", ["folders"]), ("ExportHTML", [])):
                        err = self.refused(srv, op, *args)
                        self.assertIn(srv.downloads, err)
                        self.assertTrue(err.endswith(reason), err)
                    os.chmod(srv.downloads, 0o700)
                    srv.result("Info")  # the server still answers
                finally:
                    self.assertEqual(srv.stop(), 0)

    def test_kinds_that_are_not_tables_make_nothing(self):
        srv = Server()
        try:
            self.scanned(srv)
            for kind in ("x" * 300, "/notes.desktop\u0000", "duplicates", "../folders"):
                with self.subTest(kind[:20]):
                    err = self.refused(srv, "ExportCSV", kind)
                    self.assertTrue(err.startswith("unknown table") or err.startswith("duplicates were not"), err)
            self.assertEqual(os.listdir(srv.downloads), [])
            self.assertFalse(os.path.exists(os.path.join(srv.home, "notes.desktop")))
        finally:
            self.assertEqual(srv.stop(), 0)


class Interrupt(unittest.TestCase):
    def test_signal_during_a_scan_ends_with_0(self):
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(sig.name):
                s = Server()
                ev = s.events()
                s.result("StartScan", LONG_SCAN, {"Owners": False, "Dupes": True, "Remember": True})
                ev.wait_for("progress")
                self.assertEqual(s.stop(sig), 0)
                ev.close()


if __name__ == "__main__":
    common.main(sys.argv)
