#!/usr/bin/python3
"""Writes the portable dialog backend's templates from the resource script (Morvel.rc).

Usage: rc_templates.py SCRIPT.rc RESOURCE.h OUTPUT.inc

The script is the one source of the dialogs' layout: the Windows build compiles it with windres,
the portable build includes the C++ table written here. Only the statements the module's dialogs
use are understood; anything else stops the build with the line it is on.
"""
import os
import re
import sys

BUTTON_KINDS = {"BS_PUSHBUTTON": "PushButton", "BS_DEFPUSHBUTTON": "DefPushButton",
                "BS_AUTOCHECKBOX": "AutoCheckBox", "BS_GROUPBOX": "GroupBox"}
# Statements with a caption: text, id, x, y, cx, cy [, style]
CAPTIONED = {"LTEXT": "Label", "GROUPBOX": "GroupBox", "PUSHBUTTON": "PushButton",
             "DEFPUSHBUTTON": "DefPushButton", "AUTOCHECKBOX": "AutoCheckBox"}


class ScriptError(Exception):
    pass


def read_defines(header):
    defines = {"IDOK": 1, "IDCANCEL": 2, "IDC_STATIC": -1}
    with open(header, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"\s*#define\s+(\w+)\s+(-?\d+)\s*$", line)
            if m:
                defines[m.group(1)] = int(m.group(2))
    return defines


def split_fields(text, where):
    """Comma-separated fields; quoted strings keep their commas, "" is a quote inside one."""
    fields, current, i = [], "", 0
    while i < len(text):
        c = text[i]
        if c == '"':
            j = i + 1
            value = ""
            while True:
                if j >= len(text):
                    raise ScriptError(f"{where}: unterminated string")
                if text[j] == '"':
                    if j + 1 < len(text) and text[j + 1] == '"':
                        value += '"'
                        j += 2
                        continue
                    break
                value += text[j]
                j += 1
            current += '"' + value.replace('"', '\x00') + '"'
            i = j + 1
        elif c == ",":
            fields.append(current.strip())
            current = ""
            i += 1
        else:
            current += c
            i += 1
    fields.append(current.strip())
    return fields


def string_of(field, where):
    if len(field) < 2 or field[0] != '"' or field[-1] != '"':
        raise ScriptError(f"{where}: expected a quoted text, found {field!r}")
    return field[1:-1].replace("\x00", '"')


def number_of(field, defines, where):
    field = field.strip()
    if re.fullmatch(r"-?\d+", field):
        return int(field)
    if field in defines:
        return defines[field]
    raise ScriptError(f"{where}: unknown id or number {field!r}")


def styles_of(field):
    return {s.strip() for s in field.split("|") if s.strip()}


def control_kind(cls, styles, where):
    if cls == "Button":
        kinds = [BUTTON_KINDS[s] for s in styles if s in BUTTON_KINDS]
        if len(kinds) == 1:
            return kinds[0]
    elif cls == "Static":
        if "SS_BITMAP" in styles and "SS_NOTIFY" in styles:
            return "BitmapStatic"
        if "SS_NOTIFY" in styles and "SS_BITMAP" not in styles:
            return "NotifyStatic"
        if not styles & {"SS_BITMAP", "SS_NOTIFY"}:
            return "Label"
    elif cls == "Edit":
        return "Edit"
    raise ScriptError(f"{where}: a {cls} control with {' | '.join(sorted(styles))} is no kind the framework knows")


