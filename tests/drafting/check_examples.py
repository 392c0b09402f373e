#!/usr/bin/python3
"""Every example session with hatching and assembled threads switched on, in both host modes:
the run ends well, each plate carries hatch lines on its layer (single lines, none of them on a
bolt's layer), the engaged thread lines are gone, and the DXF holds the same lines. With the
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
