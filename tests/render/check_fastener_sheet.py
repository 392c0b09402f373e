#!/usr/bin/python3
"""Opens a fastener list with LibreOffice Calc headless, as a user's double click would (no import
options), and checks that the cells it shows are the expected ones.

usage: check_fastener_sheet.py CELLS.tsv LIST.xml|LIST.xlsx...
CELLS.tsv holds the expected cells, UTF-8, one row a line, a tab between cells. Besides the cells,
the first column must be wide enough for the longest text (LibreOffice's default would cut it).
"""
import csv
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unicodedata

# At least this much of a centimetre per character of the longest text (wide characters two).
CM_PER_CHARACTER = 0.2


def display_width(text):
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)


def convert(soffice, sheet, scratch, target):
    """The sheet converted by LibreOffice; the path of the result, or None."""
    # A profile of its own, so that parallel runs and the user's LibreOffice do not meet.
    profile = "file://" + os.path.join(scratch, "profile")
    command = [soffice, f"-env:UserInstallation={profile}", "--headless", "--convert-to", target,
               "--outdir", scratch, sheet]
    run = subprocess.run(command, capture_output=True, text=True, timeout=120)
    out = os.path.join(scratch, os.path.splitext(os.path.basename(sheet))[0] + "." + target.split(":")[0])
    if run.returncode != 0 or not os.path.exists(out):
        print(f"LibreOffice could not open {sheet}:\n{run.stdout}{run.stderr}")
        return None
    return out


def first_column_cm(fods):
    """The width of the sheet's first column in a flat ODF spreadsheet, in centimetres."""
    with open(fods, encoding="utf-8") as f:
        text = f.read()
    widths = {m.group(1): m.group(2) for m in re.finditer(
        r'<style:style style:name="([^"]+)" style:family="table-column">\s*'
        r'<style:table-column-properties[^>]*style:column-width="([^"]+)"', text)}
    column = re.search(r'<table:table-column table:style-name="([^"]+)"', text)
    width = widths.get(column.group(1), "") if column else ""
    value = re.match(r"([0-9.]+)(cm|mm|in)", width)
    if not value:
        return 0.0
    return float(value.group(1)) * {"cm": 1, "mm": 0.1, "in": 2.54}[value.group(2)]


def check(soffice, sheet, expected):
    with tempfile.TemporaryDirectory(prefix="fastener-sheet-") as scratch:
        # The output filter's options make the CSV UTF-8 (76) with commas and quotes; the input has none.
        out = convert(soffice, sheet, scratch, "csv:Text - txt - csv (StarCalc):44,34,76")
        if out is None:
            return False
        with open(out, encoding="utf-8", newline="") as f:
            shown = [row for row in csv.reader(f) if row]
        flat = convert(soffice, sheet, scratch, "fods")
        width = first_column_cm(flat) if flat else 0.0
    if shown != expected:
        print(f"{sheet}: LibreOffice shows {shown}, expected {expected}")
        return False
    needed = CM_PER_CHARACTER * max(display_width(row[0]) for row in expected)
    if width < needed:
        print(f"{sheet}: the first column is {width:.2f} cm wide, less than the {needed:.2f} cm its texts need")
        return False
    print(f"{sheet}: ok ({len(shown)} rows read back through LibreOffice Calc, first column {width:.2f} cm)")
    return True


def main():
    cells, sheets = sys.argv[1], sys.argv[2:]
    soffice = shutil.which("soffice")
    if not soffice:
        print("soffice is missing (package libreoffice-calc-nogui)")
        return 1
    with open(cells, encoding="utf-8") as f:
        expected = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    results = [check(soffice, sheet, expected) for sheet in sheets]
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
