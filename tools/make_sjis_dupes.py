#!/usr/bin/env python3
"""Writes the table of Shift_JIS codes that iconv's CP932 does not give
back as they were (src/compose/sjis_dupes_table.h).

The machines of the network wrote several codes for the same character:
the NEC-selected IBM extensions (ED40-EEFC), the IBM extensions
(FA40-FC4B) and some of NEC row 13 (87xx) duplicate each other or JIS
X 0208.  CP932 decodes every one of them but encodes each character to
one code only.  The table lists every double-byte code whose character
comes back from iconv as another code, with that code; the editor
hand-over uses it to choose the code a machine kind expects for text
the member types.

The table is made with the C library's own iconv (through ctypes), the
converter the program uses at run time; a unit test checks it against
that iconv again.

usage: make_sjis_dupes.py [OUTPUT]
"""
import ctypes
import ctypes.util
import sys

libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
libc.iconv_open.restype = ctypes.c_void_p
libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.iconv.restype = ctypes.c_size_t
libc.iconv.argtypes = [ctypes.c_void_p,
                       ctypes.POINTER(ctypes.c_char_p),
                       ctypes.POINTER(ctypes.c_size_t),
                       ctypes.POINTER(ctypes.c_char_p),
                       ctypes.POINTER(ctypes.c_size_t)]
libc.iconv_close.argtypes = [ctypes.c_void_p]
FAILED = ctypes.c_size_t(-1).value


def convert(to_code, from_code, data):
    """data converted by iconv, or None when iconv refuses any of it."""
    cd = libc.iconv_open(to_code.encode(), from_code.encode())
    if cd is None or cd == FAILED:
        sys.exit("iconv cannot convert %s to %s" % (from_code, to_code))
    in_buf = ctypes.create_string_buffer(data, len(data))
    out_buf = ctypes.create_string_buffer(64)
    in_ptr = ctypes.c_char_p(ctypes.addressof(in_buf))
    in_left = ctypes.c_size_t(len(data))
    out_ptr = ctypes.c_char_p(ctypes.addressof(out_buf))
    out_left = ctypes.c_size_t(64)
    r = libc.iconv(cd, ctypes.byref(in_ptr), ctypes.byref(in_left),
                   ctypes.byref(out_ptr), ctypes.byref(out_left))
    ok = r != FAILED and in_left.value == 0
    if ok:
        ok = libc.iconv(cd, None, None, ctypes.byref(out_ptr),
                        ctypes.byref(out_left)) != FAILED
    libc.iconv_close(cd)
    return out_buf.raw[:64 - out_left.value] if ok else None


def main():
    out_path = sys.argv[1] if len(sys.argv) > 1 else "src/compose/sjis_dupes_table.h"
    leads = list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD))
    trails = list(range(0x40, 0x7F)) + list(range(0x80, 0xFD))
    valid = 0
    rows = []
    for lead in leads:
        for trail in trails:
            code = bytes([lead, trail])
            wide = convert("UTF-32LE", "CP932", code)
            if wide is None or len(wide) != 4:
                continue
            valid += 1
            back = convert("CP932", "UTF-32LE", wide)
            if back is None or len(back) != 2:
                sys.exit("%s does not come back from iconv" % code.hex())
            if back != code:
                rows.append((int.from_bytes(code, "big"),
                             int.from_bytes(back, "big"),
                             int.from_bytes(wide, "little")))
    with open(out_path, "w", encoding="utf-8") as out:
        out.write("// Made by tools/make_sjis_dupes.py from the C library's iconv;\n"
                  "// do not edit.  %d double-byte codes decode; %d of them come back\n"
                  "// from CP932 as another code.  {code, the code iconv gives back,\n"
                  "// the character}\n"
                  "// Read by sjis_dupes.cpp only.\n"
                  "#pragma once\n" % (valid, len(rows)))
        out.write("constexpr int SJIS_VALID_DOUBLE_CODES = %d;\n" % valid)
        out.write("constexpr SjisDuplicate SJIS_DUPLICATES[] = {\n")
        for code, back, char in rows:
            out.write("    {0x%04X, 0x%04X, 0x%05X},\n" % (code, back, char))
        out.write("};\n")


if __name__ == "__main__":
    main()
