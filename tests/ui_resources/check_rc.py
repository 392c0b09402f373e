#!/usr/bin/python3
"""Compiles Morvel.rc with windres and compares its dialogs and bitmaps with the portable backend's.

  check_rc.py --windres W --rc Morvel.rc --dump DUMP_PROGRAM            the two must agree
  check_rc.py --windres W --rc Morvel.rc --dump DUMP_PROGRAM --mutants  each altered copy of the
                                                                        script must be caught
"""
import argparse
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

RT_BITMAP, RT_DIALOG = 2, 5
BUTTON, EDIT, STATIC = 0x80, 0x81, 0x82
WS_POPUP, WS_CHILD, WS_VISIBLE = 0x80000000, 0x40000000, 0x10000000
WS_CAPTION, WS_BORDER, WS_SYSMENU, WS_TABSTOP = 0x00C00000, 0x00800000, 0x00080000, 0x00010000
DS_SETFONT, DS_MODALFRAME = 0x40, 0x80
SS_NOTIFY, SS_SUNKEN = 0x100, 0x1000

# kind: (class atom, type mask, type, style bits required, style bits refused)
KINDS = {
    "PushButton": (BUTTON, 0xF, 0x0, WS_TABSTOP, 0),
    "DefPushButton": (BUTTON, 0xF, 0x1, WS_TABSTOP, 0),
    "AutoCheckBox": (BUTTON, 0xF, 0x3, WS_TABSTOP, 0),
    "GroupBox": (BUTTON, 0xF, 0x7, 0, WS_TABSTOP),
    "Edit": (EDIT, 0x0, 0x0, WS_TABSTOP | WS_BORDER, 0),
    "Label": (STATIC, 0x1F, 0x0, 0, SS_NOTIFY),
    "NotifyStatic": (STATIC, 0x1F, 0x6, SS_NOTIFY | SS_SUNKEN, 0),     # SS_WHITERECT
    "BitmapStatic": (STATIC, 0x1F, 0xE, SS_NOTIFY | WS_BORDER, 0),     # SS_BITMAP
}
CLASS_NAMES = {"button": BUTTON, "edit": EDIT, "static": STATIC}   # windres writes CONTROL classes by name
DIALOG_STYLE = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT
DIALOG_FONT = ("MS Shell Dlg", 8)


class Reader:
    def __init__(self, data, offset=0):
        self.data, self.pos = data, offset

    def take(self, fmt):
        values = struct.unpack_from("<" + fmt, self.data, self.pos)
        self.pos += struct.calcsize("<" + fmt)
        return values if len(values) > 1 else values[0]

    def align(self, n=4):
        self.pos = (self.pos + n - 1) // n * n

    def text(self):
        chars = []
        while True:
            c = self.take("H")
            if c == 0:
                return "".join(chars)
            chars.append(chr(c))

    def text_or_ordinal(self):
        first = struct.unpack_from("<H", self.data, self.pos)[0]
        if first == 0xFFFF:
            self.pos += 2
            return self.take("H")
        return self.text()


def read_res(path):
    """{(type, name): data} of a .res file."""
    with open(path, "rb") as f:
        data = f.read()
    resources, pos = {}, 0
    while pos + 8 <= len(data):
        size, header = struct.unpack_from("<II", data, pos)
        r = Reader(data, pos + 8)
        kind, name = r.text_or_ordinal(), r.text_or_ordinal()
        start = pos + header
        if size:
            resources[(kind, name)] = data[start:start + size]
        pos = (start + size + 3) // 4 * 4
    return resources


def read_dialogex(data):
    r = Reader(data)
    version, signature = r.take("HH")
    if (version, signature) != (1, 0xFFFF):
        raise ValueError("not a DIALOGEX template")
    _help, _exstyle, style, count, _x, _y, cx, cy = r.take("IIIHhhhh")
    r.text_or_ordinal()
    r.text_or_ordinal()
    dialog = {"style": style, "caption": r.text(), "cx": cx, "cy": cy, "font": None, "controls": []}
    if style & DS_SETFONT:
        points, _weight, _italic, _charset = r.take("HHBB")
        dialog["font"] = (r.text(), points)
    for _ in range(count):
        r.align()
        _help, _exstyle, cstyle, x, y, ccx, ccy, cid = r.take("IIIhhhhi")
        cls, caption = r.text_or_ordinal(), r.text_or_ordinal()
        if isinstance(cls, str):
            cls = CLASS_NAMES.get(cls.lower(), cls)
        extra = r.take("H")
        r.pos += extra
        dialog["controls"].append({"id": cid, "class": cls, "style": cstyle, "rect": [x, y, ccx, ccy],
                                   "caption": caption if isinstance(caption, str) else f"#{caption}"})
    return dialog


