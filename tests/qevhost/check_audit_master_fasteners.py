#!/usr/bin/python3
"""qevhost audit-master on a copy of the default workbook with errors seeded into its SHCS, NUT and
WASHER sheets: every seeded error is reported at its cell, nothing else is, and the exit status
is 1. Usage: check_audit_master_fasteners.py QEVHOST DATA_DIR
"""
import os
import subprocess
import sys
import tempfile

import xlwt

QEVHOST, DATA = sys.argv[1], sys.argv[2]
sys.path.insert(0, DATA)
import make_workbook  # noqa: E402  (the default workbook's own CSV reader)


def row_of(table, d, l=None):
    """The table row (from 1) of diameter d (and length l in column F)."""
    for k, row in enumerate(table, start=1):
        if row[0] == d and (l is None or row[5] == l):
            return k
    sys.exit(f"no row M{d} {l or ''} in the default workbook")


def seed(tables):
    """Seeds one error of each kind; gives the findings' cells with a part of their texts."""
    shcs, nut, washer = tables["SHCS"], tables["NUT"], tables["WASHER"]
    expected = []

    def at(sheet, column, k, text):
        expected.append((f"{sheet}!{column}{k + 1}", text))

    k = row_of(shcs, 8, 20); shcs[k - 1][1] = 14; at("SHCS", "B", k, "M8 dk 14 - ISO 4762는 13")
    k = row_of(shcs, 10, 30); shcs[k - 1][4] = 4; at("SHCS", "E", k, "M10 t 4 - ISO 4762는 5")
    k = row_of(shcs, 8, 50); shcs[k - 1][6] = 20; at("SHCS", "G", k, "M8X50 나사 길이 20 - 전체 길이 50 또는 ISO 4762의 b 28")
    k = row_of(shcs, 12, 60); shcs[k] = list(shcs[k - 1]); at("SHCS", "F", k + 1, "M12X60 중복 - SHCS!F")
    k = row_of(nut, 8); nut[k - 1][1] = 8; at("NUT", "B", k, "M8 m 8 - ISO 4032는 6.8")
    k = row_of(nut, 12); nut[k - 1][3] = 21; at("NUT", "D", k, "M12 e 21 - ISO 4032는 20.03 .. 20.7846")
    k = row_of(washer, 10); washer[k - 1][2] = 21; at("WASHER", "C", k, "M10 d2 21 - ISO 7089는 20")
    k = row_of(washer, 8); washer[k - 1][2] = 15.875; at("WASHER", "C", k, "(인치 값으로 보입니다)")
    return expected


def write_workbook(path, headings, tables):
    book = xlwt.Workbook()
    for name, _, _ in make_workbook.SHEETS:
        sheet = book.add_sheet(name)
        for c, text in enumerate(headings[name]):
            sheet.write(0, c, text)
        for r, values in enumerate(tables[name], start=1):
            for c, value in enumerate(values):
                sheet.write(r, c, value)
    book.save(path)


def main():
    headings, tables = {}, {}
    for name, csv_name, columns in make_workbook.SHEETS:
        headings[name], tables[name] = make_workbook.read_table(os.path.join(DATA, csv_name), columns)
    expected = seed(tables)
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "Morvel.xls")
        write_workbook(path, headings, tables)
        run = subprocess.run([QEVHOST, "audit-master", path], capture_output=True, text=True)
    findings = [line for line in run.stdout.splitlines() if "!" in line.split(":")[0]]
    failures = []
    for cell, text in expected:
        if not any(f.startswith(cell + ": ") and text in f for f in findings):
            failures.append(f"missing {cell} saying {text}")
    seeded_cells = {cell for cell, _ in expected}
    for f in findings:
        if f.split(":")[0] not in seeded_cells:
            failures.append(f"unexpected finding {f}")
    if run.returncode != 1:
        failures.append(f"exit status {run.returncode}, expected 1")
    if failures:
        print(run.stdout + run.stderr)
        sys.exit("\n".join(failures))
    print(f"{len(expected)} seeded errors found at their cells")


if __name__ == "__main__":
    main()
