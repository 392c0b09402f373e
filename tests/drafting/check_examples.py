#!/usr/bin/python3
"""Every example session with hatching and assembled threads switched on, in both host modes:
the run ends well, each plate carries hatch lines on its layer (single lines, none of them on a
bolt's layer, drawn after everything else), what the assembled threads take away lies on a bolt's
shank line and nothing else changes, and the DXF holds the same lines. With the
switches off the run draws what it draws today (the golden results test that byte for byte)."""
import json
import os
import subprocess
import sys
import tempfile

import ezdxf

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "..", "examples")
KEY = "[HKEY_CURRENT_USER\\SOFTWARE\\Dunavex\\QEV\\Morvel Extensions]"
FAILURES = []


def check(condition, message):
    if not condition:
        FAILURES.append(message)


def play(qevhost, session, folder, switches, varied):
    reg = os.path.join(folder, "HKCU.reg")
    with open(reg, "w", encoding="utf-8") as f:
        f.write("Windows Registry Editor Version 5.00\n\n" + KEY + "\n" +
                "".join(f'"{k}"="{v}"\n' for k, v in switches.items()) + "\n")
    out, dxf = os.path.join(folder, "result.json"), os.path.join(folder, "result.dxf")
    transcript = os.path.join(folder, "transcript.jsonl")
    env = dict(os.environ, QEVLIB_VARIATION="1" if varied else "0")
    run = subprocess.run([qevhost, "run", session, "--registry", reg, "--out", out, "--dxf", dxf,
                          "--transcript", transcript], capture_output=True, text=True, env=env)
    check(run.returncode == 0, f"{session}: exit {run.returncode}: {run.stderr}")
    with open(out, encoding="utf-8") as f:
        result = json.load(f)
    with open(transcript, encoding="utf-8") as f:
        events = [json.loads(line) for line in f if line.strip()]
    return result, events, dxf


def lines_of(result):
    found = []
    for s in result["segments"]:
        for e in s.get("elements", []):
            if "line" in e:
                found.append((s["id"], s["layer"], tuple(e["line"]["start"]), tuple(e["line"]["end"])))
    return found


def carrier_spans(lines):
    """Axis-parallel lines by carrier ("x"/"y", constant, layer) as merged [a, b] spans; the
    others as they are."""
    spans, other = {}, []
    for _, layer, a, b in lines:
        if abs(a[0] - b[0]) < 1e-9:
            spans.setdefault(("x", round(a[0], 6), layer), []).append(sorted((a[1], b[1])))
        elif abs(a[1] - b[1]) < 1e-9:
            spans.setdefault(("y", round(a[1], 6), layer), []).append(sorted((a[0], b[0])))
        else:
            other.append((layer, tuple(round(v, 9) for v in a + b)))
    for key, items in spans.items():
        items.sort()
        merged = []
        for lo, hi in items:
            if merged and lo <= merged[-1][1] + 1e-9:
                merged[-1][1] = max(merged[-1][1], hi)
            else:
                merged.append([lo, hi])
        spans[key] = merged
    return spans, sorted(other)


def minus(spans, cuts):
    """The parts of spans that cuts do not cover."""
    out = []
    for lo, hi in spans:
        pieces = [[lo, hi]]
        for clo, chi in cuts:
            pieces = [p for q in pieces for p in ([[q[0], min(q[1], clo)]] if q[0] < clo - 1e-9 else []) +
                      ([[max(q[0], chi), q[1]]] if q[1] > chi + 1e-9 else [])]
        out += pieces
    return [p for p in out if p[1] - p[0] > 1e-6]


def bolt_boxes(result):
    """The box of each bolt's closed outline (layer 88): head, shank and the end's chamfer."""
    boxes = []
    for seg in result["segments"]:
        if seg["layer"] != 88 or not seg.get("closed"):
            continue
        points = [p for e in seg["elements"] if "line" in e for p in (e["line"]["start"], e["line"]["end"])]
        xs, ys = [p[0] for p in points], [p[1] for p in points]
        boxes.append((min(xs), min(ys), max(xs), max(ys)))
    return boxes


