#!/usr/bin/python3
"""Writes the default master workbook Morvel.xls (sheets BOLT, TAP, SHCS, NUT and WASHER) from their CSV files.

Run with Debian's /usr/bin/python3 (it sees python3-xlwt). Row 1 of each sheet is the CSV's
heading; every other cell is written as a number. Usage: make_workbook.py [OUTPUT.xls]
"""
import csv
import os
import sys

import xlwt

HERE = os.path.dirname(os.path.abspath(__file__))
SHEETS = [("BOLT", "bolt.csv", 9), ("TAP", "tap.csv", 2), ("SHCS", "shcs.csv", 7), ("NUT", "nut.csv", 4), ("WASHER", "washer.csv", 4)]


def read_table(path, columns):
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    if not rows:
        sys.exit(f"{path}: empty file, a heading row is expected")
    heading, body = rows[0], rows[1:]
    if len(heading) != columns:
        sys.exit(f"{path}: line 1 has {len(heading)} columns, expected {columns}")
    table = []
    for line, row in enumerate(body, start=2):
        if len(row) != columns:
            sys.exit(f"{path}: line {line} has {len(row)} columns, expected {columns}")
        try:
            values = [float(cell) for cell in row]
        except ValueError as error:
            sys.exit(f"{path}: line {line}: {error}")
        # A zero or empty cell would end the table where the loader reads it.
        if any(v == 0 for v in values):
            sys.exit(f"{path}: line {line}: a cell is 0, which the loader takes as the end of the table")
        table.append(values)
    return heading, table


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "Morvel.xls")
    book = xlwt.Workbook()
    for name, csv_name, columns in SHEETS:
        heading, table = read_table(os.path.join(HERE, csv_name), columns)
        sheet = book.add_sheet(name)
        for c, text in enumerate(heading):
            sheet.write(0, c, text)
        for r, values in enumerate(table, start=1):
            for c, value in enumerate(values):
                sheet.write(r, c, value)
    # Written beside the target and renamed, so a failed run never leaves half a workbook.
    temporary = output + ".tmp"
    book.save(temporary)
    os.replace(temporary, output)


if __name__ == "__main__":
    main()
