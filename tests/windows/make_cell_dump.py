#!/usr/bin/env python3
"""make_cell_dump.py READER WORKBOOK OUT: every cell the Linux workbook reader (qev_xls_reader)
hands over, as the test automation server's cell dump: "sheet HEXNAME" lines, then
"cell SHEET ROW COLUMN n BITS" (the double's 64 bits in hex) or "cell SHEET ROW COLUMN t HEXTEXT",
closed by "end", so the Windows side reads exactly the values the Linux load sees."""
import os
import socket
import struct
import subprocess
import sys


def read_exact(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            sys.exit("the workbook reader stopped in the middle of an answer")
        data += chunk
    return data


def read_frame(sock):
    (length,) = struct.unpack("<I", read_exact(sock, 4))
    return read_exact(sock, length)


def sheet_names(payload):
    if payload[:4] != b"QEVX" or payload[4] != 2:
        sys.exit("the workbook reader speaks another protocol")
    if payload[5] != 0:
        (n,) = struct.unpack_from("<H", payload, 6)
        sys.exit("the workbook reader refused the file: " + payload[8:8 + n].decode())
    (count,) = struct.unpack_from("<H", payload, 6)
    at, names = 8, []
    for _ in range(count):
        (n,) = struct.unpack_from("<H", payload, at)
        names.append(payload[at + 2:at + 2 + n])
        at += 2 + n
    return names


def sheet_lines(index, payload):
    if payload[0] != 0:
        sys.exit(f"the workbook reader refused sheet {index}")
    (count,) = struct.unpack_from("<I", payload, 1)
    at, lines = 5, []
    for _ in range(count):
        row, column, kind = struct.unpack_from("<HBB", payload, at)
        at += 4
        if kind == 1:
            (value,) = struct.unpack_from("<i", payload, at)
            at += 4
            lines.append(f"cell {index} {row} {column} n {struct.pack('>d', float(value)).hex()}")
        elif kind == 2:
            bits = payload[at:at + 8]
            at += 8
            lines.append(f"cell {index} {row} {column} n {bits[::-1].hex()}")
        elif kind == 3:
            (n,) = struct.unpack_from("<I", payload, at)
            lines.append(f"cell {index} {row} {column} t {payload[at + 4:at + 4 + n].hex()}")
            at += 4 + n
        else:
            sys.exit(f"the workbook reader sent a cell of unknown kind {kind}")
    return lines


def main():
    reader, workbook, target = sys.argv[1:4]
    ours, theirs = socket.socketpair()
    process = subprocess.Popen([reader, workbook], stdin=theirs, stdout=theirs, stderr=subprocess.DEVNULL)
    theirs.close()
    names = sheet_names(read_frame(ours))
    out = []
    for index, name in enumerate(names):
        ours.sendall(struct.pack("<IBH", 3, ord("S"), index))
        out.append(f"sheet {name.hex()}")
        out.extend(sheet_lines(index, read_frame(ours)))
    ours.close()
    process.wait()
    out.append("end")
    with open(target + ".tmp", "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")
    os.replace(target + ".tmp", target)


if __name__ == "__main__":
    main()
