#!/usr/bin/python3
"""Writes the small workbooks the master tests load into fixtures/ (run with /usr/bin/python3).

Bolt rows are made so that every cell tells where it came from: table row k, column c (1..9)
holds k * 10 + c; tap rows hold (100 + k, k / 8). Run again after changing a case, then commit
the script together with the fixtures.
"""
import datetime
import os
import shutil
import subprocess
import tempfile

import xlwt

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "fixtures")
BOLT_HEADING = ["d", "B", "C", "D", "E", "F", "G", "H", "I"]
TAP_HEADING = ["d", "P"]
EMPTY = object()   # a cell left unwritten


def bolt_rows(n, base=0):
    return [[(base + k) * 10 + c for c in range(1, 10)] for k in range(1, n + 1)]


def tap_rows(n, base=0):
    return [[100 + base + k, (base + k) / 8] for k in range(1, n + 1)]


def sheet(book, name, heading, rows):
    ws = book.add_sheet(name)
    for c, text in enumerate(heading):
        ws.write(0, c, text)
    for r, row in enumerate(rows, start=1):
        for c, value in enumerate(row):
            if value is not EMPTY:
                ws.write(r, c, value)
    return ws


def save(book, name):
    path = os.path.join(OUT, name)
    book.save(path + ".tmp")
    os.replace(path + ".tmp", path)
    return path


def workbook(name, sheets):
    book = xlwt.Workbook()
    for sheet_name, heading, rows in sheets:
        sheet(book, sheet_name, heading, rows)
    return save(book, name)


def with_cell(rows, k, c, value):
    rows = [list(r) for r in rows]
    rows[k - 1][c - 1] = value
    return rows


def formulas_workbook():
    """formulas.xls: good.xls's tables with bolt columns B and E and every pitch as formulas. Their
    results are cached only by a program that computes them: LibreOffice converts the workbook.
    Without soffice the committed file stays."""
    soffice = shutil.which("soffice")
    if soffice is None:
        print("soffice not found: formulas.xls kept as it is")
        return
    book = xlwt.Workbook()
    ws = sheet(book, "BOLT", BOLT_HEADING, [])
    for r, row in enumerate(bolt_rows(3), start=1):
        for c, value in enumerate(row):
            ws.write(r, c, xlwt.Formula(f"{value - 1}+1") if c in (1, 4) else value)
    ws = sheet(book, "TAP", TAP_HEADING, [])
    for r, (d, _) in enumerate(tap_rows(3), start=1):
        ws.write(r, 0, d)
        ws.write(r, 1, xlwt.Formula(f"{r}/8"))
    with tempfile.TemporaryDirectory() as scratch:
        source = os.path.join(scratch, "formulas.xls")
        book.save(source)
        converted = os.path.join(scratch, "out")
        subprocess.run([soffice, f"-env:UserInstallation=file://{scratch}/profile", "--headless", "--convert-to",
                        "xls", "--outdir", converted, source], check=True, capture_output=True)
        shutil.copyfile(os.path.join(converted, "formulas.xls"), os.path.join(OUT, "formulas.xls"))


