"""Shared helpers of the bridge tests: the real binary in -serve mode in a private home, HTTP calls
with the token, event stream readers, and generated trees. Python's standard library only."""
import http.client
import json
import os
import queue
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.parse

BIN = ""  # set by the test script's main
URL_LINE = re.compile(r"^http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32,})$")


class Server:
    """One `-serve` process with its own HOME, XDG folders and download folder."""

    def __init__(self, *args, env_extra=None, preexec_fn=None, uid=None):
        """With `uid`, the server runs as that user (the tests run as root in CI), owning its home."""
        self.home = tempfile.mkdtemp(prefix="fdsa-bridge-home-")
        self.downloads = os.path.join(self.home, "dl")
        os.mkdir(self.downloads)
        prefix = []
        if uid is not None:
            for d in (self.home, self.downloads):
                os.chown(d, uid, uid)
            prefix = ["setpriv", "--reuid=%d" % uid, "--regid=%d" % uid, "--clear-groups"]
        env = dict(os.environ)
        env.update(HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, "data"),
                   XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                   XDG_CACHE_HOME=os.path.join(self.home, "cache"), XDG_DOWNLOAD_DIR=self.downloads)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        env.update(env_extra or {})
        self.proc = subprocess.Popen([*prefix, BIN, "-serve", *args], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                                     preexec_fn=preexec_fn)
        line = self.proc.stdout.readline().decode().strip()
        m = URL_LINE.match(line)
        if not m:
            err = self.proc.stderr.read().decode() if self.proc.poll() is not None else ""
            self.proc.kill()
            raise AssertionError("no address line, got %r %s" % (line, err))
        self.url = line
        self.port = int(m.group(1))
        self.token = m.group(2)
        self.host = "127.0.0.1:%d" % self.port

    def conn(self, timeout=60):
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)

    def request(self, method, path, body=None, headers=None, auth=True, conn=None):
        """(status, headers dict with lower-case names, body bytes)."""
        h = {"Host": self.host}
        if auth:
            h["Authorization"] = "Bearer " + self.token
        h.update(headers or {})
        own = conn is None
        c = conn or self.conn()
        try:
            c.request(method, path, body=body, headers=h)
            r = c.getresponse()
            data = r.read()
            return r.status, {k.lower(): v for k, v in r.getheaders()}, data
        finally:
            if own:
                c.close()

    def call(self, op, *args, conn=None):
        """The decoded answer of one operation: {"result": ..., "of": N} or {"error": ..., "of": N}, where N
        numbers the result the answer was made from."""
        status, _, body = self.request("POST", "/api/" + op, json.dumps(list(args)).encode(),
                                       {"Content-Type": "application/json"}, conn=conn)
        if status != 200:
            raise AssertionError("%s: HTTP %d %s" % (op, status, body[:300]))
        return json.loads(body)

    def result(self, op, *args, conn=None):
        answer = self.call(op, *args, conn=conn)
        if "error" in answer:
            raise AssertionError("%s failed: %s" % (op, answer["error"]))
        return answer["result"]

    def events(self):
        return EventReader(self)

    def stop(self, sig=signal.SIGINT, timeout=60):
        """Sends the signal and returns the exit code."""
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
        try:
            code = self.proc.wait(timeout)
        finally:
            if self.proc.poll() is None:
                self.proc.kill()
            self.proc.stdout.close()
            self.proc.stderr.close()
            shutil.rmtree(self.home, True)
        return code


class EventReader:
    """Reads one event stream on a thread of its own into a queue of (name, data)."""

    def __init__(self, server):
        self.sock = socket.create_connection(("127.0.0.1", server.port), timeout=120)
        req = ("GET /api/events HTTP/1.1\r\nHost: %s\r\nAuthorization: Bearer %s\r\n"
               "Accept: text/event-stream\r\n\r\n" % (server.host, server.token))
        self.sock.sendall(req.encode())
        self.file = self.sock.makefile("rb")
        self.status_line = self.file.readline().decode()
        self.headers = {}
        while True:
            line = self.file.readline().decode().rstrip("\r\n")
            if not line:
                break
            k, _, v = line.partition(":")
            self.headers[k.strip().lower()] = v.strip()
        self.queue = queue.Queue()
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        name, data = None, []
        try:
            for raw in self.file:
                line = raw.decode().rstrip("\n")
                if line == "":
                    if name is not None:
                        self.queue.put((name, json.loads("\n".join(data))))
                    name, data = None, []
                elif line.startswith(":"):
                    continue
                elif line.startswith("event: "):
                    name = line[7:]
                elif line.startswith("data: "):
                    data.append(line[6:])
        except (OSError, ValueError):
            pass
        self.queue.put(None)

    def next(self, timeout=120):
        item = self.queue.get(timeout=timeout)
        if item is None:
            raise AssertionError("the event stream ended")
        return item

    def wait_for(self, name, timeout=300):
        """Events up to and including the first named `name`."""
        seen = []
        deadline = time.monotonic() + timeout
        while True:
            item = self.next(max(1, deadline - time.monotonic()))
            seen.append(item)
            if item[0] == name:
                return seen

    def close(self):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()


class ServerTest(unittest.TestCase):
    """The tests of a class share one program, which must stop cleanly at the end."""

    @classmethod
    def setUpClass(cls):
        cls.srv = Server()

    @classmethod
    def tearDownClass(cls):
        assert cls.srv.stop() == 0


def make_tree(root, folders=30, files_per_folder=7):
    """A small tree with known totals: (files, bytes, folders below root)."""
    os.makedirs(root)
    paths = [root]
    for i in range(folders):
        p = os.path.join(paths[i // 3], "dir %d é" % i)
        os.mkdir(p)
        paths.append(p)
    total_files = total_bytes = 0
    for i, p in enumerate(paths):
        for k in range(files_per_folder):
            size = (i * 131 + k * 17) % 5000 + 1
            ext = (".txt", ".jpg", ".mp4", ".zip")[k % 4]
            with open(os.path.join(p, "f%d%s" % (k, ext)), "wb") as f:
                f.write(b"x" * size)
            total_files += 1
            total_bytes += size
    return total_files, total_bytes, folders


def main(argv):
    global BIN
    import sys
    if len(argv) < 2:
        sys.exit("usage: %s BINARY [unittest args]" % argv[0])
    BIN = os.path.abspath(argv[1])
    unittest.main(argv=[argv[0], *argv[2:]], verbosity=2)
