#!/usr/bin/python3
"""Writes the line-type pictures of the resource script (morvel/ui/res/linetypeNN.bmp) from the
portable backend's pictures, as dumped by the dump_ui_resources program.

Usage: dump_ui_resources | make_linetype_bitmaps.py OUTPUT_FOLDER
"""
import json
import os
import struct
import sys


def bmp_bytes(width, height, rows):
    """A 24-bit bottom-up Windows bitmap file of rows given top-down as 'rrggbb' texts."""
    stride = (width * 3 + 3) // 4 * 4
    pixels = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for x in range(width):
            r, g, b = (int(row[6 * x + k:6 * x + k + 2], 16) for k in (0, 2, 4))
            line += bytes((b, g, r))
        pixels += line + bytes(stride - len(line))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return header + info + bytes(pixels)


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    dump = json.load(sys.stdin)
    for index, bitmap in enumerate(dump["bitmaps"], start=1):
        path = os.path.join(argv[1], f"linetype{index:02d}.bmp")
        with open(path + ".tmp", "wb") as f:
            f.write(bmp_bytes(bitmap["width"], bitmap["height"], bitmap["rows"]))
        os.replace(path + ".tmp", path)
        print(f"{path}: bitmap {bitmap['id']}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
