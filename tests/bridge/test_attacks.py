#!/usr/bin/env python3
"""The bridge under attack from a hostile page or local user, against the real binary: requests
refused on their head, bounded buffers and strangers, slow calls beside quick ones, an ending that
never waits on a call, descriptors kept from started programs, one-time start addresses, the
elevated copy that takes over the page, and an event stream that keeps up with quick scans.

Usage: python3 test_attacks.py BINARY [unittest options]"""
import json
import os
import re
import resource
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402
from common import Server  # noqa: E402

MIB = 1 << 20


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS")


def open_fds(pid):
    """The process's open descriptors and what they name; one closed while they are read is left out."""
    fds = {}
    for n in os.listdir("/proc/%d/fd" % pid):
        try:
            fds[int(n)] = os.readlink("/proc/%d/fd/%s" % (pid, n))
        except FileNotFoundError:
            pass
    return fds


def fake_programs(test, programs):
    """A folder put first on PATH with the given shell scripts: {name: body}."""
    folder = tempfile.mkdtemp(prefix="fdsa-fakebin-")
    test.addCleanup(shutil.rmtree, folder, True)
    for name, body in programs.items():
        path = os.path.join(folder, name)
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + body + "\n")
        os.chmod(path, 0o755)
    return folder, {"PATH": folder + os.pathsep + os.environ.get("PATH", "")}


def read(path):
    with open(path) as f:
        return f.read()


def kill_pids_in(folder):
    for name in os.listdir(folder):
        if name.endswith(".pid"):
            try:
                os.kill(int(read(os.path.join(folder, name))), signal.SIGKILL)
            except (OSError, ValueError):
                pass


