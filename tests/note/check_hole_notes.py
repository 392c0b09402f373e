#!/usr/bin/python3
"""Plays the examples with the hole notes and chart switched on: the notes' exact texts, the chart's
coordinates recomputed from the drawing file, the CSV, the DXF read back with ezdxf, and the
plan-view notes upright and alike whichever side the side view lies on."""
import argparse
import csv
import io
import json
import os
import subprocess
import sys
import tempfile

from ezdxf import recover

FAILURES = []
NOTE_LAYER, CHART_LAYER = 90, 91
CHAR_SIZE = 3.0


def check(condition, message):
    if not condition:
        FAILURES.append(message)
    return condition


def reg_text(values):
    lines = ["Windows Registry Editor Version 5.00", "",
             "[HKEY_CURRENT_USER\\SOFTWARE\\Dunavex\\QEV\\Morvel Extensions]"]
    lines += [f'"{k}"="{v}"' for k, v in values.items()]
    return "\n".join(lines) + "\n\n"


ON = {"IsHoleNote": "1", "IsHoleChart": "1"}


def play(qevhost, session, folder, settings, extra=(), env=None):
    reg = os.path.join(folder, "HKCU.reg")
    with open(reg, "w", encoding="utf-8") as f:
        f.write(reg_text(settings))
    out = {n: os.path.join(folder, n) for n in ("result.json", "result.dxf", "chart.csv")}
    run = subprocess.run([qevhost, "run", session, "--registry", reg, "--out", out["result.json"],
                          "--dxf", out["result.dxf"], "--hole-chart", out["chart.csv"], *extra],
                         capture_output=True, text=True, env=env)
    check(run.returncode == 0, f"{session}: qevhost exited with {run.returncode}: {run.stderr}")
    with open(out["result.json"], encoding="utf-8") as f:
        result = json.load(f)
    with open(out["chart.csv"], encoding="utf-8", newline="") as f:
        chart = list(csv.reader(io.StringIO(f.read())))
    return result, out["result.dxf"], chart, run.stdout


def notes_on(result, layer):
    return [(n["text"], n["anchor"], n["angle"], n["charSize"]) for s in result["segments"]
            if s.get("kind") == "annotation" and s["layer"] == layer for n in s["notes"]]


def hole_outlines(drawing, picked):
    """Each picked hole's centre and outline radius, from the circles of its own segments."""
    by_id = {s["id"]: s for s in drawing["segments"]}
    holes = {}
    for hole in drawing["holes"]:
        if not set(hole["segments"]) & picked:
            continue
        circles = [e["circle"] for sid in hole["segments"] for e in by_id[sid]["elements"] if "circle" in e]
        widest = max(circles, key=lambda c: c["radius"])
        holes[hole["id"]] = (widest["centre"][0], widest["centre"][1], widest["radius"])
    return holes


def chart_cells(result, holes):
    """The table's rows of texts (left to right), top down, and the tags standing beside the holes."""
    right = max(x + r for x, _, r in holes.values())
    texts = notes_on(result, CHART_LAYER)
    table = [t for t in texts if t[1][0] > right]
    rows = {}
    for text, (x, y), _, _ in table:
        rows.setdefault(round(y, 6), []).append((x, text))
    ordered = [[t for _, t in sorted(cells)] for _, cells in sorted(rows.items(), reverse=True)]
    beside = {}
    for text, (x, y), _, _ in texts:
        if (text, (x, y)) in [(t[0], tuple(t[1])) for t in table]:
            continue
        nearest = min(holes, key=lambda h: (holes[h][0] - x) ** 2 + (holes[h][1] - y) ** 2)
        beside[text] = nearest
    return ordered, beside


