"""Helpers shared by the console end-to-end tests (tests/cli/e2e*.py): the console's number texts,
how a path appears in a report, reading the JSON report, removing a scratch tree, and the big
folder tree that tests only read."""
import json
import os
import subprocess
import tempfile
import time


def fmt_size(n):
    """The console's size text: bytes below 1 KB, else one decimal of the largest whole unit."""
    if n < 1024:
        return "%d B" % n
    div, exp = 1024, 0
    while n // div >= 1024:
        div *= 1024
        exp += 1
    return "%.1f %sB" % (n / div, "KMGTPE"[exp])


def fmt_int(n):
    return "{:,}".format(n)


def as_bytes(p):
    return p if isinstance(p, bytes) else os.fsencode(p)


def shown(p):
    """How a path appears in a report: invalid UTF-8 replaced by U+FFFD."""
    return as_bytes(p).decode("utf-8", errors="replace")


def load_json(path):
    """The report's raw bytes and parsed document; the bytes must be strict UTF-8."""
    with open(path, "rb") as f:
        raw = f.read()
    return raw, json.loads(raw.decode("utf-8", errors="strict"))


def remove_tree(path):
    """rm copes with any depth and with folders of mode 000 (as root); shutil.rmtree does not."""
    if os.path.lexists(path):
        subprocess.run(["chmod", "-R", "u+rwx", path], stderr=subprocess.DEVNULL)
        subprocess.run(["rm", "-rf", "--", path], check=True)


# The big tree: 50 top folders of 48 folders of 50 empty folders, 122,450 folders in all. It is
# big enough that a scan of it is still running when Ctrl+C comes.
BIG_SHAPE = (50, 48, 50)
BIG_FOLDERS = BIG_SHAPE[0] * (1 + BIG_SHAPE[1] * (1 + BIG_SHAPE[2]))


def make_big_tree(root):
    os.mkdir(root)
    tops, mids, leaves = BIG_SHAPE
    for i in range(tops):
        a = os.path.join(root, "t%02d" % i)
        os.mkdir(a)
        for k in range(mids):
            b = os.path.join(a, "m%02d" % k)
            os.mkdir(b)
            for n in range(leaves):
                os.mkdir(os.path.join(b, "l%02d" % n))


def roomy_shm():
    """/dev/shm when it is a writable folder with room for big trees, else None: creating and
    removing a hundred thousand entries on a slow disk takes minutes."""
    if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK):
        vfs = os.statvfs("/dev/shm")
        if vfs.f_bavail * vfs.f_frsize >= (1 << 30) and vfs.f_favail >= 600_000:
            return "/dev/shm"
    return None


def big_tree(test_class):
    """The big tree's path for tests that only read it: the one shared by the whole test run
    (FDSA_BIG_TREE, made once by tests/cli/big_tree.py), or else one of the class's own."""
    shared = os.environ.get("FDSA_BIG_TREE")
    if shared and os.path.isdir(shared):
        return os.path.realpath(shared)
    base = tempfile.mkdtemp(prefix="fdsa-e2e-big-", dir=roomy_shm())
    os.chmod(base, 0o755)
    test_class.addClassCleanup(remove_tree, base)
    root = os.path.join(base, "big")
    make_big_tree(root)
    return root


def wait_until_walking(pid, root, timeout=120):
    """Waits until process `pid` has a folder below `root` open, that is until its walk of root is
    under way; False if it ended or never did within `timeout` seconds."""
    below = os.path.realpath(root) + os.sep
    fds = "/proc/%d/fd" % pid
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            names = os.listdir(fds)
        except OSError:
            return False  # the process has ended
        for fd in names:
            try:
                if os.readlink(os.path.join(fds, fd)).startswith(below):
                    return True
            except OSError:
                pass
        time.sleep(0.001)
    return False
