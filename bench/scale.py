#!/usr/bin/env python3
"""A realistic scan file of N files (bench/genscan.c) opened through the bridge, and every operation
of the page timed on it: the server's processor time and the wall time of each, its memory after
opening and after searching and paging; beside the terminal tools' load time and memory on the
same file (ncdu in a terminal it draws on, gdu without one).

Usage: bench/scale.py [--bin PATH] [--files N ...] [--dir DIR] [--no-peers]
Python's standard library only; gcc builds genscan."""
import argparse
import os
import pty
import select
import signal
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "bridge"))
import common  # noqa: E402
from bridge import cpu_ticks, rss_kib  # noqa: E402

TICK_MS = 1000.0 / os.sysconf("SC_CLK_TCK")


def wait_idle(pid, quiet=1.0, limit=1800):
    """Waits until `pid` has used no processor time for `quiet` seconds."""
    end = time.monotonic() + limit
    last, since = cpu_ticks(pid), time.monotonic()
    while time.monotonic() < end:
        time.sleep(0.1)
        now = cpu_ticks(pid)
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet:
            return


def timed(srv, op, args, n):
    """(median wall ms, server CPU ms a call) of n calls of op."""
    c = srv.conn()
    walls = []
    c0 = cpu_ticks(srv.proc.pid)
    for _ in range(n):
        t = time.perf_counter()
        answer = srv.call(op, *args, conn=c)
        walls.append((time.perf_counter() - t) * 1000)
        if isinstance(answer, dict) and "error" in answer:
            raise SystemExit("%s%r failed: %s" % (op, args, answer["error"]))
    cpu = (cpu_ticks(srv.proc.pid) - c0) * TICK_MS / n
    c.close()
    return statistics.median(walls), cpu


def peer_ncdu(path):
    """ncdu -f in a terminal: (seconds until it waits for keys, CPU s, RSS KiB then)."""
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm"
        os.execvp("ncdu", ["ncdu", "-f", path])
    t0 = time.monotonic()
    last, since = 0, time.monotonic()
    while True:
        r, _, _ = select.select([fd], [], [], 0.05)
        if r:
            try:
                os.read(fd, 65536)
            except OSError:
                break
        now = cpu_ticks(pid)
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= 1.0:
            break
    took = since - t0
    rss = rss_kib(pid)
    cpu = cpu_ticks(pid) * TICK_MS / 1000
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    os.close(fd)
    return took, cpu, rss


def peer_gdu(path):
    out = subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M", "gdu", "-n", "-f", path],
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    wall, user, system, rss = out.stderr.strip().splitlines()[-1].split()
    return float(wall), float(user) + float(system), int(rss)


def bench(a, files):
    path = os.path.join(a.dir, "genscan-%d.json" % files)
    if not os.path.exists(path):
        with open(path, "wb") as f:
            subprocess.run([a.genscan, str(files)], stdout=f, check=True)
    print("\n== %s files: %s (%.0f MB)" % (format(files, ","), path, os.path.getsize(path) / 1e6), flush=True)

    srv = common.Server()
    try:
        base = rss_kib(srv.proc.pid)
        ev = srv.events()
        c0 = cpu_ticks(srv.proc.pid)
        t = time.perf_counter()
        srv.result("OpenScanFile", path)
        ev.wait_for("done", timeout=3600)
        ev.close()
        wall = time.perf_counter() - t
        cpu = (cpu_ticks(srv.proc.pid) - c0) * TICK_MS / 1000
        opened = rss_kib(srv.proc.pid)
        # The first page of the largest files before their order is worked out.
        first_wall, first_cpu = timed(srv, "LargestFiles", (0,), 1)
        wait_idle(srv.proc.pid)
        ordered = rss_kib(srv.proc.pid)
        print("open: %.2f s wall, %.2f s CPU (%.3f s CPU per million files)" % (wall, cpu, cpu / files * 1e6))
        print("memory: %.1f B per file after opening, %.1f B with the order and pair bits" % (
            (opened - base) * 1024 / files, (ordered - base) * 1024 / files))
        print("%-46s %10s %12s" % ("operation", "wall ms", "server CPU ms"))
        print("%-46s %10.2f %12.1f" % ("LargestFiles 0, as soon as opened", first_wall, first_cpu))
        kids = srv.result("Children", 0)
        folder = kids[0]["ID"] if kids else 0
        counted = srv.result("Summary")["Root"]["Files"]
        ops = [("Summary", (), 20), ("Children of the root", ("Children", 0), 20),
               ("Treemap of the root, depth 3", ("Treemap", 0, 3, False), 20),
               ("Files of a folder", ("Files", folder, 0), 20),
               ("LargestFiles 0", ("LargestFiles", 0), 20),
               ("LargestFiles middle", ("LargestFiles", counted // 2), 20),
               ("LargestFiles last page", ("LargestFiles", max(0, counted - 1000)), 20)]
        for q in ({"Text": "copy"}, {"Text": "qzxj"}, {"Text": "kq7"}, {"Text": "*.jpg"}, {"Text": "a*b"},
                  {"Text": "e"}, {"Text": "", "MinSize": 1 << 30}, {"Text": "x", "Before": 1500000000},
                  {"Text": "\u00e9t"}):
            ops.append(("Find " + ",".join("%s=%s" % kv for kv in q.items()), ("Find", q), 5))
        for label, call, n in ops:
            if label == "Summary":
                call = ("Summary",)
            w, c = timed(srv, call[0], call[1:], n)
            print("%-46s %10.2f %12.1f" % (label, w, c), flush=True)
        after = rss_kib(srv.proc.pid)
        print("memory after searching and paging: %.1f B per file" % ((after - base) * 1024 / files))
    finally:
        srv.stop(signal.SIGINT)
    if a.peers:
        took, cpu, rss = peer_ncdu(path)
        print("ncdu -f: %.2f s to load, %.2f s CPU, %.1f B per file" % (took, cpu, rss * 1024 / files))
        if files > a.gdu_max:
            print("gdu -n -f: left out (about 850 B a file; --gdu-max %d)" % a.gdu_max)
            return
        wall, cpu, rss = peer_gdu(path)
        print("gdu -n -f: %.2f s, %.2f s CPU, %.1f B per file" % (wall, cpu, rss * 1024 / files), flush=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", default=os.environ.get("FDSA_BIN", os.path.join(HERE, "..", "build", "release",
                                                                               "FerncoveDiskSpaceAnalyzer")))
    ap.add_argument("--files", type=int, nargs="+", default=[1_000_000, 10_000_000])
    ap.add_argument("--dir", default="/dev/shm" if os.path.isdir("/dev/shm") else "/tmp")
    ap.add_argument("--no-peers", dest="peers", action="store_false")
    ap.add_argument("--gdu-max", type=int, default=5_000_000, help="files above which gdu is left out")
    a = ap.parse_args()
    if not os.path.isfile(a.bin):
        raise SystemExit("no binary at %s: run make build, or pass --bin" % a.bin)
    common.BIN = os.path.abspath(a.bin)
    a.genscan = os.path.join(a.dir, "genscan")
    src = os.path.join(HERE, "genscan.c")
    if not os.path.exists(a.genscan) or os.path.getmtime(a.genscan) < os.path.getmtime(src):
        subprocess.run(["gcc", "-O2", "-o", a.genscan, src, "-lm"], check=True)
    for n in a.files:
        bench(a, n)


if __name__ == "__main__":
    main()