def check_chart(name, drawing, result, chart_csv, picked):
    holes = hole_outlines(drawing, picked)
    datum = (min(x - r for x, _, r in holes.values()), min(y - r for _, y, r in holes.values()))
    rows, beside = chart_cells(result, holes)
    if not check(rows and rows[0] == ["TAG", "X", "Y", "SIZE", "QTY"], f"{name}: chart header {rows[:1]}"):
        return
    check(len(rows) - 1 == len(holes), f"{name}: {len(rows) - 1} chart rows for {len(holes)} picked holes")
    check(sorted(beside.values()) == sorted(holes), f"{name}: tags beside {sorted(beside.values())}")
    for tag, x, y, _, _ in rows[1:]:
        hole = beside.get(tag)
        if not check(hole is not None, f"{name}: no tag {tag} beside a hole"):
            continue
        cx, cy, r = holes[hole]
        # The chart shows two decimals.
        check(abs(float(x) - (cx - datum[0])) <= 0.005 + 1e-6, f"{name}: {tag} X {x}, drawing {cx - datum[0]}")
        check(abs(float(y) - (cy - datum[1])) <= 0.005 + 1e-6, f"{name}: {tag} Y {y}, drawing {cy - datum[1]}")
    check(chart_csv[0] == ["datum_x", "datum_y"], f"{name}: CSV header {chart_csv[:1]}")
    check(abs(float(chart_csv[1][0]) - datum[0]) < 1e-6 and abs(float(chart_csv[1][1]) - datum[1]) < 1e-6,
          f"{name}: CSV datum {chart_csv[1]}, drawing {datum}")
    check([r[0] for r in chart_csv[3:]] == [r[0] for r in rows[1:]], f"{name}: CSV tags {chart_csv[3:]}")
    for tag, x, y, row, hole_id, note, count in chart_csv[3:]:
        cx, cy, _ = holes[int(hole_id)]
        check(beside.get(tag) == int(hole_id), f"{name}: CSV {tag} is hole {hole_id}, the drawing's tag says {beside.get(tag)}")
        check(abs(float(x) - (cx - datum[0])) < 1e-6 and abs(float(y) - (cy - datum[1])) < 1e-6,
              f"{name}: CSV {tag} at {x},{y}")


