#!/usr/bin/env python3
"""The Linux window's module loads whatever vm.memfd_noexec says: memory files that must ask for
execution (1), memory files that may not ask (2), with or without a private folder for a file. Each case runs in a new PID namespace whose setting no other process sees;
a display that does not exist shows whether the module loaded ("cannot open the display") or not.

Usage: python3 test_window_module.py BINARY [unittest options]"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402

LOADED = "No window could be opened (cannot open the display)"


def run(noexec, runtime_dir):
    home = tempfile.mkdtemp(prefix="fdsa-module-")
    try:
        fake = os.path.join(home, "bin")
        os.mkdir(fake)
        with open(os.path.join(fake, "xdg-open"), "w") as f:
            f.write("#!/bin/sh\nexit 0\n")
        os.chmod(os.path.join(fake, "xdg-open"), 0o755)
        env = {k: v for k, v in os.environ.items() if k != "WAYLAND_DISPLAY"}
        env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, "data"), DISPLAY=":9876",
                   PATH=fake + os.pathsep + os.environ.get("PATH", ""))
        env.pop("XDG_RUNTIME_DIR", None)
        if runtime_dir:
            env["XDG_RUNTIME_DIR"] = runtime_dir
        script = ('echo %d > /proc/sys/vm/memfd_noexec || exit 90\n'
                  'exec "$0" & pid=$!\nsleep 1\n'
                  'i=0; while [ $i -lt 300 ] && ! grep -q "opens in a browser" "$1"; do sleep 0.1; i=$((i+1)); done\n'
                  'kill $pid; wait $pid\n' % noexec)
        out = os.path.join(home, "out")
        with open(out, "w") as o:
            p = subprocess.run(["unshare", "--pid", "--fork", "--mount-proc", "sh", "-c",
                                'exec > "$1"; ' + script, common.BIN, out],
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env, timeout=120)
        with open(out) as f:
            return p.returncode, f.read(), p.stderr.decode()
    finally:
        shutil.rmtree(home, True)


class MemfdNoexec(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not shutil.which("unshare"):
            raise unittest.SkipTest("no unshare")
        code, out, err = run(0, None)
        if code == 90 or "unshare" in err:
            raise unittest.SkipTest("no PID namespace with its own vm.memfd_noexec here: " + err.strip())
        if LOADED not in out:
            raise unittest.SkipTest("this build has no window module: " + out.strip())

    def test_module_loads_and_says_why_not(self):
        runtime = tempfile.mkdtemp(prefix="fdsa-runtime-")
        self.addCleanup(shutil.rmtree, runtime, True)
        os.chmod(runtime, 0o700)
        cases = [
            # vm.memfd_noexec, $XDG_RUNTIME_DIR, what the program says
            (1, None, LOADED),                 # the memory file asks for execution
            (2, runtime, LOADED),              # a nameless private file instead
            (2, None, LOADED),
        ]
        for noexec, folder, want in cases:
            with self.subTest(noexec=noexec, runtime=folder):
                code, out, err = run(noexec, folder)
                self.assertIn(want, out, err)
                if folder:
                    self.assertEqual(os.listdir(folder), [], "nothing left in the private folder")


if __name__ == "__main__":
    common.main(sys.argv)
