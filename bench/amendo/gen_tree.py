#!/usr/bin/env python3
"""Generates the upgrade benchmark's workload: a C source tree, an upgrade table of N
entries (amendo.dat, amendo.txt) and a sed script with the same whole-word substitutions.

Usage: gen_tree.py OUTDIR [--lines 200000] [--files 40] [--entries 500] [--hit 10] [--single]
"""
import argparse
import os
import random


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("outdir")
    ap.add_argument("--lines", type=int, default=200000)
    ap.add_argument("--files", type=int, default=40)
    ap.add_argument("--entries", type=int, default=500)
    ap.add_argument("--hit", type=int, default=10, help="one line in HIT uses an old name")
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()

    rnd = random.Random(args.seed)
    src = os.path.join(args.outdir, "src")
    os.makedirs(src, exist_ok=True)
    old = ["old_api_%03d" % i for i in range(args.entries)]
    new = ["new_api_%03d" % i for i in range(args.entries)]

    with open(os.path.join(args.outdir, "amendo.dat"), "w") as f:
        for i in range(args.entries):
            f.write("%s,*SEC%03d,%s\n" % (old[i], i % 50, new[i]))
    with open(os.path.join(args.outdir, "amendo.txt"), "w") as f:
        for s in range(50):
            f.write("*SEC%03d\n=Function renamed (group %d):\n" % (s, s))
            f.write("+Only the name changed.\nThe arguments stay as they were.\n")
    with open(os.path.join(args.outdir, "subs.sed"), "w") as f:
        for i in range(args.entries):
            f.write("s/\\b%s\\b/%s/g\n" % (old[i], new[i]))

    plain = [
        "    int count_{n} = {n} * width + offset;",
        "    if (buffer[{n}] == '\\0') break;",
        "    /* step {n}: move the cursor to the next cell */",
        "    total += values[{n}] * scale; // running sum",
        "    printf(\"row %d of %d\\n\", {n}, rows);",
        "    for (i = 0; i < {n}; i++) cells[i] = fill;",
        "",
        "    struct record *rec_{n} = lookup(table, key_{n});",
    ]
    per_file = args.lines // args.files
    for fi in range(args.files):
        lines = ["#include <stdio.h>", "#include \"kit.h\"", ""]
        n = 0
        while len(lines) < per_file:
            lines.append("static int func_%d_%d(int width, int offset)" % (fi, n))
            lines.append("{")
            for _ in range(12):
                n += 1
                if rnd.randrange(args.hit) == 0:
                    k = rnd.randrange(args.entries)
                    lines.append("    result = %s(window, %d, flags);" % (old[k], n))
                else:
                    lines.append(rnd.choice(plain).format(n=n))
            lines.append("    return result;")
            lines.append("}")
            lines.append("")
        with open(os.path.join(src, "file%03d.c" % fi), "w") as f:
            f.write("\n".join(lines[:per_file]) + "\n")


if __name__ == "__main__":
    main()
