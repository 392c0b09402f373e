#!/usr/bin/python3
"""Checks a DXF file with ezdxf: it opens, its audit finds no error, and its contents match counts.

usage: check_dxf.py FILE.dxf [--counts COUNTS.json] [--drawing DRAWING.json] [--lines N] [--arcs N]
                    [--circles N] [--points N] [--texts N] [--layers N]
--drawing takes the counts from the qev-drawing file the DXF was exported from.
COUNTS.json may hold the same counts plus "layerNames" (the DXF layers besides "0", in any order),
"textValues" (the TEXT strings, in order) and "lineTypes" (line-type names entities must use).
--layers counts the layer table without "0" (and the "Defpoints" that ezdxf adds).
"""
import argparse
import json
import sys

import ezdxf

KINDS = {"lines": "LINE", "arcs": "ARC", "circles": "CIRCLE", "points": "POINT", "texts": "TEXT"}


def drawing_counts(path):
    """The counts a DXF export of a qev-drawing file must show."""
    with open(path, encoding="utf-8") as f:
        drawing = json.load(f)
    counts = {key: 0 for key in KINDS}
    named = {layer["number"] for layer in drawing.get("layers", []) if layer.get("name")}
    layers = set()
    for segment in drawing.get("segments", []):
        layers.add(segment.get("layer", 0))
        for element in segment.get("elements", []):
            for figure, key in (("line", "lines"), ("arc", "arcs"), ("circle", "circles"), ("point", "points")):
                if figure in element:
                    counts[key] += 1
        counts["texts"] += sum(1 for note in segment.get("notes", []) if note.get("text"))
    # An unnamed layer 0 is DXF layer "0", which is not counted.
    counts["layers"] = len(layers - ({0} - named))
    return counts


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dxf")
    parser.add_argument("--counts")
    parser.add_argument("--drawing")
    for key in list(KINDS) + ["layers"]:
        parser.add_argument("--" + key, type=int)
    args = parser.parse_args()

    expected = {}
    if args.counts:
        with open(args.counts, encoding="utf-8") as f:
            expected = json.load(f)
    if args.drawing:
        expected.update(drawing_counts(args.drawing))
    for key in list(KINDS) + ["layers"]:
        if getattr(args, key) is not None:
            expected[key] = getattr(args, key)

    problems = []
    try:
        doc = ezdxf.readfile(args.dxf)
    except (IOError, ezdxf.DXFStructureError) as exc:
        print(f"{args.dxf}: cannot be read: {exc}")
        return 1

    auditor = doc.audit()
    for error in auditor.errors:
        problems.append(f"audit error: {error.message}")

    msp = doc.modelspace()
    for key, kind in KINDS.items():
        if key in expected:
            found = len(msp.query(kind))
            if found != expected[key]:
                problems.append(f"{kind}: {found} entities, expected {expected[key]}")
    others = [e.dxftype() for e in msp if e.dxftype() not in KINDS.values()]
    if others:
        problems.append(f"unexpected entities: {sorted(set(others))}")

    # ezdxf adds "Defpoints" itself when it loads a file; it is not ours to count.
    layer_names = sorted(layer.dxf.name for layer in doc.layers if layer.dxf.name not in ("0", "Defpoints"))
    if "layers" in expected and len(layer_names) != expected["layers"]:
        problems.append(f"{len(layer_names)} layers besides 0 ({layer_names}), expected {expected['layers']}")
    if "layerNames" in expected and layer_names != sorted(expected["layerNames"]):
        problems.append(f"layers {layer_names}, expected {sorted(expected['layerNames'])}")
    for entity in msp:
        if entity.dxf.layer not in doc.layers:
            problems.append(f"{entity.dxftype()} on undeclared layer {entity.dxf.layer}")
        linetype = entity.dxf.get("linetype", "BYLAYER")
        if linetype not in doc.linetypes:
            problems.append(f"{entity.dxftype()} uses undeclared line type {linetype}")

    if "textValues" in expected:
        texts = [t.dxf.text for t in msp.query("TEXT")]
        if texts != expected["textValues"]:
            problems.append(f"texts {texts}, expected {expected['textValues']}")
    if "lineTypes" in expected:
        used = sorted({e.dxf.get("linetype", "BYLAYER") for e in msp})
        if used != sorted(expected["lineTypes"]):
            problems.append(f"line types used {used}, expected {sorted(expected['lineTypes'])}")
        for name in expected["lineTypes"]:
            if name.upper() != "CONTINUOUS" and name in doc.linetypes:
                if not doc.linetypes.get(name).pattern_tags.is_complex_type() and \
                        len(doc.linetypes.get(name).pattern_tags.tags) < 2:
                    problems.append(f"line type {name} has no dash pattern")
    if doc.header.get("$INSUNITS") != 4:
        problems.append(f"$INSUNITS is {doc.header.get('$INSUNITS')}, expected 4 (millimetres)")

    for problem in problems:
        print(f"{args.dxf}: {problem}")
    if not problems:
        print(f"{args.dxf}: ok ({len(msp)} entities, {len(layer_names) + 1} layers, "
              f"{len(auditor.fixes)} audit fixes)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