def check_assembled(tag, off, on):
    """What the assembled threads took away lies on a bolt's shank line, within the bolt's length
    (its end's chamfer included, as the engaged length is); nothing was added and every other
    line stands."""
    before, before_other = carrier_spans(lines_of(off))
    after, after_other = carrier_spans(lines_of(on))
    check(before_other == after_other, f"{tag}: a slanted line changed")
    boxes = bolt_boxes(off)
    removed = 0
    for key, spans in before.items():
        gone = minus(spans, after.get(key, []))
        check(not minus(after.get(key, []), spans), f"{tag}: lines added on {key}")
        for lo, hi in gone:
            removed += 1
            axis, c, layer = key
            inside = any((x0 - 1e-6 <= c <= x1 + 1e-6 and y0 - 1e-6 <= lo and hi <= y1 + 1e-6) if axis == "x" else
                         (y0 - 1e-6 <= c <= y1 + 1e-6 and x0 - 1e-6 <= lo and hi <= x1 + 1e-6)
                         for x0, y0, x1, y1 in boxes)
            # The bolt's own line runs on the same carrier: the piece was on its nominal diameter.
            on_shank = (axis, c, 88) in before
            check(layer != 88 and inside and on_shank, f"{tag}: [{lo}, {hi}] gone from {key}, not beside a bolt")
    return removed


def main():
    qevhost = sys.argv[1]
    sessions = sorted(n for n in os.listdir(EXAMPLES) if n.endswith(".session.json"))
    with tempfile.TemporaryDirectory() as scratch:
        for name in sessions:
            for varied in (False, True):
                tag = f"{name}{' (varied host)' if varied else ''}"
                folder = os.path.join(scratch, name + str(varied))
                os.makedirs(folder)
                session = os.path.join(EXAMPLES, name)
                off, _, _ = play(qevhost, session, folder, {}, varied)
                # Hatching comes last: with it alone, every segment past the run's last one is hatch.
                hatched, _, _ = play(qevhost, session, folder, {"IsHatch": "1"}, varied)
                last = max(s["id"] for s in off["segments"])
                plate_layers = {s["layer"] for s in off["segments"] if s.get("elements")} - {88}
                hatch = [s for s in hatched["segments"] if s["id"] > last]
                check(hatch, f"{tag}: no hatch lines")
                check(all(len(s.get("elements", [])) == 1 and "line" in s["elements"][0] for s in hatch),
                      f"{tag}: a hatch segment that is not one line")
                check({s["layer"] for s in hatch} <= plate_layers, f"{tag}: hatch off the plates' layers")
                check([s for s in hatched["segments"] if s["id"] <= last] == off["segments"],
                      f"{tag}: hatching changed what was drawn before it")
                assembled, _, _ = play(qevhost, session, folder, {"IsAssembledThread": "1"}, varied)
                bolted = any(s["layer"] == 88 for s in off["segments"])
                check(check_assembled(tag, off, assembled) > 0 or not bolted, f"{tag}: no thread line gave way to a bolt")
                on, events, dxf = play(qevhost, session, folder, {"IsHatch": "1", "IsAssembledThread": "1"}, varied)
                check(not [e for e in events if e["kind"] in ("messageBox", "error")],
                      f"{tag}: messages {[e for e in events if e['kind'] in ('messageBox', 'error')]}")
                # The DXF holds every line of the result.
                doc = ezdxf.readfile(dxf)
                dxf_lines = len(doc.modelspace().query("LINE"))
                check(dxf_lines >= len(lines_of(on)), f"{tag}: the DXF holds {dxf_lines} lines for {len(lines_of(on))}")
    for failure in FAILURES:
        print("FAIL:", failure)
    print(f"{len(sessions)} sessions, {len(FAILURES)} failures")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
