#!/usr/bin/env python3
"""Exports a browser downloads: `Download` writes the file, `GET /api/download/<ID>` streams it once
as an attachment under the same checks as every call (token, Host, Origin), and no file is left in
the temporary folder or beside the program.

Usage: python3 test_downloads.py BINARY [unittest options]"""
import glob
import os
import shutil
import stat
import sys
import tempfile
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from common import Server, make_tree  # noqa: E402


def disposition_names(header):
    """The plain and the extended file names of a Content-Disposition header."""
    parts = [p.strip() for p in header.split(";")]
    assert parts[0] == "attachment", header
    plain = ext = None
    for p in parts[1:]:
        if p.startswith('filename="') and p.endswith('"'):
            plain = p[len('filename="'):-1]
        elif p.startswith("filename*=UTF-8''"):
            ext = urllib.parse.unquote(p[len("filename*=UTF-8''"):], encoding="utf-8", errors="strict")
    return plain, ext


class Downloads(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.base = tempfile.mkdtemp(prefix="fdsa-bridge-tree-")
        # A root whose name a file name cannot carry as it is: quotes, a colon, letters beyond ASCII.
        cls.root = os.path.join(cls.base, 'Bücher "neu": 100%')
        make_tree(cls.root, folders=3, files_per_folder=2)
        cls.tmp = tempfile.mkdtemp(prefix="fdsa-bridge-tmp-")
        cls.srv = Server(env_extra={"TMPDIR": cls.tmp})
        ev = cls.srv.events()
        try:
            cls.srv.result("StartScan", cls.root, {"Owners": False, "Dupes": False, "Remember": False})
            ev.wait_for("done")
        finally:
            ev.close()

    @classmethod
    def tearDownClass(cls):
        assert cls.srv.stop() == 0
        # The private folder goes with the program.
        left = glob.glob(os.path.join(cls.tmp, "fdsa-downloads-*"))
        shutil.rmtree(cls.tmp, True)
        shutil.rmtree(cls.base, True)
        assert left == [], left

    def get(self, ident, **kw):
        return self.srv.request("GET", "/api/download/" + ident, **kw)

    def test_each_kind_streams_once_as_an_attachment(self):
        s = self.srv
        for kind, ctype, marker in (("folders", "text/csv; charset=utf-8", "dir 0 é".encode()),
                                    ("files", "text/csv; charset=utf-8", b"Path"),
                                    ("html", "text/html; charset=utf-8", b"<html"),
                                    # The scan file, zstd-packed: its frame's magic number.
                                    ("scanfile", "application/zstd", b"\x28\xb5\x2f\xfd")):
            with self.subTest(kind):
                d = s.result("Download", kind)
                self.assertRegex(d["ID"], r"^[0-9a-f]{16}$")
                # The file waits in a folder only this user may enter.
                folders = glob.glob(os.path.join(self.tmp, "fdsa-downloads-*"))
                self.assertEqual(len(folders), 1)
                self.assertEqual(stat.S_IMODE(os.stat(folders[0]).st_mode), 0o700)
                self.assertEqual(len(glob.glob(os.path.join(folders[0], d["ID"] + "*"))), 1)

                status, headers, body = self.get(d["ID"])
                self.assertEqual(status, 200, body[:200])
                self.assertEqual(headers["content-type"], ctype)
                self.assertEqual(int(headers["content-length"]), len(body))
                self.assertEqual(headers["cache-control"], "no-store")
                self.assertEqual(headers["x-content-type-options"], "nosniff")
                self.assertIn(marker, body)
                plain, ext = disposition_names(headers["content-disposition"])
                self.assertEqual(ext, d["Name"].replace('"', "_").replace(":", "_"))
                self.assertIn("Bücher _neu_", ext)
                self.assertTrue(plain.isascii() and '"' not in plain and "%" not in plain, plain)
                self.assertIn("B_cher _neu_", plain)
                self.assertTrue(ext.endswith({"html": ".html", "scanfile": ".json.zst"}.get(kind, ".csv")), ext)

                # Once: the file is gone from the temporary folder and a second fetch finds nothing.
                self.assertEqual(os.listdir(folders[0]), [])
                status, _, body = self.get(d["ID"])
                self.assertEqual(status, 404, body)
        self.assertEqual(os.listdir(s.downloads), [], "nothing is written beside the program")

    def test_the_checks_of_every_call_come_first_and_keep_the_download(self):
        s = self.srv
        d = s.result("Download", "folders")
        path = "/api/download/" + d["ID"]
        refused = (
            ("no token", dict(auth=False), 401),
            ("a wrong token", dict(auth=False, headers={"Authorization": "Bearer " + "0" * 64}), 401),
            ("another host", dict(headers={"Host": "localhost:%d" % s.port}), 403),
            ("another origin", dict(headers={"Origin": "http://evil.test"}), 403),
        )
        for name, kw, code in refused:
            with self.subTest(name):
                status, _, _ = s.request("GET", path, **kw)
                self.assertEqual(status, code)
        status, headers, _ = s.request("POST", path, body=b"[]")
        self.assertEqual(status, 405)
        self.assertEqual(headers["allow"], "GET")
        # The page's own origin and the login cookie, as a browser sends them.
        cookie = "ferncove_%d=%s" % (s.port, s.token)
        status, headers, body = s.request("GET", path, auth=False,
                                          headers={"Cookie": cookie, "Origin": "http://" + s.host})
        self.assertEqual(status, 200, body[:200])
        self.assertIn("dir 0 é".encode(), body)

    def test_unknown_downloads_and_kinds(self):
        s = self.srv
        for ident in ("0" * 16, "..%2f..%2fetc%2fpasswd", "x" * 300, ""):
            with self.subTest(ident[:20]):
                status, _, _ = self.get(ident)
                self.assertEqual(status, 404)
        for kind in ("duplicates", "../folders", "report"):
            with self.subTest(kind):
                answer = s.call("Download", kind)
                self.assertIn("error", answer)
        folders = glob.glob(os.path.join(self.tmp, "fdsa-downloads-*"))
        for f in folders:
            self.assertEqual(os.listdir(f), [])

    def test_only_the_newest_downloads_wait(self):
        s = self.srv
        ids = [s.result("Download", "files")["ID"] for _ in range(9)]
        status, _, _ = self.get(ids[0])
        self.assertEqual(status, 404, "the oldest was dropped")
        for ident in ids[1:]:
            status, _, _ = self.get(ident)
            self.assertEqual(status, 200)
        folders = glob.glob(os.path.join(self.tmp, "fdsa-downloads-*"))
        self.assertEqual(os.listdir(folders[0]), [])


class NoScan(unittest.TestCase):
    def test_a_download_before_any_scan_is_refused(self):
        srv = Server()
        try:
            self.assertEqual(srv.call("Download", "folders"), {"error": "no scan yet", "of": 0})
        finally:
            self.assertEqual(srv.stop(), 0)


if __name__ == "__main__":
    import common
    common.main(sys.argv)
