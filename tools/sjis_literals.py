#!/usr/bin/env python3
"""Shift_JIS string literals for compilers that cannot store them.

gcc stores narrow literals as Shift_JIS by itself (-fexec-charset=CP932,
converted by glibc's iconv); clang cannot, so the clang builds (the fuzz
targets) compile a copy made by this script, whose literals are CP932
byte escapes made by Python's codec.  The two converters differ on a few
characters (glibc turns the yen sign into 0x5C, the overline into 0x7E,
the em dash into the horizontal bar; Python refuses them), so --check
makes sure no literal holds one: then both builds store the same bytes.

Comments and code outside literals are copied as they are; raw string
literals are not used in the sources.

usage: sjis_literals.py SOURCE_DIR DEST_DIR
       sjis_literals.py --check DIR_OR_FILE ...
"""
import ctypes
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


def pieces(text):
    """Splits C++ source into ("code", text) and ("literal", quote, body,
    offset) pieces; comments and UTF-8 or wide literals count as code."""
    i, n = 0, len(text)
    start = 0
    while i < n:
        c = text[i]
        if c == "/" and text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif c == "/" and text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
        elif c in "\"'":
            if start < i:
                yield ("code", text[start:i])
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            k = i
            while k > 0 and (text[k - 1].isalnum() or text[k - 1] == "_"):
                k -= 1
            if text[k:i] in ("u8", "u", "U", "L"):
                # UTF-8 and wide literals are not stored as Shift_JIS.
                yield ("code", text[i:j + 1])
            else:
                yield ("literal", c, text[i + 1:j], i)
            i = j + 1
            start = i
        else:
            i += 1
    if start < n:
        yield ("code", text[start:n])


def convert(text):
    out = []
    for p in pieces(text):
        if p[0] == "code":
            out.append(p[1])
            continue
        _, quote, body, _ = p
        if quote == "'" and any(ord(x) >= 0x80 for x in body):
            raise SystemExit("non-ASCII character literal: %r" % body)
        out.append(quote + escape_literal_body(body) + quote)
    return "".join(out)


class GlibcCp932:
    """UTF-8 to CP932 through glibc's iconv, the converter gcc uses."""

    def __init__(self):
        libc = ctypes.CDLL(None)
        libc.iconv_open.restype = ctypes.c_void_p
        libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        pp = ctypes.POINTER(ctypes.c_char_p)
        sp = ctypes.POINTER(ctypes.c_size_t)
        libc.iconv.argtypes = [ctypes.c_void_p, pp, sp, pp, sp]
        libc.iconv.restype = ctypes.c_size_t
        self.cd = libc.iconv_open(b"CP932", b"UTF-8")
        if self.cd in (None, ctypes.c_void_p(-1).value):
            raise SystemExit("glibc iconv has no CP932 converter")
        self.libc = libc

    def encode(self, ch):
        """The bytes of ch, or None when glibc has no CP932 form for it."""
        src = ch.encode("utf-8")
        inbuf = ctypes.c_char_p(src)
        inleft = ctypes.c_size_t(len(src))
        out = ctypes.create_string_buffer(16)
        outbuf = ctypes.cast(out, ctypes.c_char_p)
        outleft = ctypes.c_size_t(16)
        self.libc.iconv(self.cd, None, None, None, None)
        r = self.libc.iconv(self.cd, ctypes.byref(inbuf), ctypes.byref(inleft),
                            ctypes.byref(outbuf), ctypes.byref(outleft))
        if r == ctypes.c_size_t(-1).value or inleft.value:
            return None
        return out.raw[:16 - outleft.value]


def python_cp932(ch):
    try:
        return ch.encode("cp932")
    except UnicodeEncodeError:
        return None


def shown(b):
    return "none" if b is None else " ".join("%02X" % x for x in b)


def check_file(path, glibc):
    """Messages for every literal character the two converters store
    differently (or one of them cannot store), and for non-ASCII
    character literals."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    problems = []
    for p in pieces(text):
        if p[0] != "literal":
            continue
        _, quote, body, offset = p
        line = text.count("\n", 0, offset) + 1
        if quote == "'" and any(ord(x) >= 0x80 for x in body):
            problems.append("%s:%d: non-ASCII character literal %r"
                            % (path, line, body))
            continue
        for k, ch in enumerate(body):
            if ord(ch) < 0x80:
                continue
            here = line + body.count("\n", 0, k)
            py, gl = python_cp932(ch), glibc.encode(ch)
            if py is None or py != gl:
                problems.append(
                    "%s:%d: %r (U+%04X) is stored as %s by gcc (glibc CP932)"
                    " but as %s by the escape copy (Python cp932); write the"
                    " Shift_JIS character meant instead, or a \\x escape"
                    % (path, here, ch, ord(ch), shown(gl), shown(py)))
    return problems


def check(dirs):
    glibc = GlibcCp932()
    problems = []
    files = 0
    for top in dirs:
        if os.path.isfile(top):
            files += 1
            problems += check_file(top, glibc)
            continue
        for root, _, names in os.walk(top):
            for name in sorted(names):
                if name.endswith((".cpp", ".h")):
                    files += 1
                    problems += check_file(os.path.join(root, name), glibc)
    for p in problems:
        print(p)
    print("sjis_literals: %d files, %d problems" % (files, len(problems)))
    return 1 if problems else 0


def copy_tree(src, dst):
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


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "--check":
        sys.exit(check(sys.argv[2:]))
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    copy_tree(sys.argv[1], sys.argv[2])


if __name__ == "__main__":
    main()
