#!/usr/bin/env python3
"""Golden end-to-end check: plays one example session through qevhost and the real plug-in and
compares the result drawing and the transcript with the references kept in golden/.

With --variation the host answers where the interface leaves it open otherwise than by default
(QEVLIB_VARIATION=1: ids with gaps among them, so the drawings are compared with every id replaced
by its place in the file: the same figures in the same order, whatever their ids).

On a mismatch the actual outputs are written beside the references as NAME.out.json,
NAME.out.transcript.jsonl and NAME.out.png, and the differences are listed; on a pass those files
are removed. tests/e2e/promote.sh makes the outputs the new references after a deliberate change."""
import argparse
import json
import math
import os
import shutil
import re
import subprocess
import sys
import tempfile

TOLERANCE = 1e-6   # drawing units; coordinates are compared with it, everything else exactly
# What wine and its debugger write when a process crashes, whatever its exit status.
CRASH_LINE = r"^(Unhandled exception: .*|wine: Unhandled .*)$"


def differences(expected, actual, path="$"):
    """Yields one line per difference; numbers within TOLERANCE are equal."""
    if isinstance(expected, bool) or isinstance(actual, bool):
        if expected != actual:
            yield f"{path}: expected {expected!r}, got {actual!r}"
    elif isinstance(expected, (int, float)) and isinstance(actual, (int, float)):
        if not math.isclose(expected, actual, rel_tol=0.0, abs_tol=TOLERANCE):
            yield f"{path}: expected {expected!r}, got {actual!r}"
    elif isinstance(expected, dict) and isinstance(actual, dict):
        for key in sorted(set(expected) | set(actual)):
            if key not in actual:
                yield f"{path}.{key}: missing"
            elif key not in expected:
                yield f"{path}.{key}: unexpected"
            else:
                yield from differences(expected[key], actual[key], f"{path}.{key}")
    elif isinstance(expected, list) and isinstance(actual, list):
        if len(expected) != len(actual):
            yield f"{path}: expected {len(expected)} entries, got {len(actual)}"
        for i, (e, a) in enumerate(zip(expected, actual)):
            yield from differences(e, a, f"{path}[{i}]")
    elif expected != actual:
        yield f"{path}: expected {expected!r}, got {actual!r}"


def renumbered(drawing):
    """The drawing with each id replaced by its place among the drawing's ids, in file order, and
    the holes' segment lists following their segments."""
    places = {}

    def place(kind, old):
        return places.setdefault((kind, old), len(places) + 1)

    for segment in drawing.get("segments", []):
        segment["id"] = place("segment", segment["id"])
        for element in segment.get("elements", []):
            element["id"] = place("element", element["id"])
        for note in segment.get("notes", []):
            note["id"] = place("note", note["id"])
    for hole in drawing.get("holes", []):
        hole["id"] = place("hole", hole["id"])
        hole["segments"] = [places.get(("segment", s), f"missing segment {s}") for s in hole["segments"]]
    return drawing


def read_lines(path):
    with open(path, encoding="utf-8") as f:
        return [json.loads(line) for line in f if line.strip()]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qevhost", required=True)
    parser.add_argument("--session", required=True)
    parser.add_argument("--golden", required=True, help="folder of the references")
    parser.add_argument("--host-runner", help="run the host through this program (wine): paths then go "
                        "as Z:\\ paths, and the host keeps its settings in its own registry and draws no picture")
    parser.add_argument("--variation", action="store_true",
                        help="the host in its variation mode; ids are compared by their place only")
    args = parser.parse_args()
    environment = dict(os.environ)
    if args.variation:
        environment["QEVLIB_VARIATION"] = "1"
    compared = renumbered if args.variation else (lambda drawing: drawing)

    name = os.path.basename(args.session).replace(".session.json", "")
    ref_drawing = os.path.join(args.golden, f"{name}.result.json")
    ref_transcript = os.path.join(args.golden, f"{name}.transcript.jsonl")
    # A varied run's outputs go beside the references under names of their own.
    out = f"{name}.varied" if args.variation else name
    out_drawing = os.path.join(args.golden, f"{out}.out.json")
    out_transcript = os.path.join(args.golden, f"{out}.out.transcript.jsonl")
    out_picture = os.path.join(args.golden, f"{out}.out.png")

    with tempfile.TemporaryDirectory() as scratch:
        drawing = os.path.join(scratch, "result.json")
        transcript = os.path.join(scratch, "transcript.jsonl")
        picture = os.path.join(scratch, "result.png")
        if args.host_runner:
            def host_path(p):
                return "Z:" + os.path.abspath(p).replace("/", "\\")
            command = [args.host_runner, args.qevhost, "run", host_path(args.session),
                       "--out", host_path(drawing), "--transcript", host_path(transcript)]
        else:
            # An example with settings of its own (NAME.reg beside its session) starts from them.
            own = args.session[: -len(".session.json")] + ".reg"
            if os.path.exists(own):
                shutil.copyfile(own, os.path.join(scratch, "HKCU.reg"))
            command = [args.qevhost, "run", args.session, "--registry", os.path.join(scratch, "HKCU.reg"),
                       "--out", drawing, "--transcript", transcript, "--png", picture]
        # Through a file: processes a host runner leaves behind would hold a pipe open.
        with tempfile.TemporaryFile(mode="w+", encoding="utf-8", errors="replace") as log:
            run = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                 env=environment)
            log.seek(0)
            output = log.read()
        if run.returncode != 0:
            print(output)
            print(f"qevhost exited with {run.returncode}")
            return 1
        # Under wine a crashed process often exits 0 once the debugger has run: its report decides.
        crash = re.search(CRASH_LINE, output, re.M)
        if crash:
            print(output)
            print(f"qevhost crashed, though it exited 0: {crash.group(0)}")
            return 1
        with open(drawing, encoding="utf-8") as f:
            actual_drawing = json.load(f)
        actual_transcript = read_lines(transcript)

        found = []
        if not os.path.exists(ref_drawing) or not os.path.exists(ref_transcript):
            found.append("no reference yet")
        else:
            with open(ref_drawing, encoding="utf-8") as f:
                found += list(differences(compared(json.load(f)), compared(actual_drawing), "drawing"))
            found += list(differences(read_lines(ref_transcript), actual_transcript, "transcript"))

        if not found:
            for stale in (out_drawing, out_transcript, out_picture):
                if os.path.exists(stale):
                    os.remove(stale)
            print(f"{name}: result and transcript match the references")
            return 0

        os.replace(drawing, out_drawing)
        os.replace(transcript, out_transcript)
        if os.path.exists(picture):
            os.replace(picture, out_picture)
    print(f"{name}: differs from the references:")
    for line in found[:40]:
        print("  " + line)
    if len(found) > 40:
        print(f"  ... and {len(found) - 40} more")
    print(f"actual outputs written to {out_drawing}, {out_transcript} and {out_picture};")
    print("after a deliberate change, tests/e2e/promote.sh makes them the references")
    return 1


if __name__ == "__main__":
    sys.exit(main())