def main():
    os.makedirs(OUT, exist_ok=True)

    # Cell (column c, row r) holds c * 1000 + r: a read tells which address was asked for.
    book = xlwt.Workbook()
    ws = book.add_sheet("GRID")
    for r in range(12):
        for c in range(30):
            ws.write(r, c, (c + 1) * 1000 + r + 1)
    kinds = book.add_sheet("KINDS")
    kinds.write(0, 0, 2.5)
    kinds.write(0, 1, "text")
    kinds.write(0, 3, 7)
    kinds.write(0, 4, -0.125)
    save(book, "grid.xls")

    # What the reader hands over cell by cell: Korean and other non-ASCII texts, an empty text,
    # whole and fractional numbers, a gap, a date (read as text), on a sheet with a Korean name.
    book = xlwt.Workbook(encoding="utf-8")
    values = book.add_sheet("값")
    values.write(0, 0, "볼트 M8")
    values.write(0, 1, "")
    values.write(0, 3, 42)
    values.write(0, 4, -7)
    values.write(0, 5, 0.1)
    values.write(0, 6, 1e300)
    values.write(0, 7, 2147483647)
    values.write(1, 0, datetime.date(2024, 5, 17), xlwt.easyxf(num_format_str="YYYY-MM-DD"))
    values.write(2, 0, "탭 ✓ \U0001F529")
    values.write(4, 2, 5)
    book.add_sheet("second").write(0, 0, 1)
    save(book, "cells.xls")

    # Names differing in case, and one name twice (the writer refuses duplicates, so rename).
    book = xlwt.Workbook()
    for name in ["Alpha", "bolt", "Gamma", "Placeholder"]:
        book.add_sheet(name).write(0, 0, 1)
    book.get_sheet(3).name = "BOLT"
    save(book, "sheets.xls")

    workbook("good.xls", [("Notes", ["notes"], []), ("bolt", BOLT_HEADING, bolt_rows(3)),
                          ("Tap", TAP_HEADING, tap_rows(3))])
    workbook("no_bolt.xls", [("TAP", TAP_HEADING, tap_rows(3))])
    workbook("no_tap.xls", [("BOLT", BOLT_HEADING, bolt_rows(2, base=50)), ("OTHER", ["x"], [])])
    workbook("bolt_row2_empty.xls", [("BOLT", BOLT_HEADING, []), ("TAP", TAP_HEADING, tap_rows(2))])

    # Tables ended by one bad cell in table row 3 (bolt) or 2 (tap).
    workbook("bolt_zero_in_A.xls", [("BOLT", BOLT_HEADING, with_cell(bolt_rows(4), 3, 1, 0)),
                                    ("TAP", TAP_HEADING, tap_rows(3))])
    workbook("bolt_zero_in_F.xls", [("BOLT", BOLT_HEADING, with_cell(bolt_rows(4), 3, 6, 0)),
                                    ("TAP", TAP_HEADING, tap_rows(3))])
    workbook("bolt_empty_in_I.xls", [("BOLT", BOLT_HEADING, with_cell(bolt_rows(4), 3, 9, EMPTY)),
                                     ("TAP", TAP_HEADING, tap_rows(3))])
    workbook("bolt_text_in_C.xls", [("BOLT", BOLT_HEADING, with_cell(bolt_rows(4), 3, 3, "12")),
                                    ("TAP", TAP_HEADING, tap_rows(3))])
    workbook("tap_empty_B.xls", [("BOLT", BOLT_HEADING, bolt_rows(2)),
                                 ("TAP", TAP_HEADING, with_cell(tap_rows(3), 2, 2, EMPTY))])
    workbook("tap_zero_A.xls", [("BOLT", BOLT_HEADING, bolt_rows(2)),
                                ("TAP", TAP_HEADING, with_cell(tap_rows(3), 2, 1, 0))])

    # More rows than the tables hold, and exactly as many.
    workbook("big.xls", [("BOLT", BOLT_HEADING, bolt_rows(410)), ("TAP", TAP_HEADING, tap_rows(90))])
    workbook("capacity.xls", [("BOLT", BOLT_HEADING, bolt_rows(401)), ("TAP", TAP_HEADING, tap_rows(81))])
    workbook("short.xls", [("BOLT", BOLT_HEADING, bolt_rows(1, base=7)),
                           ("TAP", TAP_HEADING, tap_rows(1, base=7))])

    # Cells no dimension can be: not finite, or below zero (the load fails, the tables stay).
    for name, sheet_name, k, c, value in [
            ("bolt_nan_in_D.xls", "BOLT", 3, 4, float("nan")),
            ("bolt_inf_in_A.xls", "BOLT", 1, 1, float("inf")),
            ("bolt_negative_in_G.xls", "BOLT", 2, 7, -5.5),
            ("tap_inf_pitch.xls", "TAP", 2, 2, float("inf")),
            ("tap_minus_inf_A.xls", "TAP", 1, 1, float("-inf")),
            ("tap_nan_pitch.xls", "TAP", 3, 2, float("nan"))]:
        bolts, taps = bolt_rows(4), tap_rows(3)
        if sheet_name == "BOLT":
            bolts = with_cell(bolts, k, c, value)
        else:
            taps = with_cell(taps, k, c, value)
        workbook(name, [("BOLT", BOLT_HEADING, bolts), ("TAP", TAP_HEADING, taps)])

    # Numbers FreeXL hands over as date or time texts, or not at all (formulas): the same tables
    # as good.xls's must come out of them.
    date_rows = bolt_rows(3)
    book = xlwt.Workbook()
    ws = sheet(book, "BOLT", BOLT_HEADING, [])
    as_date = xlwt.easyxf(num_format_str="YYYY-MM-DD")
    as_time = xlwt.easyxf(num_format_str="h:mm:ss")
    for r, row in enumerate(date_rows, start=1):
        for c, value in enumerate(row):
            ws.write(r, c, value, as_date if c in (1, 5) else as_time if c == 8 else xlwt.Style.default_style)
    ws = sheet(book, "TAP", TAP_HEADING, [])
    for r, (d, p) in enumerate(tap_rows(3), start=1):
        ws.write(r, 0, d)
        ws.write(r, 1, p, xlwt.easyxf(num_format_str="YYYY-MM-DD hh:mm"))
    save(book, "dates.xls")
    formulas_workbook()
    # A valid workbook FreeXL opens without error but gives no handle for: a text of 20000 characters.
    workbook("long_text.xls", [("Notes", ["x" * 20000], []), ("BOLT", BOLT_HEADING, bolt_rows(3)),
                               ("TAP", TAP_HEADING, tap_rows(3))])

    # Files that are no readable workbook.
    with open(os.path.join(HERE, "fixtures", "good.xls"), "rb") as f:
        good = f.read()
    with open(os.path.join(OUT, "truncated.xls"), "wb") as f:
        f.write(good[: len(good) // 3])
    with open(os.path.join(OUT, "not_a_workbook.xls"), "wb") as f:
        f.write(b"d,P\n8,1.25\n")
    with open(os.path.join(OUT, "empty.xls"), "wb") as f:
        pass
    # One byte of good.xls changed where FreeXL 1.0.6 reads past its buffer and crashes.
    crashing = bytearray(good)
    crashing[1727] = 0xFF
    with open(os.path.join(OUT, "crashes_freexl.xls"), "wb") as f:
        f.write(crashing)


if __name__ == "__main__":
    main()
