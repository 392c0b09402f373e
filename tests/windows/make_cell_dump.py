#!/usr/bin/env python3
"""Turns the Linux workbook reader's output (qev_xls_reader FILE) into the test automation
server's cell dump: the same lines, with each number as the 64 bits of its double in hex, so the
Windows side reads exactly the values the Linux load sees."""
import struct
import sys


def main():
    out = []
    closed = False
    for line in sys.stdin:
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
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