def parse_control(statement, defines, where):
    keyword, _, rest = statement.partition(" ")
    fields = split_fields(rest.strip(), where)
    sunken = False
    if keyword in CAPTIONED:
        if len(fields) < 6:
            raise ScriptError(f"{where}: {keyword} needs text, id, x, y, cx, cy")
        caption, symbol, rect = string_of(fields[0], where), fields[1], fields[2:6]
        kind = CAPTIONED[keyword]
    elif keyword == "EDITTEXT":
        if len(fields) < 5:
            raise ScriptError(f"{where}: EDITTEXT needs id, x, y, cx, cy")
        caption, symbol, rect, kind = "", fields[0], fields[1:5], "Edit"
    elif keyword == "CONTROL":
        if len(fields) < 8:
            raise ScriptError(f"{where}: CONTROL needs text, id, class, style, x, y, cx, cy")
        caption, symbol = string_of(fields[0], where), fields[1]
        styles = styles_of(fields[3])
        kind = control_kind(string_of(fields[2], where), styles, where)
        rect = fields[4:8]
        sunken = "SS_SUNKEN" in styles
    else:
        raise ScriptError(f"{where}: {keyword} is not a control statement this script knows")
    number_of(symbol, defines, where)
    return {"symbol": symbol.strip(), "kind": kind, "caption": caption,
            "rect": [number_of(v, defines, where) for v in rect], "sunken": sunken}


def parse_script(path, defines):
    """The DIALOGEX templates of the script, in order."""
    dialogs, current, inside = [], None, False
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    for number, raw in enumerate(lines, start=1):
        where = f"{os.path.basename(path)}:{number}"
        line = raw.strip()
        if not line or line.startswith("//") or line.startswith("#"):
            continue
        if inside:
            if line == "END":
                inside = False
                dialogs.append(current)
                current = None
            else:
                current["controls"].append(parse_control(line, defines, where))
            continue
        m = re.match(r"(\w+)\s+DIALOGEX\s+(.*)$", line)
        if m:
            box = [number_of(v, defines, where) for v in split_fields(m.group(2), where)]
            if len(box) != 4:
                raise ScriptError(f"{where}: DIALOGEX needs x, y, cx, cy")
            number_of(m.group(1), defines, where)
            current = {"symbol": m.group(1), "cx": box[2], "cy": box[3], "caption": None, "controls": []}
        elif current is not None and line.startswith("CAPTION"):
            current["caption"] = string_of(line[len("CAPTION"):].strip(), where)
        elif current is not None and line == "BEGIN":
            if current["caption"] is None:
                raise ScriptError(f"{where}: dialog {current['symbol']} has no CAPTION")
            inside = True
        elif current is not None and re.match(r"(STYLE|EXSTYLE|FONT)\b", line):
            pass
        elif re.match(r"\w+\s+BITMAP\s", line):
            pass
        else:
            raise ScriptError(f"{where}: not understood: {line}")
    if inside or current is not None:
        raise ScriptError(f"{os.path.basename(path)}: a dialog is not closed with END")
    return dialogs


def wide(text):
    return 'L"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def write_table(dialogs, script, output):
    out = [f"// Written by scripts/rc_templates.py from {os.path.basename(script)}: edit the script, not this.",
           "std::vector<DialogTemplate> ResourceScriptDialogs() {",
           "    using K = ControlKind;",
           "    std::vector<DialogTemplate> dialogs;"]
    for d in dialogs:
        out.append(f"    dialogs.push_back({{{d['symbol']}, {wide(d['caption'])}, {d['cx']}, {d['cy']}, {{")
        for c in d["controls"]:
            x, y, cx, cy = c["rect"]
            sunken = ", true" if c["sunken"] else ""
            out.append(f"        {{{c['symbol']}, K::{c['kind']}, {wide(c['caption'])}, {x}, {y}, {cx}, {cy}{sunken}}},")
        out.append("    }});")
    out += ["    return dialogs;", "}", ""]
    text = "\n".join(out)
    # Rewritten only when it changes, so that an unchanged script rebuilds nothing.
    if os.path.exists(output):
        with open(output, encoding="utf-8") as f:
            if f.read() == text:
                return
    temporary = output + ".tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(temporary, output)


def main(argv):
    if len(argv) != 4:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    script, header, output = argv[1:]
    try:
        write_table(parse_script(script, read_defines(header)), script, output)
    except (OSError, ScriptError) as e:
        print(f"rc_templates.py: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
