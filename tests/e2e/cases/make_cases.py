#!/usr/bin/python3
"""Writes the drawings and sessions of the end-to-end cases in this folder (plain Python).

zero-step.json: a drilled blind step of diameter 0 in one hole beside a counterbore in another,
over a two-plate stack drawn in each of the four side-view positions, one session per position.
zero-step-reference.json: the same drawing without the zero step's hole, so that a check can show
the counterbore's section is the same with the zero step beside it.
Run it from anywhere; it writes next to itself. The outputs are committed with it.
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
STACK = [(1, "TOP", 12.0), (2, "BOTTOM", 16.0)]
SIZE_X, SIZE_Y, GAP = 80.0, 60.0, 20.0
# On a diagonal, so that the holes stand apart in views along x and along y alike.
ZERO_HOLE, COUNTERBORE = (20.0, 15.0), (60.0, 45.0)


def line(a, b):
    return {"line": {"start": list(a), "end": list(b)}}


def circle(c, r):
    return {"circle": {"centre": list(c), "radius": r}}


def step(type_, layer, diameter, through=False, depth=0.0):
    return {"type": type_, "layer": layer, "diameter": diameter, "through": through, "depth": depth,
            "chamfer1": 0.0, "chamfer2": 0.0, "entry": 0, "attr1": [0, 0, 0], "attr2": [0, 0, 0]}


def grow(box, margin):
    return [box[0] - margin, box[1] - margin, box[2] + margin, box[3] + margin]


def drawing(with_zero_step):
    segments, holes = [], []

    def segment(layer, elements, closed=False):
        sid = 10 + len(segments)
        segments.append({"id": sid, "layer": layer, "closed": closed, "elements": elements})
        return sid

    def rectangle(layer, x0, y0, x1, y1):
        corners = [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]
        return segment(layer, [line(corners[k], corners[(k + 1) % 4]) for k in range(4)], closed=True)

    rectangle(1, 0, 0, SIZE_X, SIZE_Y)
    picked = []
    if with_zero_step:
        # The plan shows the zero step as its centre point (the host store holds no circle of radius 0).
        picked.append(segment(1, [{"point": list(ZERO_HOLE)}]))
        holes.append({"id": 1, "excluded": 0, "segments": [picked[-1]], "steps": [step(101, 1, 0.0, depth=8.0)]})
    picked.append(segment(1, [circle(COUNTERBORE, 7.0), circle(COUNTERBORE, 4.5)]))
    holes.append({"id": 2, "excluded": 0, "segments": [picked[-1]],
                  "steps": [step(301, 1, 14.0, depth=8.6), step(301, 1, 9.0, through=True)]})
    total = sum(t for _, _, t in STACK)
    sides = {}
    offset = 0.0
    for number, _, t in STACK:   # below: plates downwards from y = -GAP
        rectangle(number, 0, -GAP - offset - t, SIZE_X, -GAP - offset)
        offset += t
    sides["below"] = [0.0, -GAP - total, SIZE_X, -GAP]
    offset = 0.0
    for number, _, t in STACK:
        rectangle(number, SIZE_X + GAP + offset, 0, SIZE_X + GAP + offset + t, SIZE_Y)
        offset += t
    sides["right"] = [SIZE_X + GAP, 0.0, SIZE_X + GAP + total, SIZE_Y]
    offset = 0.0
    for number, _, t in STACK:
        rectangle(number, 0, SIZE_Y + GAP + offset, SIZE_X, SIZE_Y + GAP + offset + t)
        offset += t
    sides["above"] = [0.0, SIZE_Y + GAP, SIZE_X, SIZE_Y + GAP + total]
    offset = 0.0
    for number, _, t in STACK:
        rectangle(number, -GAP - offset - t, 0, -GAP - offset, SIZE_Y)
        offset += t
    sides["left"] = [-GAP - total, 0.0, -GAP, SIZE_Y]
    doc = {"format": "qev-drawing", "version": 1, "currentLayer": 1,
           "layers": [{"number": n, "name": name} for n, name, _ in STACK] + [{"number": 88, "name": "BOLTS"}],
           "views": {"plan": grow([0.0, 0.0, SIZE_X, SIZE_Y], 10), "side": grow(sides["below"], 10)},
           "segments": segments, "holes": holes}
    return doc, picked, sides


def session(name, picked, window):
    return {"format": "qev-session", "version": 1, "drawing": name,
            "actions": [{"command": "Morvel"}, {"pick": {"segments": picked}}, {"pick": {"window": window}}]}


def write_json(name, value):
    path = os.path.join(HERE, name)
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write(json.dumps(value, indent=1) + "\n")
    os.replace(temporary, path)


def main():
    for name, with_zero in (("zero-step", True), ("zero-step-reference", False)):
        doc, picked, sides = drawing(with_zero)
        write_json(f"{name}.json", doc)
        for side, box in sides.items():
            write_json(f"{name}-{side}.session.json", session(f"{name}.json", picked, grow(box, 5)))


if __name__ == "__main__":
    main()
