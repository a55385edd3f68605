#!/usr/bin/env python3
"""Makes or removes the big folder tree that one test run shares (see common.big_tree).

Usage: python3 tests/cli/big_tree.py make|remove LINK

`make` builds the tree in a new folder (in /dev/shm when it has room) and points the symbolic
link LINK at it; `remove` removes the tree and the link."""
import os
import sys
import tempfile

from common import make_big_tree, remove_tree, roomy_shm


def remove(link):
    if os.path.islink(link):
        remove_tree(os.path.dirname(os.path.realpath(link)))
        os.unlink(link)


def main(argv):
    if len(argv) != 3 or argv[1] not in ("make", "remove"):
        sys.stderr.write("usage: big_tree.py make|remove LINK\n")
        return 2
    link = os.path.abspath(argv[2])
    remove(link)
    if argv[1] == "make":
        os.umask(0o022)
        base = tempfile.mkdtemp(prefix="fdsa-big-tree-", dir=roomy_shm())
        os.chmod(base, 0o755)
        make_big_tree(os.path.join(base, "big"))
        os.symlink(os.path.join(base, "big"), link)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
