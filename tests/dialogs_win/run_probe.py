#!/usr/bin/python3
"""Builds dialog_probe.exe, plays it under wine on a virtual X display, and checks what the real
Win32 dialogs did: the transcript, the values the pickers wrote, and the screenshots.

Usage: run_probe.py --root SOURCE_TREE --work FOLDER
"""
import argparse
import json
import os
import subprocess
import sys

from PIL import Image

WINE_ENV = {"WINEARCH": "win64", "WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml="}

# Korean captions need a font with Hangul behind the dialog fonts.
SESSION = r'''
set -u
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1; wineserver -w
  for face in "MS Shell Dlg" "MS Shell Dlg 2" "Tahoma"; do
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v "$face" \
      /t REG_MULTI_SZ /d 'NanumGothic.ttf,NanumGothic' /f >/dev/null 2>&1
  done
  wineserver -w
fi
cd "$SHOTS"
timeout 120 wine explorer /desktop=probe,1024x768 "$PROBE" > out.jsonl
status=$?
wineserver -k
exit $status
'''

EXPECTED_TRANSCRIPT = [
    ("dialogOpened", 12017), ("dialogOpened", 17079), ("dialogClosed", 1),   # double click: OK
    ("dialogOpened", 17080), ("dialogClosed", 1),                            # Space: OK
    ("dialogOpened", 17079), ("dialogClosed", 2),                            # Escape: Cancel
    ("dialogClosed", 1),
]
EXPECTED_VALUES = {"m_ColorTap": "MAINCOLOR06", "mLTypeNameTapDown": "LINETYPE05", "m_ColorBolt": "MAINCOLOR01"}
RED = (255, 0, 0)


def has_block(image, colour, size):
    """True when a size x size square of exactly this colour is in the picture."""
    width, height = image.size
    pixels = image.load()
    for y in range(0, height - size, size // 2):
        for x in range(0, width - size, 2):
            if pixels[x, y] == colour and pixels[x + size - 1, y + size - 1] == colour \
                    and pixels[x + size - 1, y] == colour and pixels[x, y + size - 1] == colour:
                return True
    return False


def check_shots(shots):
    faults = []
    sizes = {"settings-before.png": (350, 500), "settings-after.png": (350, 500),
             "color-picker.png": (280, 120), "linetype-picker.png": (280, 130)}
    images = {}
    for name, (min_width, min_height) in sizes.items():
        path = os.path.join(shots, name)
        if not os.path.exists(path):
            faults.append(f"{name}: not written")
            continue
        image = Image.open(path).convert("RGB")
        images[name] = image
        if image.width < min_width or image.height < min_height:
            faults.append(f"{name}: {image.width}x{image.height}, expected at least {min_width}x{min_height}")
        if len(image.getcolors(1 << 16) or []) < 4:
            faults.append(f"{name}: hardly anything drawn")
    if "settings-after.png" in images and not has_block(images["settings-after.png"], RED, 20):
        faults.append("settings-after.png: no red tap swatch after picking MAINCOLOR06")
    if "settings-before.png" in images and has_block(images["settings-before.png"], RED, 20):
        faults.append("settings-before.png: a red swatch before any colour was picked")
    if "color-picker.png" in images:
        reds = sum(1 for p in images["color-picker.png"].getdata() if p == RED)
        if reds < 80:
            faults.append(f"color-picker.png: {reds} red pixels, expected a red frame and the red swatch")
    return faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    shots = os.path.join(work, "shots")
    os.makedirs(shots, exist_ok=True)
    for stale in os.listdir(shots):
        os.remove(os.path.join(shots, stale))
    subprocess.run(["bash", os.path.join(args.root, "scripts", "build-dialog-probe.sh"), work], check=True,
                   stdout=subprocess.DEVNULL)
    env = dict(os.environ, **WINE_ENV, WINEPREFIX=os.path.join(work, "prefix"), SHOTS=shots,
               PROBE=os.path.join(work, "dialog_probe.exe"))
    env.pop("DISPLAY", None)
    run = subprocess.run(["xvfb-run", "-a", "bash", "-c", SESSION], env=env)
    faults = [] if run.returncode == 0 else [f"the probe under wine exited with {run.returncode}"]
    lines = []
    out = os.path.join(shots, "out.jsonl")
    if os.path.exists(out):
        with open(out, encoding="utf-8") as f:
            lines = [json.loads(line) for line in f if line.strip()]
    transcript = [(e["kind"], e["value"]) for e in lines if e["kind"] in ("dialogOpened", "dialogClosed")]
    if transcript != EXPECTED_TRANSCRIPT:
        faults.append(f"transcript {transcript}, expected {EXPECTED_TRANSCRIPT}")
    probe = next((e for e in lines if e["kind"] == "probe"), None)
    if probe != {"kind": "probe", "result": 1, "IsBoltDraw": 0, "mCLineThruLen": "5.0", "unused": 0}:
        faults.append(f"dialog state after OK: {probe}")
    values = {e["name"]: e["text"] for e in lines if e["kind"] == "value"}
    for name, text in EXPECTED_VALUES.items():
        if values.get(name) != text:
            faults.append(f"registry value {name} is {values.get(name)!r}, expected {text!r}")
    faults += [e["text"] for e in lines if e["kind"] == "error"]
    faults += check_shots(shots)
    for fault in faults:
        print("FAIL", fault)
    print(f"real Win32 dialogs under wine: {'as expected' if not faults else f'{len(faults)} faults'}; "
          f"screenshots in {shots}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
