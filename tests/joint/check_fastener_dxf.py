#!/usr/bin/python3
"""Plays the socket-head example with the fastener choice on and reads the fasteners back from its
DXF: the M8 socket head (ISO 4762: dk 13, k 8, s 6, t 4) in its Ø15 x 8.6 counterbore, and the
M10 through bolt's washer (ISO 7089: d2 20, h 2) and nut (ISO 4032: m 8.4, e 17.77), within 1e-6;
and the fastener list (--bom) counting every part."""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "..", "examples")
TOL = 1e-6


def lines_on(dxf_text, layer_suffix):
    """Every LINE of a layer whose name ends so, as ((x1, y1), (x2, y2))."""
    codes = [c.strip() for c in dxf_text.splitlines()]
    pairs = list(zip(codes[0::2], codes[1::2]))
    found, current = [], None
    for code, value in pairs:
        if code == "0":
            if current and current.get("8", "").endswith(layer_suffix):
                found.append(((float(current["10"]), float(current["20"])), (float(current["11"]), float(current["21"]))))
            current = {} if value == "LINE" else None
        elif current is not None:
            current.setdefault(code, value)
    return found


def has_line(lines, a, b):
    def near(p, q):
        return abs(p[0] - q[0]) <= TOL and abs(p[1] - q[1]) <= TOL
    return any((near(s, a) and near(e, b)) or (near(s, b) and near(e, a)) for s, e in lines)


def main():
    qevhost = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        reg = os.path.join(scratch, "HKCU.reg")
        shutil.copyfile(os.path.join(EXAMPLES, "socketheads.reg"), reg)
        dxf = os.path.join(scratch, "out.dxf")
        bom = os.path.join(scratch, "bom.csv")
        run = subprocess.run([qevhost, "run", os.path.join(EXAMPLES, "socketheads.session.json"), "--registry", reg,
                              "--dxf", dxf, "--bom", bom], capture_output=True, text=True)
        if run.returncode != 0:
            print(run.stdout + run.stderr)
            return 1
        with open(dxf, encoding="utf-8") as f:
            lines = lines_on(f.read(), "BOLTS")
        with open(bom, encoding="utf-8") as f:
            listed = f.read().splitlines()
    want = ["annotation,count", "M8X20.0,1", "M10X55.0,1", "M10X90.0,1", "ISO 4032 M10,1", "ISO 7089 M10,1"]
    if listed != want:
        failures.append(f"the fastener list is {listed}, expected {want}")
    # Hole 1 at x 20: plate 1's face at y -20, the counterbore's bottom 8.6 below it; the shank
    # points down, so the head's top lies k = 8 above the bottom.
    bottom, top = -28.6, -28.6 + 8
    expected = {
        "head side, k = 8": ((20 + 6.5, bottom), (20 + 6.5, top)),
        "head top to the socket": ((20 + 6.5, top), (20 + 3, top)),
        "socket wall, t = 4": ((20 + 3, top), (20 + 3, top - 4)),
        "socket bottom, s = 6": ((20 + 3, top - 4), (20 - 3, top - 4)),
    }
    # Hole 4 at x 40: four plates (15 + 30 + 22 + 15) end at y -102; washer 2, then the nut 8.4.
    face = -102.0
    expected.update({
        "washer under the nut, d2 = 20, h = 2": ((40 + 10, face), (40 + 10, face - 2)),
        "nut across its corners, e = 17.77, m = 8.4": ((40 + 8.885, face - 2), (40 + 8.885, face - 10.4)),
        "nut's far face": ((40 + 8.885, face - 10.4), (40 - 8.885, face - 10.4)),
    })
    for name, (a, b) in expected.items():
        if not has_line(lines, a, b):
            failures.append(f"no line {a} - {b} on the bolt layer: {name}")
    for failure in failures:
        print("FAIL:", failure)
    print(f"{len(expected)} lines, {len(failures)} missing")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
