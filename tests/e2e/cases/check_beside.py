#!/usr/bin/env python3
"""Checks that a hole's section is drawn the same with another hole beside it: plays a session and
its reference session (the same drawing without the other hole) through qevhost and compares every
element of the two results that lies in the band of the side view around the kept hole."""
import argparse
import json
import os
import subprocess
import sys
import tempfile

TOLERANCE = 1e-6


def points(element):
    for kind in ("line", "circle", "arc"):
        if kind in element:
            figure = element[kind]
            return [figure[k] for k in ("start", "end", "centre") if k in figure], figure.get("radius", 0.0)
    return [element["point"]], 0.0


def in_band(element, axis, low, high):
    pts, _ = points(element)
    return all(low - TOLERANCE <= p[axis] <= high + TOLERANCE for p in pts)


def key(element):
    """The element's geometry, rounded to the tolerance, as a comparable value."""
    pts, radius = points(element)
    kind = next(k for k in ("line", "circle", "arc", "point") if k in element)
    coords = [round(v / TOLERANCE) for p in pts for v in p]
    if kind == "line" and coords[2:4] < coords[0:2]:   # a line reads the same both ways
        coords = coords[2:4] + coords[0:2]
    return (kind, tuple(coords), round(radius / TOLERANCE), tuple(element.get("attr", [0, 0, 0])))


def drawn(qevhost, session, folder, name):
    out = os.path.join(folder, name + ".json")
    run = subprocess.run([qevhost, "run", session, "--out", out, "--registry", os.path.join(folder, "HKCU.reg")],
                         capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"{session}: qevhost failed ({run.returncode}): {run.stderr.strip()}")
    with open(out, encoding="utf-8") as f:
        return json.load(f)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qevhost", required=True)
    parser.add_argument("--session", required=True)
    parser.add_argument("--reference", required=True)
    parser.add_argument("--band", required=True, help="axis,low,high: x or y and the band's limits")
    args = parser.parse_args()
    axis_name, low, high = args.band.split(",")
    axis, low, high = {"x": 0, "y": 1}[axis_name], float(low), float(high)
    with tempfile.TemporaryDirectory(prefix="qev-beside-") as folder:
        results = [drawn(args.qevhost, s, folder, n) for s, n in ((args.session, "with"), (args.reference, "without"))]
    found = []
    for result in results:
        found.append(sorted(key(e) for s in result["segments"] for e in s.get("elements", [])
                            if in_band(e, axis, low, high)))
    if not found[1]:
        sys.exit("the reference drew nothing in the band: the check would prove nothing")
    if found[0] != found[1]:
        extra = [k for k in found[0] if k not in found[1]]
        missing = [k for k in found[1] if k not in found[0]]
        sys.exit(f"the section in the band differs: {len(extra)} elements more, {len(missing)} fewer\n"
                 f"more: {extra[:5]}\nfewer: {missing[:5]}")
    print(f"{len(found[0])} section elements in the band, the same with and without the other hole")


if __name__ == "__main__":
    main()
