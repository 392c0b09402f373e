"""The joint check's cases on the typical example (examples/plates.json), each a change of its hole
data and the findings qevhost --check must report, with their numbers; played by the Linux host
(check_joints.py) and by qevhost.exe under wine (tests/windows/wine_suite.py joint-check).

Hole 1: counterbore Ø24 x 6 and clearance Ø9 in plate 1 (15 thick), M8 tapped 18 deep in plate 2:
an M8 x 25 (ISO 4017: e 15.01, k 5.3) with its end 16 into the thread. Hole 3: an M10 x 55 into a
through M10 tap in plate 3 (22 thick), 17 of its thread engaged."""
import copy
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
PLATES = os.path.join(HERE, "..", "..", "examples", "plates.json")
EXT = "ext:"   # registry values of the extension key, as the cases name them


def step(hole, index, **fields):
    def change(drawing):
        target = next(h for h in drawing["holes"] if h["id"] == hole)
        target["steps"][index].update(fields)
    return change


def add_step(hole, **fields):
    def change(drawing):
        target = next(h for h in drawing["holes"] if h["id"] == hole)
        new = copy.deepcopy(target["steps"][0])
        new.update(fields)
        target["steps"].append(new)
    return change


def drop_step(hole, index):
    def change(drawing):
        target = next(h for h in drawing["holes"] if h["id"] == hole)
        del target["steps"][index]
    return change


# name, changes, extension settings, expected findings: (hole row, code, {value: number}, reason)
CASES = [
    ("the typical example", [], {}, []),
    ("counterbore 15 x 8.6 (the socket-head size)", [step(1, 0, diameter=15.0, depth=8.6)], {},
     [(1, "head-wider-than-seat", {"C": 15.01, "seat": 15}, None)]),
    ("counterbore 15.01 x 8.6: the head just fits", [step(1, 0, diameter=15.01, depth=8.6)], {}, []),
    ("thread depth cut to 12", [step(1, 2, depth=12.0)], {},
     [(1, "tip-past-thread", {"end": 16, "thread": 12, "past": 4}, None)]),
    ("thread depth 16: the end on the thread's end", [step(1, 2, depth=16.0)], {}, []),
    ("counterbore 5.2 deep", [step(1, 0, depth=5.2)], {}, [(1, "head-proud", {"k": 5.3, "depth": 5.2}, None)]),
    ("counterbore 5.3 deep: the head flush", [step(1, 0, depth=5.3)], {}, []),
    ("spot face 0.99 deep", [step(1, 0, depth=0.99)], {}, []),
    ("seat 1.0 deep: a counterbore", [step(1, 0, depth=1.0)], {}, [(1, "head-proud", {"k": 5.3, "depth": 1}, None)]),
    ("clearance 7.99", [step(1, 1, diameter=7.99)], {}, [(1, "shank-blocked", {"d": 8, "step": 7.99}, None)]),
    ("clearance 8.39", [step(1, 1, diameter=8.39)], {},
     [(1, "clearance-tight", {"d": 8, "step": 8.39, "fine": 8.4}, None)]),
    ("clearance 8.4: ISO 273 fine", [step(1, 1, diameter=8.4)], {}, []),
    ("clearance 10: ISO 273 coarse", [step(1, 1, diameter=10.0)], {}, []),
    ("clearance 10.01", [step(1, 1, diameter=10.01)], {},
     [(1, "clearance-loose", {"d": 8, "step": 10.01, "coarse": 10}, None)]),
    ("thread depth 11: the end in the run-out", [step(1, 2, depth=11.0)], {},
     [(1, "tip-past-thread", {"end": 16, "thread": 11, "past": 5}, None)]),
    ("thread depth 10.9: the end on the tap drill's bottom", [step(1, 2, depth=10.9)], {},
     [(1, "tip-past-thread", {"end": 16, "thread": 10.9, "past": 5.1}, None),
      (1, "bottoming", {"end": 16, "drill": 15.982532}, None)]),
    ("engagement factor 1.7: hole 3's 17 just enough", [], {EXT + "mJointEngagementFactor": "1.7"}, []),
    ("engagement factor 1.71", [], {EXT + "mJointEngagementFactor": "1.71"},
     [(3, "short-engagement", {"engaged": 17, "least": 17.1, "factor": 1.71}, None)]),
    ("no counterbore: no seat", [drop_step(1, 0)], {}, [(1, "no-bolt", {"D": 8}, "no-seat")]),
    ("an M2.5 tap: no bolt row", [step(1, 2, diameter=2.5)], {}, [(1, "no-bolt", {"D": 2.5}, "no-master-row")]),
    # Plate 1's own M8 tapped 10 deep from the face under the 6 deep counterbore takes an M8 x 16
    # whose end lies 22 from that face, with 4 of thread left to engage; it stands in the way of
    # plate 2's tap.
    ("a tapped step in plate 1 in the way",
     [add_step(1, type=401, layer=1, diameter=8.0, through=False, depth=10.0)], {},
     [(1, "tip-past-thread", {"end": 22, "thread": 10, "past": 12}, None),
      (1, "bottoming", {"end": 22, "drill": 15.082532}, None),
      (1, "short-engagement", {"engaged": 4, "least": 8, "factor": 1}, None),
      (1, "no-bolt", {"D": 8}, "blocked")]),
]


def drawing_of(changes):
    with open(PLATES, encoding="utf-8") as f:
        drawing = json.load(f)
    drawing = copy.deepcopy(drawing)
    for change in changes:
        change(drawing)
    return drawing


def findings_of(report):
    """(hole row, code, values, reason) of every finding in a --check JSON report."""
    found = []
    for hole in report["holes"]:
        for joint in hole["joints"]:
            for f in joint["findings"]:
                found.append((hole["row"], f["code"], f["values"], f.get("reason")))
    return found


def compare(name, expected, report):
    """Differences between the expected findings and the report's, as lines."""
    found = findings_of(report)
    problems = []
    if len(found) != len(expected):
        return [f"{name}: {len(found)} findings {found}, expected {len(expected)} {expected}"]
    for (row, code, values, reason), (frow, fcode, fvalues, freason) in zip(expected, found):
        if (row, code, reason) != (frow, fcode, freason):
            problems.append(f"{name}: found {(frow, fcode, freason)}, expected {(row, code, reason)}")
            continue
        for key, value in values.items():
            if key not in fvalues or abs(fvalues[key] - value) > 1e-6:
                problems.append(f"{name}: {code} {key} = {fvalues.get(key)}, expected {value}")
    return problems


def message_lines(transcript):
    return [line["text"] for line in transcript if line.get("kind") == "prompt" and
            (line["text"].startswith("구멍 ") or line["text"].startswith("[QEV] 접합부"))]


def check_messages(name, expected, transcript):
    """One message line per finding naming its hole, then the summary; none when all pass."""
    lines = message_lines(transcript)
    if not expected:
        return [] if not lines else [f"{name}: message lines {lines} where nothing was found"]
    problems = []
    if len(lines) != len(expected) + 1 or not lines[-1].startswith("[QEV] 접합부 검사"):
        return [f"{name}: message lines {lines}, expected {len(expected)} and a summary"]
    for (row, *_), line in zip(expected, lines):
        if not line.startswith(f"구멍 {row}: "):
            problems.append(f"{name}: {line!r} does not name hole {row}")
    return problems