def picked_segments(session_path):
    with open(session_path, encoding="utf-8") as f:
        session = json.load(f)
    return set(session["actions"][1]["pick"]["segments"])


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("qevhost")
    parser.add_argument("examples")
    args = parser.parse_args()
    ex = args.examples
    with tempfile.TemporaryDirectory() as scratch:
        # The typical example: every note to the text a drafter writes from its hole data.
        plates = os.path.join(ex, "plates.session.json")
        result, dxf, chart, stdout = play(args.qevhost, plates, scratch, ON)
        expected = ["⌴⌀24 ↧6", "⌀9", "M8 ↧18", "⌀6.75 ↧23.08",        # counterbore, clearance, M8 blind
                    "⌀16", "⌀10 ↧12 1×45°",                            # through bore over a chamfered drill
                    "⌴⌀28 ↧7", "⌀11", "⌀11", "M10"]                    # counterbore, two clearances, M10 through
        texts = [t for t, *_ in notes_on(result, NOTE_LAYER)]
        check(sorted(texts) == sorted(expected), f"plates: notes {texts}")
        check("SIZE" in [t for t, *_ in notes_on(result, CHART_LAYER)], "plates: no chart drawn")
        check_chart("plates", load(os.path.join(ex, "plates.json")), result, chart, picked_segments(plates))
        # The bolts' notes stay the fastener list; the notes and chart are not fasteners.
        check("Fasteners:\n  M8X25.0, 1\n  M10X55.0, 1\nOutputs:" in stdout, f"plates: fastener list {stdout}")

        # The DXF holds the same texts, the symbols as \U+XXXX, and reads back with them.
        with open(dxf, "rb") as f:
            raw = f.read().decode("ascii")
        check("\\U+2334\\U+230024 \\U+21A76" in raw, "plates: the DXF lacks the counterbore note's escapes")
        doc = recover.readfile(dxf)[0]
        dxf_texts = sorted(e.dxf.text for e in doc.modelspace().query("TEXT"))
        drawn = sorted(t for s in result["segments"] if s.get("kind") == "annotation" for t, *_ in
                       [(n["text"],) for n in s["notes"]])
        check(dxf_texts == drawn, "plates: DXF texts differ from the drawing's")
        check(set(expected) <= set(dxf_texts), "plates: DXF lacks a note")

        # Korean words.
        words, _, _, _ = play(args.qevhost, plates, scratch, {**ON, "IsHoleNoteWords": "1"})
        korean = [t for t, *_ in notes_on(words, NOTE_LAYER)]
        for line in ("Ø24 깊이 6 깊은 자리파기", "Ø9 관통", "M8 탭 깊이 18 (기초구멍 Ø6.75 깊이 23.08)",
                     "Ø10 깊이 12 C1", "M10 탭 관통"):
            check(line in korean, f"plates, words: no note {line!r} in {korean}")
        check(["기호", "X", "Y", "구멍", "수량"] == [t for t, *_ in notes_on(words, CHART_LAYER)][3:8],
              f"plates, words: chart header {[t for t, *_ in notes_on(words, CHART_LAYER)][:8]}")

        # The host's variation mode gives the same notes and chart.
        varied, _, varied_chart, _ = play(args.qevhost, plates, scratch, ON,
                                          env={**os.environ, "QEVLIB_VARIATION": "1"})
        for layer in (NOTE_LAYER, CHART_LAYER):
            check(sorted(map(str, notes_on(varied, layer))) == sorted(map(str, notes_on(result, layer))),
                  f"plates, varied: layer {layer} differs")
        check([r[:4] + r[5:] for r in varied_chart] == [r[:4] + r[5:] for r in chart], "plates, varied: CSV differs")

        # Two holes of one kind: one note with the count beside the first of them, a tag at each.
        grouped = load(os.path.join(ex, "plates.json"))
        twin = json.loads(json.dumps(next(seg for seg in grouped["segments"] if seg["id"] == 12)))
        twin["id"] = 90
        for e in twin["elements"]:
            e["circle"]["centre"] = [60.0, 48.0]
        grouped["segments"].append(twin)
        copy = json.loads(json.dumps(next(h for h in grouped["holes"] if h["id"] == 2)))
        copy.update(id=9, segments=[90])
        grouped["holes"].append(copy)
        grouped_path = os.path.join(scratch, "grouped.json")
        with open(grouped_path, "w", encoding="utf-8") as f:
            json.dump(grouped, f)
        reg = os.path.join(scratch, "HKCU.reg")
        with open(reg, "w", encoding="utf-8") as f:
            f.write(reg_text(ON))
        out = os.path.join(scratch, "grouped.out.json")
        run = subprocess.run([args.qevhost, "generate", grouped_path, "--registry", reg, "--out", out, "--quiet"],
                             capture_output=True, text=True)
        check(run.returncode == 0, f"grouped: exit {run.returncode}: {run.stderr}")
        result = load(out)
        texts = [t for t, *_ in notes_on(result, NOTE_LAYER)]
        check(texts.count("2×⌀16") == 1 and "⌀16" not in texts and texts.count("⌀10 ↧12 1×45°") == 1,
              f"grouped: notes {texts}")
        rows, beside = chart_cells(result, hole_outlines(grouped, {11, 12, 13, 90}))
        check(beside.get("B1") == 2 and beside.get("B2") == 9, f"grouped: tags {beside}")
        check([r[0] for r in rows[1:]] == ["A1", "B1", "B2", "C1"] and rows[2][4] == "2" and rows[3][4] == "2",
              f"grouped: rows {rows}")

        # Every side of the plan: the plan-view notes and chart upright and the same.
        drawing = load(os.path.join(ex, "allfigures.json"))
        seen = {}
        for side in ("below", "right", "above", "left"):
            session = os.path.join(ex, f"allfigures-{side}.session.json")
            result, _, chart, _ = play(args.qevhost, session, scratch, ON)
            notes = notes_on(result, NOTE_LAYER) + notes_on(result, CHART_LAYER)
            check(notes and all(angle == 0 for _, _, angle, _ in notes), f"allfigures {side}: a note not upright")
            check(all(size == [CHAR_SIZE, CHAR_SIZE, 0.0] for *_, size in notes), f"allfigures {side}: sizes")
            check_chart(f"allfigures {side}", drawing, result, chart, picked_segments(session))
            seen[side] = sorted((t, round(a[0], 6), round(a[1], 6)) for t, a, _, _ in notes)
        check(all(v == seen["below"] for v in seen.values()), "allfigures: the notes differ between the sides")

        # Refusals: no chart asked of a command that draws none, and a name that is not .csv.
        off = os.path.join(scratch, "off")
        os.mkdir(off)
        reg = os.path.join(off, "HKCU.reg")
        with open(reg, "w", encoding="utf-8") as f:
            f.write(reg_text({}))
        run = subprocess.run([args.qevhost, "run", plates, "--registry", reg, "--hole-chart",
                              os.path.join(off, "c.csv"), "--quiet"], capture_output=True, text=True)
        check(run.returncode == 1 and "drew no hole chart" in run.stderr and not os.path.exists(os.path.join(off, "c.csv")),
              f"switched off: exit {run.returncode}, {run.stderr}")
        run = subprocess.run([args.qevhost, "run", plates, "--registry", reg, "--hole-chart",
                              os.path.join(off, "c.txt"), "--quiet"], capture_output=True, text=True)
        check(run.returncode == 2 and ".csv" in run.stderr, f"not .csv: exit {run.returncode}, {run.stderr}")

    for failure in FAILURES:
        print("FAIL:", failure)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
