#!/usr/bin/python3
"""Plays every joint case with the Linux qevhost; also the issue's example lines, markers, the
message box and both report formats."""
import argparse
import csv
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import joint_cases  # noqa: E402

FAILURES = []


def check(condition, message):
    if not condition:
        FAILURES.append(message)
    return condition


def reg_text(values):
    lines = ["Windows Registry Editor Version 5.00", ""]
    ext = {k[len(joint_cases.EXT):]: v for k, v in values.items() if k.startswith(joint_cases.EXT)}
    if ext:
        lines.append("[HKEY_CURRENT_USER\\SOFTWARE\\Dunavex\\QEV\\Morvel Extensions]")
        lines += [f'"{k}"="{v}"' for k, v in ext.items()]
        lines.append("")
    return "\n".join(lines) + "\n"


def play(qevhost, drawing, settings, folder, report="report.json"):
    path = os.path.join(folder, "drawing.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(drawing, f)
    reg = os.path.join(folder, "HKCU.reg")
    with open(reg, "w", encoding="utf-8") as f:
        f.write(reg_text(settings))
    out = [os.path.join(folder, n) for n in (report, "result.json", "transcript.jsonl")]
    run = subprocess.run([qevhost, "generate", path, "--registry", reg, "--check", out[0], "--out", out[1],
                          "--transcript", out[2]], capture_output=True, text=True)
    check(run.returncode == 0, f"qevhost exited with {run.returncode}: {run.stderr}")
    with open(out[2], encoding="utf-8") as f:
        transcript = [json.loads(line) for line in f if line.strip()]
    with open(out[1], encoding="utf-8") as f:
        result = json.load(f)
    with open(out[0], encoding="utf-8") as f:
        text = f.read()
    return text, transcript, result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("qevhost")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as scratch:
        for i, (name, changes, settings, expected) in enumerate(joint_cases.CASES):
            folder = os.path.join(scratch, str(i))
            os.makedirs(folder)
            text, transcript, _ = play(args.qevhost, joint_cases.drawing_of(changes), settings, folder)
            report = json.loads(text)
            for problem in joint_cases.compare(name, expected, report) + \
                    joint_cases.check_messages(name, expected, transcript):
                check(False, problem)

        # The example, word for word, and the report's fields for that joint.
        folder = os.path.join(scratch, "wide-head")
        os.makedirs(folder)
        drawing = joint_cases.drawing_of(joint_cases.CASES[1][1])
        text, transcript, result = play(args.qevhost, drawing, {joint_cases.EXT + "IsJointCheckMarker": "1",
                                                                joint_cases.EXT + "IsJointCheckMessageBox": "1"},
                                        folder)
        lines = joint_cases.message_lines(transcript)
        check(lines[:1] == ["구멍 1: 볼트 머리 폭 15.01 > 자리파기 Ø15 (판 1)"], f"the finding reads {lines[:1]}")
        check(lines[1:] == ["[QEV] 접합부 검사: 볼트 접합부 2개 중 1개에 문제 1건"], f"the summary reads {lines[1:]}")
        boxes = [l["text"] for l in transcript if l["kind"] == "messageBox"]
        check(boxes == [lines[-1]], f"message boxes {boxes}, expected the summary once")
        hole = json.loads(text)["holes"][0]
        check((hole["row"], hole["holeId"]) == (1, 1), f"hole {hole}")
        joint = hole["joints"][0]
        check(joint["plates"] == [1, 2] and joint["bolt"]["d"] == 8 and joint["bolt"]["L"] == 20 and
              joint["bolt"]["row"] > 0, f"joint {joint}")
        markers = [s for s in result["segments"] if s.get("layer") == 89]
        check(len(markers) == 1 and markers[0].get("closed") and len(markers[0]["elements"]) == 4,
              f"markers on layer 89: {markers}")

        # The same as CSV: one line for the finding, one per joint without findings.
        text, _, _ = play(args.qevhost, drawing, {}, folder, "report.csv")
        rows = list(csv.DictReader(io.StringIO(text)))
        codes = [(r["hole_row"], r["code"], r["values"]) for r in rows]
        check(codes == [("1", "head-wider-than-seat", "C=15.01;seat=15"), ("2", "", ""), ("3", "", "")],
              f"CSV rows {codes}")

        # Defaults: no marker, no message box.
        _, transcript, result = play(args.qevhost, drawing, {}, folder)
        check(not [s for s in result["segments"] if s.get("layer") == 89], "a marker with the markers switched off")
        check(not [l for l in transcript if l["kind"] == "messageBox"], "a message box with it switched off")

        # The shipped examples: no fit fault; a tapped step without any seat may stand as no-bolt.
        examples = os.path.join(os.path.dirname(joint_cases.PLATES))
        checked = 0
        for name in sorted(n for n in os.listdir(examples) if n.endswith(".session.json")):
            report = os.path.join(scratch, name + ".check.json")
            reg = os.path.join(scratch, name + ".reg")
            # An example with settings of its own (NAME.reg beside it) is played with them.
            own = os.path.join(examples, name[: -len(".session.json")] + ".reg")
            if os.path.exists(own):
                shutil.copyfile(own, reg)
            subprocess.run([os.path.abspath(args.qevhost), "run", os.path.join(examples, name), "--registry", reg, "--check", report],
                           capture_output=True, text=True, cwd=scratch)
            if not os.path.exists(report):
                continue   # a session that draws no bolts checks nothing
            with open(report, encoding="utf-8") as f:
                found = joint_cases.findings_of(json.load(f))
            faults = [x for x in found if (x[1], x[3]) != ("no-bolt", "no-seat")]
            check(not faults, f"{name}: fit faults {faults}")
            checked += 1
        check(checked >= 5, f"only {checked} example sessions were checked")

        # The check switched off: nothing on the message line, and --check says there is no report.
        _, transcript, _ = play_off(args.qevhost, drawing, folder)
        check(not joint_cases.message_lines(transcript), "message lines with the check switched off")
    for failure in FAILURES:
        print("FAIL:", failure)
    print(f"{len(joint_cases.CASES)} cases, {len(FAILURES)} failures")
    return 1 if FAILURES else 0


def play_off(qevhost, drawing, folder):
    path = os.path.join(folder, "drawing.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(drawing, f)
    reg = os.path.join(folder, "HKCU.reg")
    with open(reg, "w", encoding="utf-8") as f:
        f.write(reg_text({joint_cases.EXT + "IsJointCheck": "0"}))
    report, transcript_path = os.path.join(folder, "off.json"), os.path.join(folder, "off.jsonl")
    run = subprocess.run([qevhost, "generate", path, "--registry", reg, "--check", report, "--transcript",
                          transcript_path], capture_output=True, text=True)
    check(run.returncode != 0 and "checked no joints" in run.stderr and not os.path.exists(report),
          f"--check with the check off: exit {run.returncode}, {run.stderr!r}")
    with open(transcript_path, encoding="utf-8") as f:
        return None, [json.loads(line) for line in f if line.strip()], None


if __name__ == "__main__":
    sys.exit(main())
