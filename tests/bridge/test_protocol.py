#!/usr/bin/env python3
"""The bridge's HTTP protocol against the real binary: the token, cookie and redirect, every
refusal, the page's files with their headers, keep-alive and the command line of -serve.

Usage: python3 test_protocol.py BINARY [unittest options]"""
import http.client
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402
from common import Server  # noqa: E402

DIST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "frontend", "dist")


class Protocol(common.ServerTest):
    def test_token_is_long_and_new_each_start(self):
        self.assertGreaterEqual(len(self.srv.token) * 4, 128)
        other = Server()
        try:
            self.assertNotEqual(other.token, self.srv.token)
            self.assertNotEqual(other.port, self.srv.port)
        finally:
            self.assertEqual(other.stop(), 0)

    def test_login_sets_cookie_and_drops_the_query(self):
        status, h, _ = self.srv.request("GET", "/?token=" + self.srv.token, auth=False)
        self.assertIn(status, (302, 303))
        self.assertEqual(h["location"], "/")
        cookie = h["set-cookie"]
        name_value = cookie.split(";")[0]
        attrs = [a.strip().lower() for a in cookie.split(";")[1:]]
        self.assertEqual(name_value.split("=", 1)[1], self.srv.token)
        for a in ("httponly", "samesite=strict", "path=/"):
            self.assertIn(a, attrs)
        # The cookie alone opens everything.
        status, h, body = self.srv.request("GET", "/", headers={"Cookie": name_value}, auth=False)
        self.assertEqual(status, 200)
        self.assertIn(b"<html", body.lower())
        status, _, body = self.srv.request("POST", "/api/Info", b"[]", {"Cookie": "a=b; " + name_value},
                                           auth=False)
        self.assertEqual(status, 200, body)
        self.assertEqual(json.loads(body)["result"]["Version"], "1.1.0")

    def test_refusals(self):
        s = self.srv
        good = {"Content-Type": "application/json"}
        cases = [
            # name, method, path, body, headers, auth, status
            ("no token", "GET", "/", None, {}, False, 401),
            ("no token on a call", "POST", "/api/Info", b"[]", good, False, 401),
            ("no token on events", "GET", "/api/events", None, {}, False, 401),
            ("wrong token in the query", "GET", "/?token=" + "0" * len(s.token), None, {}, False, 401),
            ("wrong bearer", "POST", "/api/Info", b"[]", {"Authorization": "Bearer " + "f" * 64}, False, 401),
            ("token cut short", "POST", "/api/Info", b"[]", {"Authorization": "Bearer " + s.token[:-1]}, False, 401),
            ("wrong cookie", "GET", "/", None, {"Cookie": "ferncove_%d=%s" % (s.port, "1" * 64)}, False, 401),
            ("cookie of another port", "GET", "/", None, {"Cookie": "ferncove_%d=%s" % (s.port + 1, s.token)},
             False, 401),
            ("foreign host", "POST", "/api/Info", b"[]", {"Host": "evil.example:%d" % s.port}, True, 403),
            ("host with another port", "GET", "/", None, {"Host": "127.0.0.1:%d" % (s.port + 1)}, True, 403),
            ("host without port", "GET", "/", None, {"Host": "localhost"}, True, 403),
            ("host port with a digit more", "GET", "/", None, {"Host": "127.0.0.1:%d1" % s.port}, True, 403),
            ("host port cut short", "GET", "/", None, {"Host": "127.0.0.1:%d" % (s.port // 10)}, True, 403),
            ("origin port with a digit more", "POST", "/api/Info", b"[]",
             {"Origin": "http://127.0.0.1:%d1" % s.port}, True, 403),
            ("login by a prefix of the token", "GET", "/?token=" + s.token[:1], None, {}, False, 401),
            ("login with a character more", "GET", "/?token=" + s.token + "0", None, {}, False, 401),
            ("bearer with a character more", "POST", "/api/Info", b"[]", {"Authorization": "Bearer " + s.token + "0"},
             False, 401),
            ("start path never given", "GET", "/start/" + "0" * 32, None, {}, False, 401),
            ("rebinding with the token", "GET", "/?token=" + s.token, None, {"Host": "attacker.test:%d" % s.port},
             False, 403),
            ("foreign origin", "POST", "/api/Info", b"[]", {"Origin": "http://evil.example"}, True, 403),
            ("origin of another port", "POST", "/api/Info", b"[]", {"Origin": "http://127.0.0.1:%d" % (s.port + 1)},
             True, 403),
            ("null origin", "POST", "/api/Info", b"[]", {"Origin": "null"}, True, 403),
            ("unknown operation", "POST", "/api/NoSuchThing", b"[]", good, True, 404),
            ("unknown file", "GET", "/nothing.js", None, {}, True, 404),
            ("path escape", "GET", "/../../etc/passwd", None, {}, True, 404),
            ("not an array", "POST", "/api/Children", b'{"a": 1}', good, True, 400),
            ("not JSON", "POST", "/api/Children", b"[0", good, True, 400),
            ("wrong type", "POST", "/api/Children", b'["zero"]', good, True, 400),
            ("call by GET", "GET", "/api/Info", None, {}, True, 405),
            ("events by POST", "POST", "/api/events", b"[]", good, True, 405),
        ]
        for name, method, path, body, headers, auth, want in cases:
            with self.subTest(name):
                status, h, data = s.request(method, path, body, headers, auth=auth)
                self.assertEqual(status, want, data)
                self.assertNotIn("access-control-allow-origin", h)
                if want in (400, 404) and path.startswith("/api/"):
                    self.assertTrue(json.loads(data)["error"], "an error text")

    def test_own_origin_passes_and_localhost_does_not(self):
        # The server listens on 127.0.0.1 only; "localhost" may reach another program on [::1].
        s = self.srv
        for host, origin, want in (("127.0.0.1:%d" % s.port, "http://127.0.0.1:%d" % s.port, 200),
                                   ("127.0.0.1:%d" % s.port, None, 200),
                                   ("localhost:%d" % s.port, "http://localhost:%d" % s.port, 403),
                                   ("LOCALHOST:%d" % s.port, None, 403),
                                   ("127.0.0.1:%d" % s.port, "http://localhost:%d" % s.port, 403)):
            with self.subTest(host=host, origin=origin):
                headers = {"Host": host}
                if origin:
                    headers["Origin"] = origin
                status, h, body = s.request("POST", "/api/Info", b"[]", headers)
                self.assertEqual(status, want, body)
                self.assertNotIn("access-control-allow-origin", h)

    def test_cookies_of_other_ports(self):
        # Browsers keep 180 cookies of 4 KiB per host and send them to every port of 127.0.0.1.
        s = self.srv
        others = ["other%03d=%s" % (i, "v" * (4096 - 8)) for i in range(179)]
        full = "; ".join(others + ["ferncove_%d=%s" % (s.port, s.token)])
        cases = [
            # name, path, headers, status
            ("login address", "/?token=" + s.token, {"Cookie": "; ".join(others)}, 303),
            ("the page by its cookie", "/", {"Cookie": full}, 200),
            ("a call by its cookie", "/api/Info", {"Cookie": full}, 200),
            ("past what browsers send", "/", {"Cookie": full + "; " + "x" * (64 << 10)}, 431),
            ("another field of 70 KB", "/", {"Cookie": full, "X-Pad": "p" * 70000}, 431),
        ]
        for name, path, headers, want in cases:
            with self.subTest(name):
                method, body = ("POST", b"[]") if path.startswith("/api/") else ("GET", None)
                status, _, data = s.request(method, path, body, headers, auth=False)
                self.assertEqual(status, want, data[:300])
                if want == 431:
                    self.assertIn(b"cookies for 127.0.0.1", data)

    def test_body_over_1_mib(self):
        big = b"[" + b" " * (1 << 20) + b"]"
        status, _, body = self.srv.request("POST", "/api/Info", big, {"Content-Type": "application/json"})
        self.assertEqual(status, 413, body)
        # Exactly 1 MiB is still taken.
        ok = b"[" + b" " * ((1 << 20) - 2) + b"]"
        status, _, body = self.srv.request("POST", "/api/Info", ok)
        self.assertEqual(status, 200, body)

    def test_chunked_body_over_1_mib(self):
        c = self.srv.conn()
        c.putrequest("POST", "/api/Info", skip_host=True)
        c.putheader("Host", self.srv.host)
        c.putheader("Authorization", "Bearer " + self.srv.token)
        c.putheader("Transfer-Encoding", "chunked")
        c.endheaders()
        try:
            chunk = b" " * 65536
            for _ in range(20):
                c.send(b"%x\r\n%s\r\n" % (len(chunk), chunk))
            c.send(b"0\r\n\r\n")
        except OSError:
            pass
        r = c.getresponse()
        self.assertEqual(r.status, 413)
        c.close()

    def test_malformed_request(self):
        with socket.create_connection(("127.0.0.1", self.srv.port), timeout=30) as sock:
            sock.sendall(b"GARBAGE\x01 / HTTP/9\r\n\r\n")
            answer = sock.recv(4096)
        self.assertTrue(answer.startswith(b"HTTP/1.1 400"), answer)

    def test_page_files_with_headers(self):
        names = sorted(os.listdir(DIST))
        self.assertIn("index.html", names)
        types = {".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml"}
        c = self.srv.conn()
        for name in ["/"] + ["/" + n for n in names]:
            with self.subTest(name):
                status, h, body = self.srv.request("GET", name, conn=c)  # one kept-alive connection
                self.assertEqual(status, 200)
                file = "index.html" if name == "/" else name[1:]
                with open(os.path.join(DIST, file), "rb") as f:
                    self.assertEqual(body, f.read())
                ext = os.path.splitext(file)[1]
                self.assertTrue(h["content-type"].startswith(types[ext]), h["content-type"])
                csp = h["content-security-policy"]
                self.assertIn("default-src 'self'", csp)
                self.assertNotIn("unsafe-inline", csp)
                self.assertNotIn("*", csp)
                self.assertNotIn("http", csp)
                self.assertEqual(h["x-content-type-options"], "nosniff")
                self.assertEqual(h["cache-control"], "no-store")
        c.close()

    def test_keep_alive(self):
        c = self.srv.conn()
        c.connect()
        first = c.sock.getsockname()
        for _ in range(20):
            self.assertEqual(self.srv.result("Info", conn=c)["Version"], "1.1.0")
        self.assertEqual(c.sock.getsockname(), first)
        c.close()


class CommandLine(unittest.TestCase):
    def test_port_and_start_folder(self):
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        for args in (["/tmp", "-port", str(port)], ["-port", str(port), "/tmp"]):
            with self.subTest(args):
                s = Server(*args)
                try:
                    self.assertEqual(s.port, port)
                    self.assertEqual(s.result("Info")["StartPath"], "/tmp")
                    self.assertEqual(s.result("Info")["StartPath"], "")
                    self.assertTrue(s.result("Info")["Browser"])
                finally:
                    self.assertEqual(s.stop(signal.SIGTERM), 0)

    def test_port_in_use(self):
        with socket.socket() as busy:
            busy.bind(("127.0.0.1", 0))
            busy.listen()
            port = busy.getsockname()[1]
            p = subprocess.run([common.BIN, "-serve", "-port", str(port)], capture_output=True, timeout=30)
        self.assertEqual(p.returncode, 1)
        self.assertIn(b"cannot listen on 127.0.0.1:%d" % port, p.stderr)
        self.assertEqual(p.stdout, b"")

    def test_bad_options(self):
        for args, text in ((["-port", "70000"], b"value out of range"), (["-port", "x"], b"parse error"),
                           (["/tmp", "/usr"], b"-serve takes one folder")):
            with self.subTest(args):
                p = subprocess.run([common.BIN, "-serve", *args], capture_output=True, timeout=30)
                self.assertEqual(p.returncode, 2)
                self.assertIn(text, p.stderr)
                self.assertIn(b"-serve [FOLDER]", p.stderr)

    def test_usage_lists_serve_and_port(self):
        p = subprocess.run([common.BIN, "-help"], capture_output=True, timeout=30)
        self.assertEqual(p.returncode, 0)
        self.assertIn(b"\n  -serve [FOLDER]  ", p.stdout)
        self.assertIn(b"\n  -port N  ", p.stdout)

    def test_window_mode_without_display_serves_the_browser(self):
        home = tempfile.mkdtemp(prefix="fdsa-bridge-home-")
        self.addCleanup(shutil.rmtree, home, True)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, "data"))
        p = subprocess.Popen([common.BIN, "/tmp"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        try:
            m = common.URL_LINE.match(p.stdout.readline().decode().strip())
            self.assertTrue(m)
            sentence = p.stdout.readline().decode()
            self.assertIn("opens in a browser", sentence)
            self.assertIn("ssh -L %s:127.0.0.1:%s" % (m.group(1), m.group(1)), sentence)
            c = http.client.HTTPConnection("127.0.0.1", int(m.group(1)), timeout=30)
            c.request("POST", "/api/Info", b"[]", {"Authorization": "Bearer " + m.group(2)})
            self.assertEqual(json.loads(c.getresponse().read())["result"]["StartPath"], "/tmp")
            c.close()
            p.send_signal(signal.SIGTERM)
            self.assertEqual(p.wait(60), 0)
        finally:
            if p.poll() is None:
                p.kill()
            p.stdout.close()
            p.stderr.close()

    def test_listens_on_loopback_only(self):
        s = Server()
        try:
            out = subprocess.run(["ss", "-Hltn", "sport = :%d" % s.port], capture_output=True, text=True).stdout
            self.assertIn("127.0.0.1:%d" % s.port, out)
            self.assertNotIn("0.0.0.0:%d" % s.port, out)
            self.assertNotIn("*:%d" % s.port, out)
        finally:
            self.assertEqual(s.stop(), 0)


if __name__ == "__main__":
    common.main(sys.argv)
