#!/usr/bin/env python3
"""The Windows program's bridge under Wine, called from Linux: `-serve` prints its address, the
token and the refusals work, and a scan of one generated tree gives the same `Summary` as the
Linux program's bridge.

Usage: python3 tests/windows/bridge_serve.py LINUX_BIN WINDOWS_EXE [unittest options]"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "bridge"))
import common  # noqa: E402  (the bridge tests' client)
import compare  # noqa: E402  (the Wine helpers and the generated tree)

WINDOWS_EXE = ""

# Differences that come from the platform: the root's spelling (Z:\ under Wine), the file
# system's name, and the moments and durations of the two scans.
PLATFORM_KEYS = {"RootPath", "FileSystem", "ElapsedMs", "Finished"}
PLATFORM_ROOT_KEYS = {"Name", "Path"}


class WineServer(common.Server):
    """The Windows program under Wine in -serve mode."""

    def __init__(self):  # noqa: D107 - a Server whose process is Wine
        self.home = tempfile.mkdtemp(prefix="fdsa-wine-serve-")
        self.downloads = self.home
        self.proc = subprocess.Popen([compare.WINE_RUN, WINDOWS_EXE, "-serve"], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=compare.wine_env())
        line = ""
        while not line.startswith("http"):
            raw = self.proc.stdout.readline()
            if not raw:
                raise AssertionError("the Windows program printed no address")
            line = raw.decode("utf-8", "replace").strip()
        m = re.match(r"^http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32,})$", line)
        assert m, line
        self.url, self.port, self.token = line, int(m.group(1)), m.group(2)
        self.host = "127.0.0.1:%d" % self.port


class Serve(unittest.TestCase):
    def test_same_summary_as_linux(self):
        base = os.path.realpath(tempfile.mkdtemp(prefix="fdsa-wine-bridge-"))
        self.addCleanup(shutil.rmtree, base, True)
        root = os.path.join(base, "tree")
        os.mkdir(root)
        compare.make_tree(root)
        summaries = {}
        for name, make, path in (("linux", common.Server, root), ("windows", WineServer, compare.win_path(root))):
            srv = make()
            try:
                self.assertEqual(srv.request("POST", "/api/Info", b"[]", auth=False)[0], 401)
                self.assertEqual(srv.request("POST", "/api/Info", b"[]", {"Host": "evil.test:%d" % srv.port})[0], 403)
                info = srv.result("Info")
                self.assertEqual(info["Platform"], name)
                ev = srv.events()
                srv.result("StartScan", path, {"Owners": False, "Dupes": False, "Remember": False})
                ev.wait_for("done", timeout=600)
                ev.close()
                summaries[name] = srv.result("Summary")
                summaries[name + " children"] = srv.result("Children", 0)
            finally:
                srv.proc.kill()
                srv.proc.wait(60)
                srv.proc.stdout.close()
                shutil.rmtree(srv.home, True)
        lin, win = summaries["linux"], summaries["windows"]
        self.assertEqual(win["RootPath"], compare.win_path(root))
        for k in lin:
            if k not in PLATFORM_KEYS and k != "Root":
                self.assertEqual(win[k], lin[k], k)
        for k in lin["Root"]:
            if k not in PLATFORM_ROOT_KEYS:
                self.assertEqual(win["Root"][k], lin["Root"][k], "Root." + k)
        # A hard-linked file counts in the folder whose name a worker met first, on either platform,
        # so the newest time of the folders holding only such names may differ (see compare.py).
        strip = lambda rows: [{k: v for k, v in r.items() if k not in ("Path", "Newest")} for r in rows]  # noqa: E731
        self.maxDiff = None
        self.assertEqual(strip(summaries["windows children"]), strip(summaries["linux children"]))
        self.assertGreaterEqual(lin["Root"]["Files"], 300)


def main():
    global WINDOWS_EXE
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    common.BIN = compare.LINUX_BIN = os.path.abspath(sys.argv[1])
    WINDOWS_EXE = compare.WINDOWS_EXE = os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]], verbosity=2)


if __name__ == "__main__":
    main()
