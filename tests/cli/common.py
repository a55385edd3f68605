"""Helpers shared by the console end-to-end tests (tests/cli/e2e*.py): the console's number texts,
how a path appears in a report, reading the JSON report, and removing a scratch tree."""
import json
import os
import subprocess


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
