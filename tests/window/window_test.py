#!/usr/bin/env python3
"""The Linux window under Xvfb, driven like a user with xdotool.

Starts the real program in window mode on a private X server, checks the window's title and size,
that the page drew its header, that a path typed into the page scans to the end, that a folder
dropped on the window is scanned, that a scan file chosen in the open dialog or dropped on the
window is opened, that the views of every file work in the window (the files row opened and paged,
a file tile clicked, the map coloured by file type with its legend, a search refined while
typing), and that closing the window while a scan runs ends the program with exit code 0.
Usage: window_test.py PROGRAM X_HELPER
"""
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

PROGRAM, X_HELPER = sys.argv[1], sys.argv[2]
TITLE = "Ferncove Disk Space Analyzer \u00b7 free"
BACKGROUND = (248, 250, 252)
SCREEN = (1600, 1000)
# Where the window puts the path box at 1280 x 820 (the page's toolbar, below the header).
PATH_BOX = (345, 100)
# Deadlines for things that happen "soon"; none of them is a measure of speed.
WAIT = 90
# WebKit under Xvfb: no GPU, so no compositing.
WEBKIT_ENV = {"WEBKIT_DISABLE_COMPOSITING_MODE": "1", "LIBGL_ALWAYS_SOFTWARE": "1"}

failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def wait_for(what, probe, timeout=WAIT, every=0.25):
    end = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError("gave up waiting for " + what)
        time.sleep(every)


