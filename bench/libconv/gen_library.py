#!/usr/bin/env python3
"""Writes an old-release (version bytes 1, 136) form library of N forms for the converter's
benchmark: every record kind, a scroll region that needs a value in each form, every tenth
entry deleted, the objects stored in reverse directory order.

Usage: gen_library.py OUT.TWD [--objects 2000] [--labels 0] [--no-text-lines]

--labels N adds N text items to every form (more object data, the same directory).

--no-text-lines leaves out the text line records (kind -18), which have no place in a form's
record sequence as `twdtool check` knows it, so that the library passes the checker.
"""
import argparse
import struct


def i16(v):
    return struct.pack("<h", v)


def u16(v):
    return struct.pack("<H", v)


def i32(v):
    return struct.pack("<i", v)


def u8(v):
    return struct.pack("<B", v)


def cstr(text):
    b = text.encode("cp437")
    return u16(len(b) + 1) + b + b"\0"


def raw(text, width):
    return text.encode("cp437").ljust(width, b"\0")


def rec(kind, payload):
    return i16(kind) + i32(len(payload) + 6) + payload


def form(name, n, text_lines=True, labels=0):
    r = rec(-21, raw("FM_BEGIN:", 10) + raw(name, 16))
    r += rec(-5, i16(1) + i16(2) + i16(20) + i16(70) + i16(0) + u8(0x1F) + u8(0x2F) + u8(1)
             + u8(0x3F) + i16(0) + i16(0) + i16(0))
    f = i16(1) + i16(4 + labels) + i16(1) + b"".join(i16(k) for k in range(8)) + u8(7) + u8(8)
    f += b"".join(i32(k) for k in range(6))
    f += cstr(name) + cstr("object text %d" % n) + cstr("Title of form %d" % n) + cstr("_bf")
    f += cstr("") + cstr("_ef") + cstr("") + cstr("LINKED") + cstr("") + u8(9)
    r += rec(-4, f)
    r += rec(-6, i16(-2) + i16(0) + i16(1) + i16(80) + i16(0) + u8(1) + u8(2) + u8(3) + u8(4)
             + cstr("Messages"))
    r += rec(-7, cstr("author") + cstr("dept") + cstr("1990-01-02") + cstr("v1") + i16(1))
    r += rec(-17, cstr("What form %d is for." % n))

    def item(kind):
        return rec(-9, i16(kind) + i16(2) + i16(3) + i16(2) + i16(40) + i16(0) + u16(0x10)
                   + u8(1) + u8(2) + i16(0) + i16(0) + i16(n & 0x7FFF))

    fld = i16(2) + i16(1) + i16(0) + i16(0) + i16(0) + i16(10) + i32(0x02000001) + i32(1)
    fld += b"".join(u8(k) for k in range(8)) + cstr("field%d" % n) + cstr("help") + cstr("")
    fld += cstr("_bffld") + cstr("") + cstr("") + cstr("") + cstr("") + cstr("XXXXXXXXXX")
    fld += cstr("")
    r += item(1) + rec(-11, fld) + rec(-12, cstr("initial value"))
    r += rec(-16, i16(1) + i16(2) + i16(3) + i16(4) + i16(5) + i16(6) + i16(7) + u8(8) + u8(9)
             + u8(10) + u8(11) + u8(12) + u8(2) + cstr("Choices") + cstr("*SECTION")
             + cstr("one"))
    r += rec(-15, cstr("1") + cstr("99"))
    r += rec(-14, i16(2) + i16(3) + u8(1) + u8(2) + cstr("Yes") + cstr("No"))
    r += rec(-13, cstr("Help text of the field."))
    r += item(2) + rec(-10, cstr("Label of form %d:" % n))
    if text_lines:
        r += rec(-18, cstr("a text line"))
    r += item(2) + rec(-10, cstr("Second label"))
    for k in range(labels):
        r += item(2) + rec(-10, cstr("Further label %d of form %d, a longer text" % (k, n)))
    r += item(5) + rec(-8, i16(1) + i16(2) + i16(5) + i16(6) + i16(4) + i16(30) + u8(3)
                       + u8(0xFE) + i16(0) + cstr("region%d" % n) + cstr("_rgn")
                       + cstr("region text") + i16(7) + cstr("") + cstr("r3") + cstr("")
                       + cstr("r5"))
    r += rec(-20, raw("FM_END", 7))
    return r


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--objects", type=int, default=2000)
    ap.add_argument("--labels", type=int, default=0)
    ap.add_argument("--no-text-lines", action="store_true")
    args = ap.parse_args()
    n = args.objects
    names = ["F_%05d" % k for k in range(n)]
    bodies = [form(names[k], k, not args.no_text_lines, args.labels) for k in range(n)]
    attrs = b""
    for t in range(2):
        attrs += rec(-2, bytes((k + t) & 0xFF for k in range(204)))
    attrs += rec(-19, bytes((k * 7) & 0xFF for k in range(888)))
    dir_end = 70 + 40 * n
    at = dir_end + len(attrs)
    offsets = [0] * n
    data = []
    for k in reversed(range(n)):
        offsets[k] = at
        data.append(bodies[k])
        at += len(bodies[k])
    directory = []
    live = 0
    for k in range(n):
        flags = 0x20 if k % 10 == 9 else 0
        live += flags == 0
        directory.append(rec(-3, i32(offsets[k]) + i32(len(bodies[k])) + i16(0)
                             + i16(len(names[k])) + raw(names[k], 16) + u16(flags)
                             + raw("", 4)))
    header = rec(-1, u16(0x4756) + u8(1) + u8(136) + u16(live) + u16(n) + i32(dir_end)
                 + i16(0) + bytes(50))
    with open(args.out, "wb") as f:
        f.write(header + b"".join(directory) + attrs + b"".join(data))


if __name__ == "__main__":
    main()
