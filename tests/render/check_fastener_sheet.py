#!/usr/bin/python3
"""Opens a fastener list with LibreOffice Calc headless, as a user's double click would (no import
options), and checks that the cells it shows are the expected ones.

usage: check_fastener_sheet.py LIST.xml CELLS.tsv
CELLS.tsv holds the expected cells, UTF-8, one row a line, a tab between cells.
"""
import csv
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    sheet, cells = sys.argv[1], sys.argv[2]
    soffice = shutil.which("soffice")
    if not soffice:
        print("soffice is missing (package libreoffice-calc-nogui)")
        return 1
    with open(cells, encoding="utf-8") as f:
        expected = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    with tempfile.TemporaryDirectory(prefix="fastener-sheet-") as scratch:
        # A profile of its own, so that parallel runs and the user's LibreOffice do not meet.
        profile = "file://" + os.path.join(scratch, "profile")
        # The output filter's options make the CSV UTF-8 (76) with commas and quotes; the input has none.
        command = [soffice, f"-env:UserInstallation={profile}", "--headless", "--convert-to",
                   "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir", scratch, sheet]
        run = subprocess.run(command, capture_output=True, text=True, timeout=120)
        out = os.path.join(scratch, os.path.splitext(os.path.basename(sheet))[0] + ".csv")
        if run.returncode != 0 or not os.path.exists(out):
            print(f"LibreOffice could not open {sheet}:\n{run.stdout}{run.stderr}")
            return 1
        with open(out, encoding="utf-8", newline="") as f:
            shown = [row for row in csv.reader(f) if row]
    if shown != expected:
        print(f"{sheet}: LibreOffice shows {shown}, expected {expected}")
        return 1
    print(f"{sheet}: ok ({len(shown)} rows read back through LibreOffice Calc)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