def alive(pid):
    """Whether the process runs (a zombie has ended)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def first_line(sock, timeout=15):
    """The status line the server sends first; empty when it closes without one."""
    sock.settimeout(timeout)
    data = b""
    while b"\r\n" not in data:
        chunk = sock.recv(4096)
        if not chunk:
            break
        data += chunk
    return data.split(b"\r\n", 1)[0]


def wait_until(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.1)
    raise AssertionError("not within %ds: %s" % (timeout, what))


class Head(common.ServerTest):
    """Refused on the head, buffers bounded."""

    def raw(self):
        sock = socket.create_connection(("127.0.0.1", self.srv.port), timeout=15)
        self.addCleanup(sock.close)
        return sock

    def test_refused_before_the_body(self):
        s = self.srv
        cases = [
            # name, extra head lines, the status wanted
            ("foreign host, chunked", "Host: evil.test:%d\r\nTransfer-Encoding: chunked\r\n" % s.port, b"403"),
            ("no token, chunked", "Host: %s\r\nTransfer-Encoding: chunked\r\n" % s.host, b"401"),
            ("no token, long body", "Host: %s\r\nContent-Length: 900000\r\n" % s.host, b"401"),
            ("foreign origin", "Host: %s\r\nAuthorization: Bearer %s\r\nOrigin: http://evil.test\r\n"
             "Content-Length: 900000\r\n" % (s.host, s.token), b"403"),
            # Continue is promised only to a request that passed.
            ("no token, expecting continue", "Host: %s\r\nExpect: 100-continue\r\nContent-Length: 1000\r\n" % s.host,
             b"401"),
        ]
        for name, head, want in cases:
            with self.subTest(name):
                sock = self.raw()
                sock.sendall(("POST /api/Info HTTP/1.1\r\n" + head + "\r\n").encode())
                line = first_line(sock)
                self.assertTrue(line.startswith(b"HTTP/1.1 " + want), line)
        sock = self.raw()
        sock.sendall(("POST /api/Info HTTP/1.1\r\nHost: %s\r\nAuthorization: Bearer %s\r\nExpect: 100-continue\r\n"
                      "Content-Length: 2\r\n\r\n" % (s.host, s.token)).encode())
        self.assertEqual(first_line(sock), b"HTTP/1.1 100 Continue")
        sock.sendall(b"[]")
        self.assertEqual(first_line(sock), b"HTTP/1.1 200 OK")

    def test_stranger_is_cut_off_after_its_refusal(self):
        # Past its 401 a client without the token is read only so far that it sees the answer
        # (about 1 MiB, and the sockets' buffers), then the connection ends.
        s = self.srv
        sock = self.raw()
        sock.sendall(("POST /api/Info HTTP/1.1\r\nHost: %s\r\nTransfer-Encoding: chunked\r\n\r\n"
                      % s.host).encode())
        self.assertTrue(first_line(sock).startswith(b"HTTP/1.1 401"))
        sent = 0
        chunk = b"x" * 65536
        try:
            while sent < 200 * MIB:
                sent += sock.send(chunk)
        except OSError:
            pass  # cut off: the point
        self.assertLess(sent, 32 * MIB, "the server read %.1f MiB after refusing" % (sent / MIB))

    def test_endless_chunk_extension_and_trailer_are_cut(self):
        s = self.srv
        head = ("POST /api/Info HTTP/1.1\r\nHost: %s\r\nAuthorization: Bearer %s\r\n"
                "Transfer-Encoding: chunked\r\n\r\n" % (s.host, s.token)).encode()
        for name, start, filler in (("chunk extension", b"1;x=", b"a" * 65536),
                                    ("trailer", b"2\r\n[]\r\n0\r\nX-Pad: ", b"b" * 65536)):
            with self.subTest(name):
                before = rss_kib(s.proc.pid)
                sock = self.raw()
                sent = 0
                try:
                    sock.sendall(head + start)
                    while sent < 64 * MIB:
                        sock.sendall(filler)
                        sent += len(filler)
                except OSError:
                    pass  # cut off: the point
                grown = rss_kib(s.proc.pid) - before
                self.assertLess(sent, 64 * MIB, "the server read 64 MiB of one %s" % name)
                self.assertLess(grown, 16 * 1024, "the server grew by %d KiB" % grown)
        self.assertEqual(s.result("Info")["Version"], "1.1.0")


class Strangers(unittest.TestCase):
    def test_idle_strangers_are_few_and_short_lived(self):
        s = Server()
        try:
            idle = []
            for _ in range(300):
                idle.append(socket.create_connection(("127.0.0.1", s.port), timeout=30))
            # The page still gets in, on a new connection, while strangers hold theirs.
            self.assertEqual(s.result("Info")["Version"], "1.1.0")
            wait_until(lambda: len(open_fds(s.proc.pid)) < 150, 30, "strangers' connections closed")
            # Even the newest stranger is dropped within seconds, not after the idle timeout.
            self.assertEqual(idle[-1].recv(16), b"")
            for sock in idle:
                sock.close()
            self.assertEqual(s.result("Info")["Version"], "1.1.0")
        finally:
            self.assertEqual(s.stop(), 0)

    def test_known_connections_outlive_strangers(self):
        s = Server()
        try:
            page = s.conn()
            self.assertEqual(s.result("Info", conn=page)["Version"], "1.1.0")
            idle = [socket.create_connection(("127.0.0.1", s.port), timeout=30) for _ in range(200)]
            time.sleep(6)  # past the strangers' wait
            self.assertEqual(s.result("Info", conn=page)["Version"], "1.1.0")
            for sock in idle:
                sock.close()
            page.close()
        finally:
            self.assertEqual(s.stop(), 0)

    def test_descriptor_limit_raised_to_the_hard_one(self):
        hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
        if hard == resource.RLIM_INFINITY or hard <= 256:
            self.skipTest("no hard limit above 256 to raise to")
        s = Server(preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (256, hard)))
        try:
            with open("/proc/%d/limits" % s.proc.pid) as f:
                line = next(l for l in f if l.startswith("Max open files"))
            soft, limit = line.split()[3:5]
            self.assertEqual(soft, limit, line)
        finally:
            self.assertEqual(s.stop(), 0)


class SlowCalls(unittest.TestCase):
    """A file manager that never answers: quick calls go on, children hold only standard streams,
    and the program still ends at once, answering the waiting calls."""

    def test_silent_file_manager(self):
        state = tempfile.mkdtemp(prefix="fdsa-slow-")
        self.addCleanup(shutil.rmtree, state, True)
        self.addCleanup(kill_pids_in, state)
        _, env = fake_programs(self, {"gdbus": 'echo $$ > "%s/$$.pid"\nexec sleep 300' % state})
        s = Server(env_extra=env)
        answers = []

        def call():
            c = s.conn(timeout=60)
            try:
                answers.append(s.call("OpenInExplorer", "/tmp", False, conn=c))
            except Exception as e:  # noqa: BLE001
                answers.append({"exception": repr(e)})
            finally:
                c.close()

        callers = [threading.Thread(target=call, daemon=True) for _ in range(12)]
        for t in callers:
            t.start()
        try:
            wait_until(lambda: len([n for n in os.listdir(state) if n.endswith(".pid")]) >= 4, 60,
                       "four file managers started")
            # The views, quick and slow, still answer (without a scan, with its error).
            for op, args, want in (("Info", [], "result"), ("CancelScan", [], "result"), ("Summary", [], "error"),
                                   ("TopFiles", [], "result"), ("Files", [0, 0], "error"),
                                   ("Find", [{"Text": "a"}], "error"), ("Download", ["html"], "error")):
                with self.subTest(op):
                    c = s.conn(timeout=20)
                    answer = s.call(op, *args, conn=c)
                    c.close()
                    self.assertIn(want, answer)
            # The started programs got standard input, output and error and nothing else.
            child = int(read(os.path.join(state, sorted(n for n in os.listdir(state) if n.endswith(".pid"))[0])))
            fds = open_fds(child)
            self.assertEqual(sorted(fds), [0, 1, 2], fds)
            port = s.port
            began = time.monotonic()
            s.proc.send_signal(signal.SIGTERM)
            self.assertEqual(s.proc.wait(30), 0)
            ended = time.monotonic() - began
            for t in callers:
                t.join(30)
            self.assertEqual(len(answers), len(callers))
            for a in answers:
                self.assertEqual(a, {"error": "the program is ending"})
            # Nothing holds the port any more, though the file managers still run.
            with socket.socket() as probe:
                self.assertNotEqual(probe.connect_ex(("127.0.0.1", port)), 0)
            with socket.socket() as again:
                again.bind(("127.0.0.1", port))
            self.assertLess(ended, 30)
        finally:
            s.stop()


class Elevation(unittest.TestCase):
    def test_elevated_copy_takes_over_the_page(self):
        runtime = tempfile.mkdtemp(prefix="fdsa-runtime-")
        self.addCleanup(shutil.rmtree, runtime, True)
        os.chmod(runtime, 0o700)
        # pkexec without the prompt: it becomes the program, as the real one does once allowed.
        _, env = fake_programs(self, {"pkexec": 'exec "$@"'})
        env["XDG_RUNTIME_DIR"] = runtime
        s = Server(env_extra=env)
        successor = None
        try:
            self.assertEqual(s.call("RestartAsAdmin"), {"result": None, "of": 0})
            self.assertEqual(s.proc.wait(30), 0)

            def serves():
                c = s.conn(timeout=5)
                try:
                    return s.result("Info", conn=c)["Version"] == "1.1.0"
                except (OSError, AssertionError):
                    return False
                finally:
                    c.close()

            wait_until(serves, 30, "the elevated copy serving the same port and token")
            for pid in os.listdir("/proc"):
                if not pid.isdigit():
                    continue
                try:
                    with open("/proc/%s/cmdline" % pid, "rb") as f:
                        cmdline = f.read().split(b"\0")
                except OSError:
                    continue
                if b"-handover" in cmdline and os.path.basename(cmdline[0].decode()) == os.path.basename(common.BIN):
                    successor = int(pid)
                    self.assertNotIn(s.token.encode(), b" ".join(cmdline))
            self.assertIsNotNone(successor)
            self.assertEqual(os.listdir(runtime), [], "the handover file is removed")
        finally:
            if successor:
                os.kill(successor, signal.SIGTERM)
            s.stop()

    def test_without_a_private_folder_nothing_starts(self):
        marker = tempfile.mkdtemp(prefix="fdsa-marker-")
        self.addCleanup(shutil.rmtree, marker, True)
        _, env = fake_programs(self, {"pkexec": 'touch "%s/ran"' % marker})
        env["XDG_RUNTIME_DIR"] = ""
        s = Server(env_extra=env)
        try:
            answer = s.call("RestartAsAdmin")
            self.assertIn("XDG_RUNTIME_DIR", answer.get("error", ""))
            self.assertEqual(os.listdir(marker), [])
            self.assertEqual(s.result("Info")["Version"], "1.1.0")
        finally:
            self.assertEqual(s.stop(), 0)

    def test_interrupt_while_the_prompt_waits(self):
        state = tempfile.mkdtemp(prefix="fdsa-prompt-")
        self.addCleanup(shutil.rmtree, state, True)
        self.addCleanup(kill_pids_in, state)
        # A prompt nobody answers: pkexec stays pkexec, with a helper of its own.
        _, env = fake_programs(self, {"pkexec": 'sleep 300 &\necho $! > "%s/$!.pid"\necho $$ > "%s/$$.pid"\nwait'
                                               % (state, state)})
        runtime = tempfile.mkdtemp(prefix="fdsa-runtime-")
        self.addCleanup(shutil.rmtree, runtime, True)
        env["XDG_RUNTIME_DIR"] = runtime
        s = Server(env_extra=env)
        answers = []
        caller = threading.Thread(target=lambda: answers.append(s.call("RestartAsAdmin")), daemon=True)
        caller.start()
        try:
            wait_until(lambda: len(os.listdir(state)) == 2, 30, "the prompt shown")
            pids = [int(n[:-4]) for n in os.listdir(state)]
            # A second elevation is refused at once, however often asked; the views still answer.
            for _ in range(9):
                c = s.conn(timeout=20)
                self.assertEqual(s.call("RestartAsAdmin", conn=c),
                                 {"error": "an administrator restart is already waiting for permission", "of": 0})
                c.close()
            for op, args in (("Files", [0, 0]), ("Find", [{"Text": "a"}]), ("Download", ["html"])):
                with self.subTest(op):
                    c = s.conn(timeout=20)
                    self.assertIn("error", s.call(op, *args, conn=c))  # without a scan
                    c.close()
            self.assertEqual(len(os.listdir(runtime)), 1, "one handover, for the one prompt")
            s.proc.send_signal(signal.SIGINT)
            self.assertEqual(s.proc.wait(30), 0)
            caller.join(30)
            self.assertEqual([a.get("error") for a in answers], ["the program is ending"])
            # The prompt and what it started end with the program; its handover is removed.
            wait_until(lambda: not any(alive(p) for p in pids), 10, "the prompt ended")
            self.assertEqual(os.listdir(runtime), [])
        finally:
            s.stop()


class StartAddress(unittest.TestCase):
    def test_browser_gets_a_one_time_address(self):
        record = tempfile.mkdtemp(prefix="fdsa-xdg-")
        self.addCleanup(shutil.rmtree, record, True)
        _, env = fake_programs(self, {"xdg-open": 'printf "%%s" "$1" > "%s/url"' % record})
        home = tempfile.mkdtemp(prefix="fdsa-bridge-home-")
        self.addCleanup(shutil.rmtree, home, True)
        full = dict(os.environ)
        full.update(env, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"), DISPLAY=":9876")
        full.pop("WAYLAND_DISPLAY", None)
        p = subprocess.Popen([common.BIN], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, env=full)
        try:
            m = common.URL_LINE.match(p.stdout.readline().decode().strip())
            self.assertTrue(m)
            port, token = int(m.group(1)), m.group(2)
            url_file = os.path.join(record, "url")
            wait_until(lambda: os.path.exists(url_file) and os.path.getsize(url_file) > 0, 60, "xdg-open called")
            url = read(url_file)
            self.assertNotIn(token, url)
            m2 = re.fullmatch(r"http://127\.0\.0\.1:%d(/start/[0-9a-f]{32})" % port, url)
            self.assertTrue(m2, url)
            import http.client
            c = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
            c.request("GET", m2.group(1), headers={"Host": "127.0.0.1:%d" % port})
            r = c.getresponse()
            r.read()
            self.assertEqual(r.status, 303)
            self.assertEqual(r.getheader("Location"), "/")
            self.assertEqual(r.getheader("Set-Cookie").split(";")[0], "ferncove_%d=%s" % (port, token))
            c.request("GET", m2.group(1), headers={"Host": "127.0.0.1:%d" % port})
            r = c.getresponse()
            r.read()
            self.assertEqual(r.status, 401, "a start address works once")
            c.close()
            p.send_signal(signal.SIGTERM)
            self.assertEqual(p.wait(30), 0)
        finally:
            if p.poll() is None:
                p.kill()
            p.stdout.close()
            p.stderr.close()


class Events(unittest.TestCase):
    def test_twenty_short_scans_each_end_done(self):
        root = tempfile.mkdtemp(prefix="fdsa-quick-")
        self.addCleanup(shutil.rmtree, root, True)
        with open(os.path.join(root, "a.txt"), "wb") as f:
            f.write(b"x" * 100)
        s = Server()
        ev = s.events()
        try:
            for i in range(20):
                with self.subTest(scan=i):
                    self.assertIsNone(s.result("StartScan", root, {"Owners": False, "Dupes": False,
                                                                   "Remember": False}))
                    # Each scan's own "done" arrives before the next scan starts.
                    seen = ev.wait_for("done", timeout=60)
                    self.assertEqual(seen[-1][0], "done")
        finally:
            ev.close()
            self.assertEqual(s.stop(), 0)


if __name__ == "__main__":
    common.main(sys.argv)
