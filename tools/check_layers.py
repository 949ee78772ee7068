#!/usr/bin/env python3
"""Checks that every include under src/ points down the layers (see
docs/DEVELOPING.md): a source may include headers of its own folder and
of the folders below it only.  Prints each include that points up and
exits 1 when there is one.

usage: check_layers.py SRC_DIR
"""
import os
import re
import sys

LAYERS = ["core", "platform", "store", "console", "logimport", "compose",
          "reader", "startup"]
RANK = {name: i for i, name in enumerate(LAYERS)}
INCLUDE = re.compile(r'\s*#\s*include\s+"(\w+)/[^"]+"')


def main():
    src = sys.argv[1]
    problems = []
    for layer in sorted(os.listdir(src)):
        folder = os.path.join(src, layer)
        if not os.path.isdir(folder):
            continue
        if layer not in RANK:
            problems.append("%s: folder is in no layer" % folder)
            continue
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m or m.group(1) not in RANK:
                        continue
                    if RANK[m.group(1)] > RANK[layer]:
                        problems.append("%s:%d: %s includes %s, a higher layer"
                                        % (path, number, layer, line.strip()))
    for p in problems:
        print(p)
    print("check_layers: %d includes point up" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
