#!/usr/bin/env python3
"""The settings' defaults as a .reg file for administrators: UTF-16LE with a byte order mark and CRLF
line ends, the form regedit imports Korean texts from intact (a UTF-8 .reg comes in as garbage).

  make_defaults_reg.py --qevhost QEVHOST --drawing DRAWING --out FILE
      starts the command once with the Linux qevhost on an empty registry file, so that every key
      and value the plug-in writes on first use is there, whatever tables define them
  make_defaults_reg.py --from-reg UTF8.reg --out FILE
      converts a .reg text the Linux registry stand-in wrote
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

HEADER = "Windows Registry Editor Version 5.00"
OUR_KEYS = "[HKEY_CURRENT_USER\\SOFTWARE\\Dunavex\\QEV\\"


def first_use_registry(qevhost, drawing):
    with tempfile.TemporaryDirectory() as scratch:
        session = os.path.join(scratch, "start.session.json")
        with open(session, "w", encoding="utf-8") as f:
            json.dump({"format": "qev-session", "version": 1, "drawing": os.path.abspath(drawing),
                       "actions": [{"command": "Morvel"}]}, f)
        registry = os.path.join(scratch, "HKCU.reg")
        run = subprocess.run([qevhost, "run", session, "--registry", registry], capture_output=True, text=True)
        if run.returncode != 0 or not os.path.exists(registry):
            raise SystemExit(f"{qevhost} could not start the command (exit {run.returncode}):\n{run.stdout}{run.stderr}")
        with open(registry, encoding="utf-8") as f:
            return f.read()


def our_keys(text):
    """The header and the plug-in's keys with their values; anything else the file held is left out."""
    lines = text.replace("\r\n", "\n").split("\n")
    if not lines or lines[0].lstrip("\ufeff") != HEADER:
        raise SystemExit("not a registry file: the first line is not " + HEADER)
    kept, inside, values = [HEADER, ""], False, 0
    for line in lines[1:]:
        if line.startswith("["):
            inside = line.startswith(OUR_KEYS)
            if inside:
                kept.append(line)
        elif inside and line.strip():
            kept.append(line)
            values += 1
        elif inside:
            kept.append("")
    if values == 0:
        raise SystemExit("no settings values found under " + OUR_KEYS.strip("["))
    if kept[-1] != "":
        kept.append("")
    return kept


def write_utf16(lines, path):
    data = "\ufeff" + "\r\n".join(lines) + "\r\n"
    temporary = path + ".tmp"
    with open(temporary, "wb") as f:
        f.write(data.encode("utf-16-le"))
    os.replace(temporary, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--qevhost")
    parser.add_argument("--drawing")
    parser.add_argument("--from-reg")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    if args.from_reg:
        with open(args.from_reg, encoding="utf-8") as f:
            text = f.read()
    elif args.qevhost and args.drawing:
        text = first_use_registry(args.qevhost, args.drawing)
    else:
        parser.error("give --qevhost and --drawing, or --from-reg")
    write_utf16(our_keys(text), args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
