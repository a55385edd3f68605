#!/usr/bin/env python3
"""The Windows program in window mode under Wine, which has neither the WebView2 runtime nor
Microsoft Edge: it must fall back to serving the page to the default browser, say so in one line,
hand the address (with its token) to the browser, answer a client on Linux with the same Summary
of a generated tree as the Linux program, and end when asked to.

Ending: Wine delivers no Ctrl+C to a program without a Wine console, so the request here is
SIGTERM (Wine's termination of the process); afterwards nothing may answer on the port.

Usage: python3 tests/windows/window_fallback.py LINUX_BIN WINDOWS_EXE

Standard library only. The default browser under Wine is winebrowser, which runs xdg-open, which
runs $BROWSER: here a script that records the address it was given instead of opening anything.
"""
import http.client
import json
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

import compare

URL_LINE = re.compile(r"^http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32,})$")
# Summary fields allowed to differ between the platforms, and why (see compare.py's notes):
# the moment and length of each scan, the file system's name, whether the process is elevated.
PLATFORM_FIELDS = ("ElapsedMs", "Finished", "FileSystem", "Elevated")
DEADLINE = 300  # seconds for a scan or a start-up under Wine, generous for a loaded machine


class Served:
    """One program serving the page; `cmd` must print the address line first."""

    def __init__(self, cmd, env):
        self.proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=env)
        self.lines = []
        line = self._line()
        m = URL_LINE.match(line)
        if not m:
            self.proc.kill()
            raise AssertionError("no address line: %r, stderr %r" % (line, self.proc.stderr.read()))
        self.url, self.port, self.token = line, int(m.group(1)), m.group(2)

    def _line(self):
        line = self.proc.stdout.readline().decode("utf-8", "replace").rstrip("\r\n")
        self.lines.append(line)
        return line

    def call(self, op, *args):
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=120)
        try:
            c.request("POST", "/api/" + op, body=json.dumps(list(args)).encode(),
                      headers={"Host": "127.0.0.1:%d" % self.port, "Content-Type": "application/json",
                               "Authorization": "Bearer " + self.token})
            r = c.getresponse()
            body = r.read()
        finally:
            c.close()
        if r.status != 200:
            raise AssertionError("%s: HTTP %d %r" % (op, r.status, body[:300]))
        return json.loads(body)

    def scan(self, root):
        """Scans `root` and returns its Summary."""
        answer = self.call("StartScan", root, {"Owners": False, "Dupes": False, "Remember": False})
        assert "error" not in answer and "result" in answer and answer["result"] is None, answer
        deadline = time.monotonic() + DEADLINE
        while time.monotonic() < deadline:
            answer = self.call("Summary")
            if "result" in answer:
                return answer["result"]
            time.sleep(0.2)
        raise AssertionError("no Summary within %d s" % DEADLINE)

    def end(self, sig):
        if self.proc.stdout.closed:
            return self.proc.returncode
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
        try:
            return self.proc.wait(60)
        finally:
            if self.proc.poll() is None:
                self.proc.kill()
                self.proc.wait()
            out = self.proc.stdout.read().decode("utf-8", "replace")
            self.lines += out.splitlines()
            self.proc.stdout.close()
            self.proc.stderr.close()


def normalised(summary, to_linux):
    """The Summary without the platform's fields, its paths in their Linux form."""
    out = {k: v for k, v in summary.items() if k not in PLATFORM_FIELDS}
    out["RootPath"] = to_linux(out["RootPath"])
    # The root's row names it by its whole path (Name and Path).
    out["Root"] = {k: to_linux(v) if isinstance(v, str) and v == summary["RootPath"] else v
                   for k, v in summary["Root"].items()}
    return out


class WindowFallback(unittest.TestCase):
    maxDiff = None
    @classmethod
    def setUpClass(cls):
        cls.base = os.path.realpath(tempfile.mkdtemp(prefix="fdsa-winwin-"))
        cls.addClassCleanup(shutil.rmtree, cls.base, True)
        cls.root = os.path.join(cls.base, "tree")
        os.mkdir(cls.root)
        compare.make_tree(cls.root)
        cls.opened = os.path.join(cls.base, "opened.txt")
        browser = os.path.join(cls.base, "browser.sh")
        with open(browser, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s"\n' % cls.opened)
        os.chmod(browser, stat.S_IRWXU)

        home = os.path.join(cls.base, "home")
        os.mkdir(home)
        lin_env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"))
        lin_env.pop("DISPLAY", None)
        lin_env.pop("WAYLAND_DISPLAY", None)
        lin = Served([compare.LINUX_BIN, "-serve"], lin_env)
        try:
            cls.lin_summary = lin.scan(cls.root)
        finally:
            lin.end(signal.SIGINT)

        win_env = compare.wine_env()
        win_env.update(BROWSER=browser, XDG_CURRENT_DESKTOP="", DE="")
        # Window mode: no arguments at all.
        cls.win = Served([compare.WINE_RUN, compare.WINDOWS_EXE], win_env)
        cls.addClassCleanup(cls.win.end, signal.SIGKILL)
        cls.win_summary = cls.win.scan(compare.win_path(cls.root))
        cls.win_code = cls.win.end(signal.SIGTERM)

    def test_one_line_says_which_fallback(self):
        said = [l for l in self.win.lines[1:] if l.strip()]
        self.assertTrue(said, self.win.lines)
        self.assertRegex(said[0], r"^No window could be opened \(no WebView2 runtime is installed; "
                                  r"Microsoft Edge is not installed\), so the page opens in a browser")

    def test_default_browser_was_given_the_address(self):
        deadline = time.monotonic() + 60
        while not os.path.exists(self.opened) and time.monotonic() < deadline:
            time.sleep(0.2)
        with open(self.opened) as f:
            given = f.read().split()
        # A one-time start address on the printed origin, never the token itself.
        origin, token = self.win.url.split("/?token=")
        self.assertEqual(len(given), 1, given)
        self.assertRegex(given[0], "^" + re.escape(origin) + r"/start/[0-9a-f]{32}$")
        self.assertNotIn(token, given[0])

    def test_same_summary_as_linux(self):
        self.assertEqual(self.win_summary["RootPath"], compare.win_path(self.root))
        self.assertEqual(self.win_summary["FileSystem"], compare.WINE_FILE_SYSTEM)
        self.assertGreaterEqual(self.lin_summary["Root"]["Files"], 300)
        self.assertEqual(normalised(self.win_summary, compare.linux_path),
                         normalised(self.lin_summary, lambda p: p), compare.ALLOC_NOTE)

    def test_ends_on_request(self):
        self.assertIsNotNone(self.win_code, self.win.lines)
        with self.assertRaises(OSError):
            self.win.call("Info")


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    compare.LINUX_BIN, compare.WINDOWS_EXE = sys.argv[1], sys.argv[2]
    prog = unittest.main(argv=[sys.argv[0]] + sys.argv[3:], exit=False)
    return 0 if prog.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
