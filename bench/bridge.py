#!/usr/bin/env python3
"""The bridge's speed on a big result: a scan of 1,000,000 folders (bench/gentree.c, on tmpfs),
then through HTTP with keep-alive the median of 100 calls each of Children, Treemap (depth 3) and
Summary (target: at most 10 ms each), and of 20 searches (Find, target: at most 100 ms each); 1,000 calls per second for 10 s (no error, no growth of the
server's memory); and the server's CPU use while idle (target: 0 %).

Usage: bench/bridge.py [--bin PATH] [--folders N] [--files N] [--dir TMPFS_DIR] [--keep]
Python's standard library only; gcc builds gentree."""
import argparse
import http.client
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "bridge"))
import common  # noqa: E402


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def timed_calls(srv, op, args, n=100):
    c = srv.conn()
    out = []
    for _ in range(n):
        t = time.perf_counter()
        answer = srv.call(op, *args, conn=c)
        out.append((time.perf_counter() - t) * 1000)
        if "error" in answer:
            raise SystemExit("%s failed: %s" % (op, answer["error"]))
    c.close()
    return out


def load(srv, rate, seconds, threads=8):
    """`rate` calls per second spread over `threads` kept-alive connections: (done, errors)."""
    ops = [("Summary",), ("Children", 0), ("Info",), ("Treemap", 0, 3, False)]
    done = [0] * threads
    errors = [0] * threads
    per = rate / threads

    def worker(k):
        c = srv.conn()
        start = time.perf_counter()
        i = 0
        while True:
            due = start + i / per
            if due - start >= seconds:
                break
            wait = due - time.perf_counter()
            if wait > 0:
                time.sleep(wait)
            op = ops[(i + k) % len(ops)]
            try:
                # The answer is checked, not decoded: decoding in Python would be the bottleneck.
                status, _, body = srv.request("POST", "/api/" + op[0], json.dumps(list(op[1:])).encode(), conn=c)
                if status != 200 or not body.startswith(b'{"result":'):
                    errors[k] += 1
            except Exception:  # noqa: BLE001 - counted
                errors[k] += 1
                c.close()
                c = srv.conn()
            done[k] += 1
            i += 1
        c.close()
    ts = [threading.Thread(target=worker, args=(k,)) for k in range(threads)]
    t0 = time.perf_counter()
    for t in ts:
        t.start()
    for t in ts:
        t.join()
    return sum(done), sum(errors), time.perf_counter() - t0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", default=os.environ.get("FDSA_BIN", os.path.join(HERE, "..", "build", "release",
                                                                               "FerncoveDiskSpaceAnalyzer")))
    ap.add_argument("--folders", type=int, default=1_000_000)
    ap.add_argument("--files", type=int, default=1_000_000)
    ap.add_argument("--dir", default="/dev/shm" if os.path.isdir("/dev/shm") else tempfile.gettempdir())
    ap.add_argument("--keep", action="store_true", help="keep the generated tree for the next run")
    a = ap.parse_args()
    if not os.path.isfile(a.bin):
        raise SystemExit("no binary at %s: run make build, or pass --bin" % a.bin)
    common.BIN = os.path.abspath(a.bin)

    work = os.path.join(a.dir, "fdsa-bridge-bench")
    os.makedirs(work, exist_ok=True)
    gentree = os.path.join(work, "gentree")
    src = os.path.join(HERE, "gentree.c")
    if not os.path.exists(gentree) or os.path.getmtime(gentree) < os.path.getmtime(src):
        subprocess.run(["gcc", "-O2", "-o", gentree, src, "-lm"], check=True)
    tree = os.path.join(work, "tree-%df-%dd" % (a.files, a.folders))
    if not os.path.isdir(tree):
        print("generating %s ..." % tree, flush=True)
        subprocess.run([gentree, tree, str(a.files), str(a.folders)], check=True, stdout=subprocess.DEVNULL)

    srv = common.Server()
    misses = 0
    try:
        ev = srv.events()
        t = time.perf_counter()
        srv.result("StartScan", tree, {"Owners": False, "Dupes": False, "Remember": False})
        ev.wait_for("done", timeout=1800)
        ev.close()
        summary = srv.result("Summary")
        print("scan: %d folders, %d files in %.1f s" % (summary["Root"]["Dirs"], summary["Root"]["Files"],
                                                         time.perf_counter() - t))

        print("\nmedian of 100 calls, keep-alive (target <= 10 ms):")
        for op, args in (("Children", (0,)), ("Treemap", (0, 3, False)), ("Summary", ())):
            times = timed_calls(srv, op, args)
            med = statistics.median(times)
            ok = med <= 10
            misses += not ok
            print("  %-9s median %6.2f ms   p90 %6.2f ms   max %6.2f ms   %s" % (
                op, med, sorted(times)[89], max(times), "ok" if ok else "MISS"))

        print("\nsearch over every file and folder, median of 20 calls (target <= 100 ms):")
        for query in ({"Text": "1"}, {"Text": "*.jpg"}, {"Text": ""}, {"Text": "*" * 1000},
                      {"Text": "a", "MinSize": 1 << 20}):
            times = timed_calls(srv, "Find", (query,), n=20)
            med = statistics.median(times)
            ok = med <= 100
            misses += not ok
            shown = json.dumps(query) if len(query["Text"]) < 20 else '{"Text": "*" x %d}' % len(query["Text"])
            print("  %-36s median %7.2f ms   max %7.2f ms   %s" % (shown, med, max(times), "ok" if ok else "MISS"))
        times = timed_calls(srv, "LargestFiles", (0,), n=20)
        print("  %-36s median %7.2f ms   max %7.2f ms" % ("LargestFiles from 0", statistics.median(times), max(times)))

        print("\n1,000 calls per second for 10 s:")
        load(srv, 1000, 2)  # warm-up, so that first-use allocations do not count as growth
        before = rss_kib(srv.proc.pid)
        done, errors, took = load(srv, 1000, 10)
        after = rss_kib(srv.proc.pid)
        growth = after - before
        ok = errors == 0 and done / took >= 950 and growth <= 2048
        misses += not ok
        print("  %d calls in %.1f s (%.0f per second), %d errors; RSS %d KiB before, %d KiB after "
              "(%+d KiB)   %s" % (done, took, done / took, errors, before, after, growth, "ok" if ok else "MISS"))

        time.sleep(1)
        hz = os.sysconf("SC_CLK_TCK")
        c0, t0 = cpu_ticks(srv.proc.pid), time.monotonic()
        time.sleep(5)
        c1, t1 = cpu_ticks(srv.proc.pid), time.monotonic()
        idle = (c1 - c0) / hz / (t1 - t0) * 100
        ok = c1 == c0
        misses += not ok
        print("\nidle CPU over %.0f s: %.2f %% (%d ticks)   %s" % (t1 - t0, idle, c1 - c0, "ok" if ok else "MISS"))
    finally:
        code = srv.stop(signal.SIGINT)
        if not a.keep:
            shutil.rmtree(tree, True)
    print("\nserver exit code %d; %s" % (code, "all targets met" if misses == 0 else "%d targets missed" % misses))
    sys.exit(1 if misses or code != 0 else 0)


if __name__ == "__main__":
    main()