def read_dib(data):
    """Rows top-down as 'rrggbb' texts, from a 24-bit bitmap resource."""
    size, width, height, _planes, bits = struct.unpack_from("<IiiHH", data, 0)
    if bits != 24:
        return width, abs(height), bits, []
    stride = (width * 3 + 3) // 4 * 4
    rows = []
    for y in range(abs(height)):
        line = data[size + y * stride:size + y * stride + width * 3]
        rows.append("".join(f"{line[3 * x + 2]:02x}{line[3 * x + 1]:02x}{line[3 * x]:02x}" for x in range(width)))
    if height > 0:
        rows.reverse()
    return width, abs(height), bits, rows


def style_faults(kind, control):
    cls, mask, kind_type, required, refused = KINDS[kind]
    style, faults = control["style"], []
    if control["class"] != cls:
        faults.append(f"class {control['class']!r}, expected atom {cls:#x}")
    if mask and style & mask != kind_type:
        faults.append(f"type {style & mask:#x}, expected {kind_type:#x}")
    if style & required != required:
        faults.append(f"style {style:#x} lacks {required & ~style:#x}")
    if style & refused:
        faults.append(f"style {style:#x} has {style & refused:#x}")
    if style & (WS_CHILD | WS_VISIBLE) != WS_CHILD | WS_VISIBLE:
        faults.append("not a visible child")
    return faults


def compare(resources, portable):
    """The differences, one line each; empty when the script and the portable backend agree."""
    faults = []
    for d in portable["dialogs"]:
        where = f"dialog {d['id']}"
        if (RT_DIALOG, d["id"]) not in resources:
            faults.append(f"{where}: missing from the .res")
            continue
        w = read_dialogex(resources[(RT_DIALOG, d["id"])])
        if w["caption"] != d["caption"]:
            faults.append(f"{where}: caption {w['caption']!r}, portable {d['caption']!r}")
        if (w["cx"], w["cy"]) != (d["cx"], d["cy"]):
            faults.append(f"{where}: size {w['cx']}x{w['cy']}, portable {d['cx']}x{d['cy']}")
        if w["style"] & DIALOG_STYLE != DIALOG_STYLE:
            faults.append(f"{where}: style {w['style']:#x} lacks {DIALOG_STYLE & ~w['style']:#x}")
        if w["font"] != DIALOG_FONT:
            faults.append(f"{where}: font {w['font']}, expected {DIALOG_FONT}")
        if len(w["controls"]) != len(d["controls"]):
            faults.append(f"{where}: {len(w['controls'])} controls, portable {len(d['controls'])}")
        for i, (wc, pc) in enumerate(zip(w["controls"], d["controls"])):
            at = f"{where} control {i} (id {pc['id']})"
            if wc["id"] != pc["id"]:
                faults.append(f"{at}: id {wc['id']}")
            if wc["caption"] != pc["caption"]:
                faults.append(f"{at}: caption {wc['caption']!r}, portable {pc['caption']!r}")
            if wc["rect"] != pc["rect"]:
                faults.append(f"{at}: rectangle {wc['rect']}, portable {pc['rect']}")
            faults += [f"{at}: {pc['kind']}: {f}" for f in style_faults(pc["kind"], wc)]
    for b in portable["bitmaps"]:
        where = f"bitmap {b['id']}"
        if (RT_BITMAP, b["id"]) not in resources:
            faults.append(f"{where}: missing from the .res")
            continue
        width, height, bits, rows = read_dib(resources[(RT_BITMAP, b["id"])])
        if (width, height, bits) != (b["width"], b["height"], 24):
            faults.append(f"{where}: {width}x{height} at {bits} bits, portable {b['width']}x{b['height']} at 24")
            continue
        for y, (wr, pr) in enumerate(zip(rows, b["rows"])):
            if wr != pr:
                x = next(i for i in range(b["width"]) if wr[6 * i:6 * i + 6] != pr[6 * i:6 * i + 6])
                faults.append(f"{where}: pixel ({x}, {y}) is {wr[6 * x:6 * x + 6]}, portable {pr[6 * x:6 * x + 6]}")
                break
    return faults


