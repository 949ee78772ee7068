#!/usr/bin/env python3
"""Checks that the sources under src/ point down the layers (see
docs/DEVELOPING.md), in two ways:

- every include ("folder/name.h", "../folder/name.h", "name.h") is
  resolved as the compiler resolves it (beside the including file first,
  then from src/) and must name a file of the including file's layer or
  of a layer below it;
- with --objects, every object file (its layer is the folder after the
  last "src/" in its path) may refer only to symbols that some object of
  its own layer or of a layer below defines: a forward declaration of a
  higher layer's function passes the include check but not this one.
  The three ends (fatal_exit, final_exit, out_of_memory), which start-up
  defines for every layer, are the only calls allowed to point up.

Prints each reference that points up and exits 1 when there is one.

usage: check_layers.py SRC_DIR [--nm NM] [--objects OBJECT ...]
"""
import os
import re
import subprocess
import sys

LAYERS = ["core", "platform", "store", "console", "logimport", "compose",
          "reader", "startup"]
RANK = {name: i for i, name in enumerate(LAYERS)}
INCLUDE = re.compile(r'\s*#\s*include\s+"([^"]+)"')
# Declared in core/ends.h, defined by start-up, taken by every layer.
ENDS = {"fatal_exit", "final_exit", "out_of_memory"}


def layer_of(path, src):
    """The layer folder a path under src lies in, or None."""
    rel = os.path.relpath(os.path.realpath(path), os.path.realpath(src))
    if rel.startswith(".."):
        return None
    return rel.split(os.sep)[0]


def resolve(include, including, src):
    """The file an include names: beside the including file, then from
    src/ (the include path every source is compiled with)."""
    for base in (os.path.dirname(including), src):
        candidate = os.path.normpath(os.path.join(base, include))
        if os.path.isfile(candidate):
            return candidate
    # Not found: judge it by where it would be from src/.
    return os.path.normpath(os.path.join(src, include))


def check_includes(src):
    problems = []
    for layer in sorted(os.listdir(src)):
        folder = os.path.join(src, layer)
        if not os.path.isdir(folder):
            continue
        if layer not in RANK:
            problems.append("%s: folder is in no layer" % folder)
            continue
        for root, _, names in os.walk(folder):
            for name in sorted(names):
                path = os.path.join(root, name)
                with open(path, encoding="utf-8") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = layer_of(resolve(m.group(1), path, src), src)
                        if target in RANK and RANK[target] > RANK[layer]:
                            problems.append("%s:%d: %s includes %s, a higher layer"
                                            % (path, number, layer, line.strip()))
    return problems


def object_layer(path):
    parts = os.path.normpath(path).split(os.sep)
    for i in range(len(parts) - 2, -1, -1):
        if parts[i] == "src" and parts[i + 1] in RANK:
            return parts[i + 1]
    return None


def symbols(nm, path):
    """(defined, undefined) symbol names of one object file."""
    out = subprocess.run([nm, "-P", path], check=True, capture_output=True,
                         text=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        fields = line.split()
        if len(fields) < 2:
            continue
        name, kind = fields[0], fields[1]
        if kind in ("U", "w", "v"):
            undefined.add(name)
        else:
            defined.add(name)
    return defined, undefined


def check_objects(nm, objects):
    problems = []
    layered = [(o, object_layer(o)) for o in objects]
    layered = [(o, l) for o, l in layered if l]
    if not layered:
        return ["no object file lies under a layer folder"]
    table = {}
    defined_in = {}
    for path, layer in layered:
        defined, undefined = symbols(nm, path)
        table[path] = undefined
        for name in defined:
            defined_in.setdefault(name, set()).add(RANK[layer])
    for path, layer in layered:
        for name in sorted(table[path]):
            ranks = defined_in.get(name)
            if not ranks or name in ENDS or min(ranks) <= RANK[layer]:
                continue
            higher = LAYERS[min(ranks)]
            problems.append("%s: %s refers to %s, defined in %s only"
                            % (path, layer, demangle(name), higher))
    return problems


def demangle(name):
    try:
        return subprocess.run(["c++filt", name], check=True, capture_output=True,
                              text=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return name


def main():
    args = sys.argv[1:]
    if not args:
        print(__doc__)
        return 2
    src = args.pop(0)
    nm = "nm"
    objects = None
    while args:
        a = args.pop(0)
        if a == "--nm" and args:
            nm = args.pop(0)
        elif a == "--objects":
            objects = args
            args = []
        else:
            print("check_layers: unknown argument %s" % a)
            return 2
    problems = check_includes(src)
    includes = len(problems)
    if objects is not None:
        problems += check_objects(nm, objects)
    for p in problems:
        print(p)
    print("check_layers: %d includes point up" % includes)
    if objects is not None:
        print("check_layers: %d symbol references point up (%d objects)"
              % (len(problems) - includes, len(objects)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
