#!/usr/bin/env python3
"""make_cell_dump.py READER WORKBOOK OUT: the Linux workbook reader's output (qev_xls_reader) as the
test automation server's cell dump: the same lines, with each number as the 64 bits of its double
in hex, so the Windows side reads exactly the values the Linux load sees."""
import os
import struct
import subprocess
import sys


def main():
    reader, workbook, target = sys.argv[1:4]
    listing = subprocess.run([reader, workbook], capture_output=True, text=True).stdout
    out = []
    closed = False
    for line in listing.splitlines():
        words = line.split()
        if not words:
            continue
        if words[0] == "error":
            sys.exit(f"the workbook reader refused the file: {line.strip()}")
        if words[0] == "cell" and words[4] == "n":
            value = float.fromhex(words[5]) if "x" in words[5] else float(words[5])
            words[5] = struct.pack(">d", value).hex()
        if words[0] == "end":
            closed = True
        out.append(" ".join(words))
    if not closed:
        sys.exit("the workbook reader stopped before its closing line")
    with open(target + ".tmp", "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")
    os.replace(target + ".tmp", target)


if __name__ == "__main__":
    main()
