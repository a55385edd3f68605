#!/usr/bin/env python3
"""Memory and descriptors the bridge holds under the denial-of-service attacks a local user or a
web page can mount, for comparing two builds. Prints one line per attack.

Usage: python3 bench/bridge_attacks.py BINARY"""
import os
import resource
import socket
import subprocess
import sys
import tempfile
import time

MIB = 1 << 20


def start(binary, soft=1024):
    home = tempfile.mkdtemp(prefix="fdsa-dos-")
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"))
    env.pop("DISPLAY", None)
    hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
    p = subprocess.Popen([binary, "-serve"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env,
                         preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard)))
    line = p.stdout.readline().decode().strip()
    port = int(line.split(":")[2].split("/")[0])
    token = line.split("token=")[1]
    return p, port, token


def rss_mib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def fds(pid):
    return len(os.listdir("/proc/%d/fd" % pid))


def page_gets_in(port, token):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
            s.sendall(("POST /api/Info HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nAuthorization: Bearer %s\r\n"
                       "Content-Length: 2\r\nConnection: close\r\n\r\n[]" % (port, token)).encode())
            return s.recv(64).startswith(b"HTTP/1.1 200")
    except OSError:
        return False


def endless(port, head, start, filler, total):
    sent = 0
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        try:
            s.sendall(head + start)
            while sent < total:
                s.sendall(filler)
                sent += len(filler)
        except OSError:
            pass
    return sent


def main(binary):
    total = 256 * MIB
    for name, auth in (("chunk extension, foreign Host, no token", False), ("chunk extension, with token", True)):
        p, port, token = start(binary)
        base = rss_mib(p.pid)
        host = "127.0.0.1:%d" % port if auth else "evil.test:%d" % port
        head = ("POST /api/Info HTTP/1.1\r\nHost: %s\r\n%sTransfer-Encoding: chunked\r\n\r\n" %
                (host, "Authorization: Bearer %s\r\n" % token if auth else "")).encode()
        t = time.monotonic()
        sent = endless(port, head, b"1;x=", b"a" * 65536, total)
        print("%-45s sent %5.0f MiB before cut-off in %4.1fs, RSS %6.1f -> %6.1f MiB" %
              (name, sent / MIB, time.monotonic() - t, base, rss_mib(p.pid)))
        p.kill()
        p.wait()

    p, port, token = start(binary)
    idle = []
    for _ in range(1100):
        try:
            idle.append(socket.create_connection(("127.0.0.1", port), timeout=5))
        except OSError:
            break
    time.sleep(1)
    print("%-45s server holds %5d descriptors, RSS %6.1f MiB, page gets in: %s" %
          ("1,100 idle connections (soft limit 1,024)", fds(p.pid), rss_mib(p.pid), page_gets_in(port, token)))
    time.sleep(7)
    print("%-45s server holds %5d descriptors, page gets in: %s" %
          ("  the same 7 s later", fds(p.pid), page_gets_in(port, token)))
    for s in idle:
        s.close()
    p.kill()
    p.wait()

    p, port, token = start(binary)
    base = rss_mib(p.pid)
    bodies = []
    for _ in range(300):
        s = socket.create_connection(("127.0.0.1", port), timeout=5)
        try:
            s.sendall(("POST /api/Info HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Length: %d\r\n\r\n" %
                       (port, MIB)).encode() + b" " * (MIB - 1))
        except OSError:
            pass
        bodies.append(s)
    time.sleep(1)
    print("%-45s server holds %5d descriptors, RSS %6.1f -> %6.1f MiB" %
          ("300 unfinished 1 MiB bodies, no token", fds(p.pid), base, rss_mib(p.pid)))
    for s in bodies:
        s.close()
    p.kill()
    p.wait()


if __name__ == "__main__":
    main(sys.argv[1])
