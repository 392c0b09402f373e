#!/usr/bin/python3
"""Checks a DXF file with ezdxf: it opens, its audit finds no error, and its contents match counts;
every file is ASCII with \\U+XXXX escapes, declares the host line types under their common names
with our patterns, has a text style with a Hangul font, and opens fitted to its extents.

usage: check_dxf.py FILE.dxf [--counts COUNTS.json] [--drawing DRAWING.json] [--lines N] [--arcs N]
                    [--circles N] [--points N] [--texts N] [--layers N]
--drawing takes the counts from the qev-drawing file the DXF was exported from.
COUNTS.json may hold the same counts plus "layerNames" (the DXF layers besides "0", in any order),
"textValues" (the TEXT strings, in order) and "lineTypes" (line-type names entities must use).
--layers counts the layer table without "0" (and the "Defpoints" that ezdxf adds).
--utf8: the file is the DXF 2007 UTF-8 form instead, read by ezdxf's plain reader, texts unescaped.
"""
import argparse
import json
import math
import sys

import logging

import ezdxf
from ezdxf import bbox, recover

KINDS = {"lines": "LINE", "arcs": "ARC", "circles": "CIRCLE", "points": "POINT", "texts": "TEXT"}


# The host line types as the file must declare them: common names, our patterns (drawing units).
LINE_TYPES = {
    "DASHED": [6, -4], "CENTER": [11, -3, 4, -3], "DIVIDE": [11, -2, 3, -2, 3, -2], "HIDDEN2": [3, -2],
    "CENTER2": [6, -3, 3, -3], "DIVIDE2": [6, -2, 3, -2, 3, -2], "DASHEDX2": [10, -7],
    "CENTERX2": [26, -5, 6, -5], "DIVIDEX2": [23, -4, 6, -4, 6, -4],
}
FONT_FILE, BIG_FONT_FILE, FONT_FAMILY = "malgun.ttf", "whgtxt.shx", "Malgun Gothic"
TOLERANCE = 1e-6


def check_line_types(doc, problems):
    for name, pattern in LINE_TYPES.items():
        if name not in doc.linetypes:
            problems.append(f"line type {name} is not declared")
            continue
        tags = doc.linetypes.get(name).pattern_tags.tags
        dashes = [tag.value for tag in tags if tag.code == 49]
        total = [tag.value for tag in tags if tag.code == 40]
        if len(dashes) != len(pattern) or any(abs(a - b) > TOLERANCE for a, b in zip(dashes, pattern)):
            problems.append(f"line type {name}: pattern {dashes}, expected {pattern}")
        if not total or abs(total[0] - sum(abs(d) for d in pattern)) > TOLERANCE:
            problems.append(f"line type {name}: pattern length {total}, expected {sum(abs(d) for d in pattern)}")
    if "CONTINUOUS" not in doc.linetypes:
        problems.append("line type CONTINUOUS is not declared")


def check_style(doc, problems):
    style = doc.styles.get("Standard")
    if style is None:
        problems.append("no text style Standard")
        return
    if style.dxf.get("font") != FONT_FILE or style.dxf.get("bigfont") != BIG_FONT_FILE:
        problems.append(f"style fonts {style.dxf.get('font')!r}, {style.dxf.get('bigfont')!r}, "
                        f"expected {FONT_FILE!r}, {BIG_FONT_FILE!r}")
    family = [value for code, value in style.get_xdata("ACAD") if code == 1000] if style.has_xdata("ACAD") else []
    if family != [FONT_FAMILY]:
        problems.append(f"style font family {family}, expected [{FONT_FAMILY!r}]")
    for text in doc.modelspace().query("TEXT"):
        if text.dxf.get("style", "Standard") != "Standard":
            problems.append(f"TEXT {text.dxf.text!r} uses style {text.dxf.style}")


