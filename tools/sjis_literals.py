#!/usr/bin/env python3
"""Copies a source tree, rewriting string and character literals as
Shift_JIS (CP932) byte escapes.

gcc stores narrow literals as Shift_JIS by itself (-fexec-charset=CP932);
clang cannot, so the clang builds (the fuzz targets) compile a copy made
by this script.  Comments and code outside literals are copied as they
are; raw string literals are not used in the sources.

usage: sjis_literals.py SOURCE_DIR DEST_DIR
"""
import os
import sys


def escape_literal_body(body):
    out = []
    prev_was_hex = False
    for ch in body:
        if ord(ch) < 0x80:
            if prev_was_hex and ch in "0123456789abcdefABCDEF":
                out.append('" "')  # end the escape before a hex digit
            out.append(ch)
            prev_was_hex = False
        else:
            for b in ch.encode("cp932"):
                out.append("\\x%02X" % b)
            prev_was_hex = True
    return "".join(out)


def convert(text):
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c == "/" and text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(text[i:j])
            i = j
        elif c == "/" and text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(text[i:j])
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            body = text[i + 1:j]
            if c == "'" and any(ord(x) >= 0x80 for x in body):
                raise SystemExit("non-ASCII character literal: %r" % body)
            out.append(c + escape_literal_body(body) + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def main():
    src, dst = sys.argv[1], sys.argv[2]
    # Files that are gone from the source go from the copy too.
    for root, _, files in os.walk(dst):
        rel = os.path.relpath(root, dst)
        for name in files:
            if not os.path.exists(os.path.join(src, rel, name)):
                os.remove(os.path.join(root, name))
    for root, _, files in os.walk(src):
        rel = os.path.relpath(root, src)
        os.makedirs(os.path.join(dst, rel), exist_ok=True)
        for name in files:
            s = os.path.join(root, name)
            d = os.path.join(dst, rel, name)
            if name.endswith((".cpp", ".h")):
                with open(s, encoding="utf-8") as f:
                    text = convert(f.read())
                old = None
                if os.path.exists(d):
                    with open(d, encoding="utf-8") as f:
                        old = f.read()
                if old != text:
                    with open(d, "w", encoding="utf-8") as f:
                        f.write(text)


if __name__ == "__main__":
    main()