def compile_rc(windres, rc, out, include):
    subprocess.run([windres, "-I", include, "-i", rc, "-O", "res", "-o", out], check=True)
    return read_res(out)


# Altered copies of the script and what the comparison must then report.
MUTANTS = [
    ("swatch moved", '"",IDC_TAP_COLOR,"Static",SS_WHITERECT | SS_NOTIFY | SS_SUNKEN,150,68,',
     '"",IDC_TAP_COLOR,"Static",SS_WHITERECT | SS_NOTIFY | SS_SUNKEN,151,68,', "rectangle [151, 68, 20, 18]"),
    ("caption changed", '"Tap Master Open"', '"Tap Master open"', "caption 'Tap Master open'"),
    ("notify style lost", '"",IDC_MAINCOLOR05,"Static",SS_WHITERECT | SS_NOTIFY | SS_SUNKEN',
     '"",IDC_MAINCOLOR05,"Static",SS_WHITERECT | SS_SUNKEN', "NotifyStatic: style"),
    ("checkbox made a push button", '"단면 작성",IDC_IS_SECTION_DRAW,"Button",BS_AUTOCHECKBOX',
     '"단면 작성",IDC_IS_SECTION_DRAW,"Button",BS_PUSHBUTTON', "AutoCheckBox: type 0x0"),
    ("id swapped", "EDITTEXT        IDC_LAYER_BOLT,", "EDITTEXT        IDC_COMMENT1_BOLT,", "id 12005"),
    ("picture swapped", 'IDB_LINETYPE04 BITMAP "res/linetype04.bmp"', 'IDB_LINETYPE04 BITMAP "res/linetype05.bmp"',
     "bitmap 17049: pixel"),
    ("dialog resized", "IDD_LTYPE_DIALOG DIALOGEX 0, 0, 212, 99", "IDD_LTYPE_DIALOG DIALOGEX 0, 0, 212, 100",
     "size 212x100"),
]


def run_mutants(args, portable, folder):
    with open(args.rc, encoding="utf-8") as f:
        script = f.read()
    failed = 0
    unaltered = compare(compile_rc(args.windres, args.rc, os.path.join(folder, "Morvel.res"),
                                   os.path.dirname(os.path.abspath(args.rc))), portable)
    if unaltered:
        print(f"FAIL the unaltered script already differs: {unaltered}")
        failed += 1
    for name, old, new, expected in MUTANTS:
        if script.count(old) != 1:
            print(f"FAIL {name}: the script no longer holds {old!r} once")
            failed += 1
            continue
        rc = os.path.join(folder, "mutant.rc")
        with open(rc, "w", encoding="utf-8") as f:
            f.write(script.replace(old, new))
        faults = compare(compile_rc(args.windres, rc, os.path.join(folder, "mutant.res"),
                                    os.path.dirname(os.path.abspath(args.rc))), portable)
        if any(expected in fault for fault in faults):
            print(f"ok   {name}: caught")
        else:
            print(f"FAIL {name}: expected a report containing {expected!r}, got {faults}")
            failed += 1
    return failed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--windres", required=True)
    parser.add_argument("--rc", required=True)
    parser.add_argument("--dump", required=True, help="program printing the portable templates as JSON")
    parser.add_argument("--mutants", action="store_true")
    args = parser.parse_args()
    if shutil.which(args.windres) is None:
        print(f"missing {args.windres} (package binutils-mingw-w64-x86-64)")
        return 1
    portable = json.loads(subprocess.run([args.dump], check=True, capture_output=True).stdout)
    with tempfile.TemporaryDirectory() as folder:
        if args.mutants:
            failed = run_mutants(args, portable, folder)
            return 1 if failed else 0
        faults = compare(compile_rc(args.windres, args.rc, os.path.join(folder, "Morvel.res"),
                                    os.path.dirname(os.path.abspath(args.rc))), portable)
    for fault in faults:
        print(fault)
    dialogs = sum(len(d["controls"]) for d in portable["dialogs"])
    print(f"{len(portable['dialogs'])} dialogs ({dialogs} controls) and {len(portable['bitmaps'])} bitmaps: "
          + ("the same in Morvel.rc and the portable backend" if not faults else f"{len(faults)} differences"))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