def start_xvfb():
    r, w = os.pipe()
    proc = subprocess.Popen(
        ["Xvfb", "-displayfd", str(w), "-screen", "0", "%dx%dx24" % SCREEN, "-nolisten", "tcp", "-noreset"],
        pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        ready, _, _ = select.select([r], [], [], WAIT)
        if not ready:
            raise AssertionError("Xvfb did not start")
        chunk = os.read(r, 16)
        if not chunk:
            raise AssertionError("Xvfb ended at start")
        number += chunk
    os.close(r)
    return proc, ":" + number.decode().strip()


class Session:
    """One run of the program: its environment, its address line and its window."""

    def __init__(self, env, args=()):
        self.env = env
        self.proc = subprocess.Popen([PROGRAM, *args], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        line = self.read_line()
        check(line.startswith("http://127.0.0.1:") and "token=" in line, "the address line: " + line)
        self.base = line.split("/?")[0]
        self.token = line.split("token=")[1]
        self.events = Events(self.base, self.token)
        self.window = wait_for("the window", self.find_window)

    def read_line(self):
        ready, _, _ = select.select([self.proc.stdout], [], [], WAIT)
        if not ready:
            raise AssertionError("the program printed no address line in window mode")
        return self.proc.stdout.readline().decode().strip()

    def find_window(self):
        out = x(self.env, "xdotool", "search", "--name", "^Ferncove Disk Space Analyzer .* free$", check=False)
        for window in out.split():
            # GTK also names its hidden group leader; the window is the one on screen.
            if "IsViewable" in x(self.env, "xwininfo", "-id", window, check=False):
                return window
        return None

    def call(self, op, *args):
        req = urllib.request.Request(self.base + "/api/" + op, data=json.dumps(list(args)).encode(),
                                     headers={"Authorization": "Bearer " + self.token,
                                              "Content-Type": "application/json"})
        with urllib.request.urlopen(req, timeout=WAIT) as resp:
            return json.load(resp)

    def wait_event(self, name, after=0):
        """The payload of the first event `name` at or after index `after` of the stream."""
        def probe():
            for ev, data in self.events.since(after):
                if ev == name:
                    return (data,)
            return None
        return wait_for('the "%s" event' % name, probe)[0]

    def close_window(self):
        x(self.env, X_HELPER, "close", self.window)
        try:
            return self.proc.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            return None


class Events:
    """The bridge's event stream, read on a thread of its own."""

    def __init__(self, base, token):
        self.lock = threading.Lock()
        self.seen = []
        req = urllib.request.Request(base + "/api/events", headers={"Authorization": "Bearer " + token})
        self.resp = urllib.request.urlopen(req, timeout=WAIT * 10)
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        name = None
        try:
            for raw in self.resp:
                line = raw.decode().rstrip("\r\n")
                if line.startswith("event:"):
                    name = line[6:].strip()
                elif line.startswith("data:") and name:
                    with self.lock:
                        self.seen.append((name, json.loads(line[5:].strip())))
                    name = None
        except (OSError, ValueError):
            pass

    def count(self):
        with self.lock:
            return len(self.seen)

    def since(self, index):
        with self.lock:
            return list(self.seen[index:])


def x(env, *cmd, check=True):
    res = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=WAIT)
    if check and res.returncode != 0:
        raise AssertionError("%s failed: %s" % (cmd[0], res.stderr.decode()))
    return res.stdout.decode()


def screenshot(env, window):
    """The window's pixels as (width, height, bytes of RGB)."""
    # 8 bits a channel: ImageMagick writes 16 by default.
    data = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"], env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=WAIT).stdout
    parts = data.split(maxsplit=4)
    if len(parts) < 5 or parts[0] != b"P6" or parts[3] != b"255":
        return None
    return int(parts[1]), int(parts[2]), parts[4]


def drawn_pixels(shot, top, bottom):
    """Pixels of the rows [top, bottom) that differ clearly from the loading background."""
    width, _, rgb = shot
    count = 0
    for y in range(top, bottom):
        row = rgb[y * width * 3:(y + 1) * width * 3]
        for i in range(0, len(row), 3):
            if sum(abs(row[i + k] - BACKGROUND[k]) for k in range(3)) > 60:
                count += 1
    return count


def make_tree(root, files):
    os.makedirs(root, exist_ok=True)
    for i in range(files):
        sub = os.path.join(root, "d%02d" % (i % 10))
        os.makedirs(sub, exist_ok=True)
        with open(os.path.join(sub, "f%04d.bin" % i), "wb") as f:
            f.write(b"x" * (1000 + i))


def wait_drawn(session):
    """Waits until the page has drawn its header over the loading background; the screenshot."""
    def probe():
        shot = screenshot(session.env, session.window)
        return shot if shot and drawn_pixels(shot, 0, 50) > 300 else None
    return wait_for("the page's header", probe)


def keep_shot(env, window, name):
    """Saves a screenshot for a look by eye when FDSA_WINDOW_SHOTS names a folder."""
    folder = os.environ.get("FDSA_WINDOW_SHOTS")
    if folder:
        subprocess.run(["import", "-window", window, os.path.join(folder, name)], env=env, timeout=WAIT)


def scanned_root(session, after):
    """Waits for the scan that ends after event `after` and answers its root and file count."""
    def probe():
        for ev, data in session.events.since(after):
            if ev == "failed":
                raise AssertionError("the scan failed: %s" % data)
            if ev == "done":
                return (True,)
        return None
    wait_for("the scan's end", probe)
    summary = session.call("Summary")["result"]
    return summary["RootPath"], summary["Root"]["Files"]


def run_typed_scan(env, tree):
    """The window's looks, and a scan typed into the page's path box."""
    s = Session(env)
    name = x(env, "xprop", "-id", s.window, "_NET_WM_NAME")
    check(('"%s"' % TITLE) in name, "the title is " + TITLE)
    info = x(env, "xwininfo", "-id", s.window)
    check("Width: 1280" in info and "Height: 820" in info, "the window is 1280 x 820")
    hints = x(env, "xprop", "-id", s.window, "WM_NORMAL_HINTS")
    check("minimum size: 900 by 560" in hints, "the window's minimum size is 900 x 560")

    shot = wait_drawn(s)
    check(True, "the page drew its header")
    # The drive cards fill the lower half of the start view once Drives has answered.
    check(wait_for("the drive cards", lambda: drawn_pixels(screenshot(env, s.window), 360, 490) > 2000),
          "the page shows the drives")
    keep_shot(env, s.window, "start.png")

    after = s.events.count()
    x(env, "xdotool", "mousemove", "--window", s.window, str(PATH_BOX[0]), str(PATH_BOX[1]), "click", "1")
    x(env, "xdotool", "type", "--delay", "20", tree)
    x(env, "xdotool", "key", "Return")
    root, files = scanned_root(s, after)
    check(root == tree and files == 300, "the typed folder was scanned: %s, %d files" % (root, files))
    keep_shot(env, s.window, "result.png")
    check(s.close_window() == 0, "closing the window ends the program with 0")


def run_start_path_and_close(env, tree):
    """A folder on the command line reaches the page through Info; closing during a scan."""
    s = Session(env, [tree])
    root, files = scanned_root(s, 0)
    check(root == tree and files == 300, "the start folder was scanned through Info: %s" % root)
    after = s.events.count()
    started = s.call("StartScan", "/", {"Owners": True, "Dupes": True, "Remember": False})
    check(started == {"result": None, "of": 1}, "a long scan started: %s" % started)
    s.wait_event("progress", after)
    busy = s.call("StartScan", "/", {"Owners": False, "Dupes": False, "Remember": False})
    check(busy.get("error") == "a scan is already running", "the scan runs when the window is closed")
    check(s.close_window() == 0, "closing the window during a scan ends the program with 0")


class DragSource:
    """The helper's window, offering `files` to drag; drop() drags them onto the program's window."""

    def __init__(self, env, files):
        self.env = env
        self.proc = subprocess.Popen([X_HELPER, "drag", "1400", "100", *files], env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        check(self.proc.stdout.readline().strip() == b"ready", "the drag source is up")
        wait_for("the drag source's window",
                 lambda: x(env, "xdotool", "search", "--name", "^fdsa drag source$", check=False).strip())

    def drop(self):
        x(self.env, "xdotool", "mousemove", "1480", "180", "mousedown", "1")
        for step in range(1, 11):
            x(self.env, "xdotool", "mousemove", str(1480 - step * 90), str(180 + step * 25))
            time.sleep(0.05)
        x(self.env, "xdotool", "mouseup", "1")

    def close(self):
        """What the helper printed."""
        if self.proc.poll() is None:
            self.proc.terminate()
        try:
            return self.proc.communicate(timeout=WAIT)[0].decode()
        finally:
            if self.proc.poll() is None:
                self.proc.kill()
                self.proc.wait()


def run_drop(env, tmp, tree):
    """Files dragged from another program onto the window: the first one's folder is scanned."""
    folder = os.path.join(tmp, "dropped été #1%")
    make_tree(folder, 20)
    dropped_file = os.path.join(folder, "d03", "f0003.bin")
    s = Session(env)
    wait_drawn(s)
    source = DragSource(env, [dropped_file, tree])
    try:
        after = s.events.count()
        source.drop()
        dropped = s.wait_event("dropped", after)
        check(dropped == os.path.join(folder, "d03"), "the drop names the dropped file's folder: %s" % dropped)
        root, files = scanned_root(s, after)
        check(root == os.path.join(folder, "d03") and files == 2, "the dropped folder was scanned: %s" % root)
    finally:
        said = source.close()
    check("deleted" not in said, "the drop was a copy: the source was not asked to delete")
    check(s.close_window() == 0, "closing the window ends the program with 0")


def run_open_scan_file(env, tmp, tree):
    """A scan file chosen in the window's open dialog, and one dropped on the window, are opened."""
    exported = os.path.join(tmp, "exported scan.json.zst")
    subprocess.run([PROGRAM, "-scan", tree, "-q", "-export", exported], env=env, check=True, timeout=WAIT)
    s = Session(env)
    wait_drawn(s)
    after = s.events.count()
    answer = {}
    # What the start view's "Open scan file…" calls; the call waits for the dialog.
    caller = threading.Thread(target=lambda: answer.update(s.call("OpenScanFile", "")), daemon=True)
    caller.start()
    dialog = wait_for("the open dialog",
                      lambda: x(env, "xdotool", "search", "--name", "^Open a scan file$", check=False).split())
    time.sleep(1)  # the dialog takes keys once it is drawn
    # No window manager: the dialog gets the focus by hand. Ctrl+L opens its location box first:
    # a typed "/" opens it too, but the keys typed while it appears can be lost on a busy machine.
    x(env, "xdotool", "windowfocus", "--sync", dialog[-1])
    x(env, "xdotool", "key", "ctrl+l")
    time.sleep(0.5)
    x(env, "xdotool", "type", "--delay", "20", exported)
    time.sleep(0.5)
    x(env, "xdotool", "key", "Return")
    caller.join(WAIT)
    check(answer.get("result") == exported, "the open dialog answers the chosen file: %s" % answer)
    root, files = scanned_root(s, after)
    summary = s.call("Summary")["result"]
    check(root == tree and files == 300 and summary["ScanFile"] == exported,
          "the chosen scan file was opened: %s, %d files, from %s" % (root, files, summary["ScanFile"]))

    # Dropped: the first file is a scan file, so it is opened rather than its folder scanned.
    dropped = os.path.join(tmp, "dropped.json")
    subprocess.run([PROGRAM, "-scan", os.path.join(tree, "d01"), "-q", "-export", dropped], env=env, check=True,
                   timeout=WAIT)
    source = DragSource(env, [dropped, tree])
    try:
        after = s.events.count()
        source.drop()
        check(s.wait_event("droppedScanFile", after) == dropped, "the drop names the scan file")
        root, files = scanned_root(s, after)
        summary = s.call("Summary")["result"]
        check(root == os.path.join(tree, "d01") and files == 30 and summary["ScanFile"] == dropped,
              "the dropped scan file was opened: %s, %d files" % (root, files))
    finally:
        source.close()
    check(s.close_window() == 0, "closing the window ends the program with 0")


# Where the page puts things in the result view at 1280 x 820 (one folder scanned, no notes).
FILES_ROW = (160, 332)      # the folder tree's second row: the scanned folder's files row
MAP_TAB = (118, 244)
MAP_SPOT = (300, 420)       # inside the map's largest box, drawn first at its top left
MAP_BAR = ((340, 1000), 283)  # the map's bar, where a clicked tile's file is named
TYPE_BUTTON = (1232, 285)   # "Colour by: folder | file type": file type
LEGEND_ROWS = (296, 330)    # the legend's line under the map's bar
FIND_BOX = (1150, 244)
FOUND_ROW = (300, 352)      # the Found tab's first row


def click(env, window, at, button="1"):
    x(env, "xdotool", "mousemove", "--window", window, str(at[0]), str(at[1]), "click", button)


def clipboard(env):
    res = subprocess.run([X_HELPER, "clipboard"], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         timeout=WAIT)
    return res.stdout.decode() if res.returncode == 0 else None


def copies(env, expect, keys=(), right_click=None, window=None, tries=40):
    """Sends `keys`, opens the right-click menu (the menu key, or a right click at a point of the
    window) and chooses "Copy path"; again until the clipboard holds `expect` or the tries run out."""
    for _ in range(tries):
        if keys:
            x(env, "xdotool", "key", "--delay", "80", *keys)
        if right_click:
            click(env, window, right_click, "3")
        else:
            x(env, "xdotool", "key", "shift+F10")
        time.sleep(0.3)
        # The menu takes the focus on its first item; the second is "Copy path".
        x(env, "xdotool", "key", "--delay", "80", "Down", "Return")
        end = time.monotonic() + 1.5
        while time.monotonic() < end:
            if clipboard(env) == expect:
                return True
            time.sleep(0.2)
        x(env, "xdotool", "key", "Escape")
    print("  the clipboard holds %r" % clipboard(env))
    return False


def type_in_find(env, window, text, more):
    """Types `more` at the end of the search box, which holds `text`. A key lost on the way (seen
    under Xvfb on a busy machine) is made good by typing the whole again; true once the box holds
    the whole, as read back through the clipboard."""
    click(env, window, FIND_BOX)
    x(env, "xdotool", "key", "End")
    x(env, "xdotool", "type", "--delay", "60", more)
    for _ in range(5):
        time.sleep(0.5)
        x(env, "xdotool", "key", "--delay", "80", "ctrl+a", "ctrl+c")
        time.sleep(0.3)
        if clipboard(env) == text + more:
            x(env, "xdotool", "key", "End")
            return True
        x(env, "xdotool", "key", "ctrl+a")
        x(env, "xdotool", "type", "--delay", "60", text + more)
    return False


def pixel(shot, at):
    width, _, rgb = shot
    i = (at[1] * width + at[0]) * 3
    return tuple(rgb[i:i + 3])


def run_files_views(env, tmp):
    """The views of every file, in the window: the files row opened and paged, a file tile
    clicked, colour by file type with its legend, and a search refined while typing."""
    tree = os.path.join(tmp, "files tree")
    os.makedirs(tree)
    for i in range(1200):
        with open(os.path.join(tree, "f%04d.bin" % i), "wb") as f:
            f.write(b"x" * (1000 + i))
    with open(os.path.join(tree, "big.iso"), "wb") as f:
        f.truncate(64 << 20)
    for name, size in (("zeta.log", 9500), ("alpha-one.txt", 9000), ("alphabet.txt", 8000)):
        with open(os.path.join(tree, name), "wb") as f:
            f.write(b"z" * size)
    s = Session(env, [tree])
    root, files = scanned_root(s, 0)
    check(root == tree and files == 1204, "the folder of 1,204 files was scanned: %s, %d files" % (root, files))
    wait_for("the folder tree", lambda: drawn_pixels(screenshot(env, s.window), FILES_ROW[1] - 8, FILES_ROW[1] + 8) > 200)
    keep_shot(env, s.window, "files-tree.png")

    # The files row opens into the folder's files, largest first; its more row pages on to the last.
    click(env, s.window, FILES_ROW)
    x(env, "xdotool", "key", "Return")
    wait_for("the folder's files", lambda: drawn_pixels(screenshot(env, s.window), 700, 780) > 2000)
    keep_shot(env, s.window, "files-open.png")
    check(copies(env, os.path.join(tree, "zeta.log"), keys=("Home", "Down", "Down", "Down")),
          "the files row opened into its files, largest first: the second is zeta.log")
    x(env, "xdotool", "key", "--delay", "80", "End", "Return")
    check(copies(env, os.path.join(tree, "f0000.bin"), keys=("End",)),
          "the more row paged on to the smallest file")
    keep_shot(env, s.window, "files-paged.png")

    # The map of the folder: its largest file is a tile of its own, at the map's top left.
    click(env, s.window, MAP_TAB)
    wait_for("the map", lambda: drawn_pixels(screenshot(env, s.window), MAP_SPOT[1] - 5, MAP_SPOT[1] + 5) > 2000)
    time.sleep(1)
    bar = lambda shot: [pixel(shot, (px, MAP_BAR[1])) for px in range(*MAP_BAR[0])]
    unclicked = bar(screenshot(env, s.window))
    click(env, s.window, MAP_SPOT)
    check(wait_for("the clicked file in the map's bar", lambda: bar(screenshot(env, s.window)) != unclicked, timeout=10),
          "clicking the tile names its file in the map's bar")
    check(copies(env, os.path.join(tree, "big.iso"), right_click=MAP_SPOT, window=s.window),
          "the map's largest box is the file big.iso, with a file's right-click menu")
    by_folder = pixel(screenshot(env, s.window), MAP_SPOT)
    click(env, s.window, TYPE_BUTTON)
    time.sleep(1)
    shot = screenshot(env, s.window)
    keep_shot(env, s.window, "map-by-type.png")
    by_type = pixel(shot, (MAP_SPOT[0], MAP_SPOT[1] + 40))
    check(by_type != by_folder, "coloured by file type, the tile changes colour: %s to %s" % (by_folder, by_type))
    legend = [(px, py) for py in range(*LEGEND_ROWS) for px in range(0, 600) if pixel(shot, (px, py)) == by_type]
    check(len(legend) >= 20, "the legend shows the tile's colour (%d pixels)" % len(legend))

    # A search refined while typing: each pause shows the matches of what is typed so far.
    check(type_in_find(env, s.window, "", "alpha"), 'the search box holds "alpha"')
    check(copies(env, os.path.join(tree, "alpha-one.txt"), right_click=FOUND_ROW, window=s.window),
          'searching "alpha" lists alpha-one.txt first')
    check(type_in_find(env, s.window, "alpha", "b"), 'the search box holds "alphab"')
    check(copies(env, os.path.join(tree, "alphabet.txt"), right_click=FOUND_ROW, window=s.window),
          'typing on to "alphab" lists alphabet.txt first')
    keep_shot(env, s.window, "found.png")
    check(s.close_window() == 0, "closing the window ends the program with 0")


def main():
    tmp = tempfile.mkdtemp(prefix="fdsa-window-")
    xvfb = None
    try:
        xvfb, display = start_xvfb()
        home = os.path.join(tmp, "home")
        run = os.path.join(tmp, "run")
        os.makedirs(home)
        os.makedirs(run, mode=0o700)
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "DISPLAY": display,
            "HOME": home,
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_RUNTIME_DIR": run,
            "LANG": "C.UTF-8",
            "NO_AT_BRIDGE": "1",
        }
        env.update(WEBKIT_ENV)
        tree = os.path.join(tmp, "tree one")
        make_tree(tree, 300)
        run_typed_scan(env, tree)
        run_drop(env, tmp, tree)
        run_open_scan_file(env, tmp, tree)
        run_files_views(env, tmp)
        run_start_path_and_close(env, tree)
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
        shutil.rmtree(tmp, ignore_errors=True)
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all window checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