def check_extents(doc, problems):
    """$EXTMIN/$EXTMAX hold every entity, fit them, and the *Active viewport shows them whole."""
    lo, hi = doc.header.get("$EXTMIN"), doc.header.get("$EXTMAX")
    if lo is None or hi is None:
        problems.append("no $EXTMIN/$EXTMAX")
        return
    msp = doc.modelspace()
    figures = bbox.extents(e for e in msp if e.dxftype() != "TEXT")
    anchors = [text.dxf.align_point for text in msp.query("TEXT")]
    if figures.has_data or anchors:
        xs = [figures.extmin.x, figures.extmax.x] if figures.has_data else []
        ys = [figures.extmin.y, figures.extmax.y] if figures.has_data else []
        xs += [p.x for p in anchors]
        ys += [p.y for p in anchors]
        if min(xs) < lo[0] - TOLERANCE or min(ys) < lo[1] - TOLERANCE or \
                max(xs) > hi[0] + TOLERANCE or max(ys) > hi[1] + TOLERANCE:
            problems.append(f"extents {lo[:2]}..{hi[:2]} do not hold the entities ({min(xs)}, {min(ys)})"
                            f"..({max(xs)}, {max(ys)})")
        # Fitted: each side within 5% of the longer side of ezdxf's own extents, texts included
        # (ezdxf measures texts with a font of its own, so only close, not equal).
        own = bbox.extents(msp)
        side = max(own.size.x, own.size.y, 1.0)
        if any(abs(a - b) > 0.05 * side for a, b in
               zip((lo[0], lo[1], hi[0], hi[1]), (own.extmin.x, own.extmin.y, own.extmax.x, own.extmax.y))):
            problems.append(f"extents {lo[:2]}..{hi[:2]}, ezdxf finds {own.extmin}..{own.extmax}")
    active = doc.viewports.get("*Active")
    if not active:
        problems.append("no *Active viewport")
        return
    vp = active[0]
    w, h = hi[0] - lo[0], hi[1] - lo[1]
    centre, height, aspect = vp.dxf.center, vp.dxf.height, vp.dxf.aspect_ratio
    if abs(centre[0] - (lo[0] + hi[0]) / 2) > TOLERANCE or abs(centre[1] - (lo[1] + hi[1]) / 2) > TOLERANCE:
        problems.append(f"viewport centre {centre[:2]} is not the extents' centre")
    if height < h or height * aspect < w:
        problems.append(f"viewport {height * aspect} x {height} does not show the extents {w} x {h}")
    elif min(height / max(h, 1e-9), height * aspect / max(w, 1e-9)) > 1.25:
        problems.append(f"viewport {height * aspect} x {height} is far larger than the extents {w} x {h}")


def check_text_starts(doc, problems):
    """Texts are centred on their alignment point, and the start point (group 10) is the left end
    of the baseline, half a cap height below the alignment point, for readers that ignore it."""
    for text in doc.modelspace().query("TEXT"):
        if text.dxf.get("halign") != 1 or text.dxf.get("valign") != 2:
            problems.append(f"TEXT {text.dxf.text!r} is not centred (halign {text.dxf.get('halign')}, "
                            f"valign {text.dxf.get('valign')})")
            continue
        angle = math.radians(text.dxf.get("rotation", 0))
        dx, dy = text.dxf.align_point.x - text.dxf.insert.x, text.dxf.align_point.y - text.dxf.insert.y
        along = dx * math.cos(angle) + dy * math.sin(angle)
        across = -dx * math.sin(angle) + dy * math.cos(angle)
        height = text.dxf.height
        if abs(across - height / 2) > TOLERANCE or not 0 < along <= 0.75 * height * len(text.dxf.text):
            problems.append(f"TEXT {text.dxf.text!r}: start point {text.dxf.insert} is not the left end of its "
                            f"baseline ({along:.3f} along, {across:.3f} across, height {height})")


def check_utf8(path, expected, problems):
    """DXF 2007, UTF-8, and every expected text and layer name as it is, without escapes."""
    with open(path, "rb") as f:
        data = f.read()
    try:
        raw = data.decode("utf-8").splitlines()
    except UnicodeDecodeError as exc:
        problems.append(f"the file is not UTF-8: {exc}")
        return
    if "AC1021" not in raw:
        problems.append("$ACADVER is not AC1021 (DXF 2007, the first UTF-8 version)")
    for text in expected.get("textValues", []) + expected.get("layerNames", []):
        if text.replace("\\", "\\U+005C") not in raw:
            problems.append(f"{text!r} is not written as it is")


def dxf_escaped(text):
    """ASCII as it is, everything else (and a backslash, which would start an escape) as \\U+XXXX."""
    return "".join(c if ord(c) < 0x80 and c != "\\" else f"\\U+{ord(c):04X}" for c in text)


def check_ascii(path, expected, problems):
    """ASCII only, and every expected text and layer name as its \\U+XXXX form."""
    with open(path, "rb") as f:
        data = f.read()
    if any(byte > 0x7F for byte in data):
        problems.append("the file holds bytes that are not ASCII (texts must go as \\U+XXXX)")
    raw = data.decode("ascii", errors="replace").splitlines()
    for text in expected.get("textValues", []) + expected.get("layerNames", []):
        if dxf_escaped(text) not in raw:
            problems.append(f"{text!r} is not written as {dxf_escaped(text)!r}")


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
    parser.add_argument("--utf8", action="store_true")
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
    logging.getLogger("matplotlib.font_manager").setLevel(logging.ERROR)
    try:
        # The recovering loader decodes \\U+XXXX in every value, as CAD readers do; the plain one
        # would audit a layer name's escape as the name itself. A UTF-8 file needs neither.
        doc = ezdxf.readfile(args.dxf) if args.utf8 else recover.readfile(args.dxf)[0]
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
    if args.utf8:
        check_utf8(args.dxf, expected, problems)
    else:
        check_ascii(args.dxf, expected, problems)
    check_text_starts(doc, problems)
    check_line_types(doc, problems)
    check_style(doc, problems)
    check_extents(doc, problems)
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
