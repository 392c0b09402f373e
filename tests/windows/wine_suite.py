#!/usr/bin/env python3
"""The Windows build's checks, driven from the Linux ctest: the DLL's export and import tables,
the import library's .def against qevlib.h, and under wine the golden sessions, the real registry,
the base folder and the master load through COM. One subcommand per ctest test."""
import argparse
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import winehost  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import check_golden  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
PLATES = os.path.join(SOURCE, "examples", "plates.session.json")
GOLDEN = os.path.join(SOURCE, "tests", "e2e", "golden")
CHECK_GOLDEN = os.path.join(SOURCE, "tests", "e2e", "check_golden.py")

# What Windows itself provides; anything else (a compiler runtime above all) must not be imported.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "ole32.dll", "oleaut32.dll",
               "msvcrt.dll", "shell32.dll", "comctl32.dll", "uuid.dll", "msimg32.dll"}
QEVLIB_DLL = "qevlib.dll"

failures = []


def check(ok, message):
    if not ok:
        failures.append(message)
        print("FAILED: " + message)
    return ok


def finish():
    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    print("all checks passed")
    return 0


# ---- binaries (no wine needed) ----

def def_names(path):
    names, exports = [], False
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split(";", 1)[0].strip()
            if not line:
                continue
            if line.upper() == "EXPORTS":
                exports = True
            elif exports:
                names.append(line.split()[0])
    return names


def header_names(path):
    with open(path, encoding="utf-8") as f:
        text = re.sub(r"/\*.*?\*/", "", f.read(), flags=re.S)
    return re.findall(r"\bQEVLIB_API\b[^;(]*?\b([A-Za-z_]\w*)\s*\(", text)


def cmd_def_matches_header(args):
    header = header_names(os.path.join(SOURCE, "morvel", "host", "qevlib.h"))
    listed = def_names(os.path.join(SOURCE, "cmake", "windows", "QevLib.def"))
    check(len(header) > 0, "qevlib.h declares no QEVLIB_API function")
    check(len(set(listed)) == len(listed), "QevLib.def names a function twice")
    missing, extra = sorted(set(header) - set(listed)), sorted(set(listed) - set(header))
    check(not missing, "declared in qevlib.h but missing from QevLib.def: " + ", ".join(missing))
    check(not extra, "in QevLib.def but not declared in qevlib.h: " + ", ".join(extra))
    return finish()


def pe_tables(objdump, path):
    """(exported names, {imported dll: [functions]}) from objdump -p."""
    text = subprocess.run([objdump, "-p", path], capture_output=True, text=True, check=True).stdout
    exports, imports, dll, in_exports = [], {}, None, False
    for line in text.splitlines():
        if line.startswith("[Ordinal/Name Pointer] Table"):
            in_exports = True
            continue
        if in_exports:
            m = re.match(r"\s+\[\s*\d+\]\s+(\S+)", line)
            if m:
                exports.append(m.group(1))
                continue
            if line.strip():
                in_exports = False
        m = re.match(r"\s+DLL Name: (\S+)", line)
        if m:
            dll = m.group(1).lower()
            imports[dll] = []
            continue
        m = re.match(r"\s+[0-9a-f]+\s+\d+\s+(\S+)$", line)
        if dll and m:
            imports[dll].append(m.group(1))
        elif not line.strip():
            dll = None
    return exports, imports


def cmd_dll_tables(args):
    wine = winehost.Wine(args.build)
    exports, imports = pe_tables(args.objdump, os.path.join(wine.bin, "Morvel.dll"))
    check(exports == ["Startup"], f"Morvel.dll exports {exports}, expected only Startup")
    allowed = def_names(os.path.join(SOURCE, "cmake", "windows", "QevLib.def"))
    check(QEVLIB_DLL in imports, "Morvel.dll does not import QevLib.dll")
    for dll, functions in sorted(imports.items()):
        if dll == QEVLIB_DLL:
            stray = sorted(set(functions) - set(allowed))
            check(not stray, "Morvel.dll imports from QevLib.dll what qevlib.h does not declare: " + ", ".join(stray))
        else:
            check(dll in SYSTEM_DLLS, f"Morvel.dll imports {dll}, which is neither QevLib.dll nor a Windows system DLL")
    print("Morvel.dll exports:", ", ".join(exports))
    print("Morvel.dll imports:", ", ".join(sorted(imports)))
    return finish()


# ---- under wine ----

def cmd_setup(args):
    wine = winehost.Wine(args.build)
    wine.stop_server()
    seconds = wine.create_prefix()
    wine.start_server()
    shutil.copyfile(args.cells, os.path.join(wine.bin, "Morvel.xls.cells"))
    wine.register_server()
    wine.clear_server_log()
    print(f"wine prefix {wine.prefix} ready ({seconds:.1f} s), wineserver running")
    return 0


def cmd_teardown(args):
    winehost.Wine(args.build).stop_server()
    return 0


def golden_folder_of(session):
    """The examples' references are in golden/; a test case keeps its own beside it."""
    folder = os.path.dirname(os.path.abspath(session))
    return folder if os.path.samefile(folder, os.path.join(SOURCE, "tests", "e2e", "cases")) else GOLDEN


def golden(wine, session, qevhost=None):
    """check_golden.py with qevhost.exe under wine; its own verdict and output."""
    run = subprocess.run([sys.executable, CHECK_GOLDEN, "--host-runner", wine.host_runner(),
                          "--qevhost", qevhost or os.path.join(wine.bin, "qevhost.exe"),
                          "--session", session, "--golden", golden_folder_of(session)], env=wine.env, capture_output=True, text=True)
    print(run.stdout + run.stderr)
    return run.returncode == 0


def cmd_e2e(args):
    wine = winehost.Wine(args.build)
    wine.reset_settings()
    wine.register_server()
    check(golden(wine, args.session), f"{os.path.basename(args.session)} under wine differs from the Linux golden files")
    return finish()


def play(wine, session, scratch, host=None):
    """Plays a session under wine; (exit code, result drawing or None, transcript lines)."""
    drawing, transcript = os.path.join(scratch, "result.json"), os.path.join(scratch, "transcript.jsonl")
    for stale in (drawing, transcript):
        if os.path.exists(stale):
            os.remove(stale)
    run = wine.qevhost(["run", winehost.windows_path(session), "--out", winehost.windows_path(drawing),
                        "--transcript", winehost.windows_path(transcript)], host=host)
    print(run.stdout + run.stderr)
    result = json.load(open(drawing, encoding="utf-8")) if os.path.exists(drawing) else None
    lines = [json.loads(l) for l in open(transcript, encoding="utf-8")] if os.path.exists(transcript) else []
    return run.returncode, result, lines


def play_linux(qevhost, session, scratch, reg_text=None):
    """The same session on Linux with its own .reg file; (result drawing, {name: text} of the settings)."""
    reg = os.path.join(scratch, "HKCU.reg")
    with open(reg, "w", encoding="utf-8") as f:
        f.write(reg_text or "")
    drawing = os.path.join(scratch, "linux.json")
    subprocess.run([qevhost, "run", session, "--registry", reg, "--out", drawing], check=True, capture_output=True)
    return json.load(open(drawing, encoding="utf-8")), reg_values(reg, winehost.SETTINGS_KEY)


def reg_values(path, key):
    with open(path, encoding="utf-8") as f:
        return winehost.parse_reg(f.read(), key)


def note_texts(drawing):
    return [n["text"] for s in drawing["segments"] for n in s.get("notes", [])]


def cmd_registry(args):
    wine = winehost.Wine(args.build)
    wine.register_server()
    with tempfile.TemporaryDirectory() as scratch:
        # Defaults written on first use: the same values as the Linux build writes into its file.
        wine.reset_settings()
        code, result, _ = play(wine, PLATES, scratch)
        check(code == 0 and result is not None, "the plates session did not play under wine")
        written = wine.values(winehost.SETTINGS_KEY)
        linux_result, linux_written = play_linux(args.linux_qevhost, PLATES, scratch)
        check(len(written) > 0, "no settings were written to " + winehost.SETTINGS_KEY)
        check(written == linux_written, f"defaults in the registry {written} differ from Linux's {linux_written}")

        # A value set beforehand is read whole: a bolt note prefix of 150 characters, Korean included.
        prefix = "볼트" + "B" * 140 + "한글접두어"
        check(len(prefix) > 126, "the test prefix is not longer than 126 characters")
        wine.reset_settings()
        add = wine.reg("add", winehost.SETTINGS_KEY, "/v", "mComment1Bolt", "/t", "REG_SZ", "/d", prefix, "/f")
        check(add.returncode == 0, "wine reg add failed: " + add.stdout + add.stderr)
        code, result, _ = play(wine, PLATES, scratch)
        notes = note_texts(result) if result else []
        check(code == 0 and notes, "the plates session with a long note prefix drew no notes under wine")
        check(all(n.startswith(prefix) for n in notes), f"notes do not start with the whole prefix: {notes[:2]}")
        reg_text = ("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Dunavex\\QEV\\Morvel]\n"
                    f'"mComment1Bolt"="{prefix}"\n')
        linux_result, linux_written = play_linux(args.linux_qevhost, PLATES, scratch, reg_text)
        check(note_texts(linux_result) == notes, "the notes under wine differ from Linux's with the same prefix")
        after = wine.values(winehost.SETTINGS_KEY)
        check(after.get("mComment1Bolt") == prefix, "the long value changed during the session")
        check(after == linux_written, f"values after the session {after} differ from Linux's {linux_written}")
    wine.reset_settings()
    return finish()


def install_tree(wine, root, with_workbook=True):
    """An installation as a user's: <root>/bin/{qevhost.exe, QevLib.dll, Morvel.dll}, <root>/qev_ap."""
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(os.path.join(root, "bin"))
    for name in ("qevhost.exe", "QevLib.dll", "Morvel.dll"):
        shutil.copyfile(os.path.join(wine.bin, name), os.path.join(root, "bin", name))
    if with_workbook:
        os.makedirs(os.path.join(root, "qev_ap"))
        shutil.copyfile(os.path.join(SOURCE, "data", "Morvel.xls"), os.path.join(root, "qev_ap", "Morvel.xls"))
    return os.path.join(root, "bin")


def message_boxes(lines):
    """Texts of the host's and the framework's message boxes."""
    return [l["text"] for l in lines if l.get("kind") in ("messageBox", "frameworkMessageBox")]


def cmd_base_folder(args):
    wine = winehost.Wine(args.build)
    wine.reset_settings()
    wine.register_server()
    root = os.path.join(wine.build, "installed", "모르벨 설치 폴더")
    host = install_tree(wine, root)
    wine.clear_server_log()
    check(golden(wine, PLATES, os.path.join(host, "qevhost.exe")),
          "the plates session from a Korean installation folder differs from the golden files")
    expected = "open " + winehost.windows_path(os.path.join(root, "qev_ap", "Morvel.xls"))
    check(expected in wine.server_log(), f"the server was not asked to open {expected}: {wine.server_log()}")

    # Without qev_ap\Morvel.xls the plug-in says the workbook is missing, and nothing crashes.
    host = install_tree(wine, root, with_workbook=False)
    with tempfile.TemporaryDirectory() as scratch:
        code, _, lines = play(wine, PLATES, scratch, host=host)
        check(code == 0, f"qevhost.exe exited with {code} without the workbook")
        check("[QEV] Morvel.xls 파일이 없습니다." in message_boxes(lines),
              f"no message that Morvel.xls is missing: {message_boxes(lines)}")
    shutil.rmtree(os.path.join(wine.build, "installed"), ignore_errors=True)
    return finish()


# The default workbook's load with block reads: opening, one scan of the sheet names, per sheet
# its activation, range and values, and the quit.
MAX_LOAD_CALLS = 20


def calls_in(log):
    """(calls answered, calls rejected as busy) of each application the server served."""
    return [tuple(int(n) for n in re.findall(r"\d+", line)) for line in log if line.startswith("calls ")]


def cmd_local_server(args):
    wine = winehost.Wine(args.build)
    wine.reset_settings()
    wine.register_server(local=True)
    wine.clear_server_log()
    try:
        check(golden(wine, PLATES), "the plates session through the local server differs from the golden files")
        log = wine.server_log()
        check("start" in log and "quit" in log, f"the local server did not start and quit: {log}")
        calls = calls_in(log)
        check(len(calls) == 1 and calls[0][0] <= MAX_LOAD_CALLS,
              f"the master load made more than {MAX_LOAD_CALLS} dispatch calls: {log}")
    finally:
        wine.register_server()
    return finish()


def cmd_busy(args):
    """A server that rejects its first calls as busy: the calls are retried and the session is the
    golden one, in process and as a local server; one that stays busy ends the load with a message
    saying so, after the wait, and the host goes on."""
    wine = winehost.Wine(args.build)
    wine.reset_settings()
    busy = os.path.join(wine.bin, "busy.txt")
    try:
        for local in (False, True):
            where = "local server" if local else "in-process server"
            wine.register_server(local=local)
            with open(busy, "w") as f:
                f.write("3\n")
            wine.clear_server_log()
            check(golden(wine, PLATES), f"{where}: the plates session after three busy calls differs from the golden files")
            calls = calls_in(wine.server_log())
            check(len(calls) == 1 and calls[0][1] == 3, f"{where}: the first three calls were not rejected: {wine.server_log()}")
        wine.register_server()
        with open(busy, "w") as f:
            f.write("1000000\n")
        wine.clear_server_log()
        with tempfile.TemporaryDirectory() as scratch:
            code, result, lines = play(wine, PLATES, scratch)
            check(code == 0 and result is not None, f"qevhost.exe exited with {code} with a busy application")
            boxes = message_boxes(lines)
            check(any(b.startswith("[QEV] Excel이 사용 중이어서 Morvel.xls 파일을 읽을 수 없습니다: ") for b in boxes),
                  f"no message that the application was busy: {boxes}")
            check("Morvel.xls 파일에 문제가 있습니다." in boxes, f"the command started without a master: {boxes}")
    finally:
        if os.path.exists(busy):
            os.remove(busy)
        wine.register_server()
    return finish()


# Cells of every variant type an application may hand over, as the test server's dump kinds
# (tests/windows/server/excel_objects.cpp), and the number the loader takes from each.
def bits(x):
    return struct.pack("<d", x)[::-1].hex()


CELL_KINDS = [
    [("n", bits(2.5), 2.5), ("t", "3132", 0), None, ("b", "1", 1), ("e", "800A07FA", 0),
     ("d", bits(45000.5), 45000.5), ("i", "-7", -7), ("c", "123456", 12.3456), ("z", "0", 0)],
    [("n", bits(1e300), 1e300), ("t", "-", 0), ("i", "2147483647", 2147483647), ("b", "0", 0),
     ("n", bits(-0.125), -0.125), None, ("e", "800A07D7", 0), ("c", "-50000", -5), ("d", bits(0.25), 0.25)],
]


def cmd_cell_kinds(args):
    """Every variant type a cell may come as, read through COM one cell at a time and as one block
    (a SAFEARRAY): both give the same number, the loader's, and neither fails."""
    wine = winehost.Wine(args.build)
    wine.register_server()
    dump = os.path.join(wine.bin, "Kinds.xls.cells")
    lines = ["sheet " + "KINDS".encode().hex()]
    for r, row in enumerate(CELL_KINDS):
        for c, cell in enumerate(row):
            if cell:
                lines.append(f"cell 0 {r} {c} {cell[0]} {cell[1]}")
    with open(dump, "w") as f:
        f.write("\n".join(lines + ["end"]) + "\n")
    try:
        with tempfile.TemporaryDirectory() as scratch:
            workbook = os.path.join(scratch, "Kinds.xls")
            open(workbook, "w").close()
            run = wine.run([wine.wine, os.path.join(wine.bin, "master_cells_probe.exe"), winehost.windows_path(workbook),
                            "kinds", "9", str(len(CELL_KINDS))])
        print(run.stdout + run.stderr)
        check(run.returncode == 0, f"master_cells_probe.exe exited with {run.returncode}")
        read = {}
        for line in run.stdout.splitlines():
            parts = line.split()
            if len(parts) == 4 and parts[0].isdigit():
                read[(int(parts[0]), int(parts[1]))] = (float(parts[2]), float(parts[3]))
        for r, row in enumerate(CELL_KINDS, start=1):
            for c, cell in enumerate(row, start=1):
                expected = cell[2] if cell else 0
                got = read.get((r, c))
                check(got == (expected, expected), f"row {r} column {c} ({cell[0] if cell else 'empty'}): "
                                                   f"single, block {got}, expected {expected}")
        check("failed 0 0" in run.stdout, "a cell read failed")
    finally:
        os.remove(dump)
    return finish()


def cmd_no_server(args):
    wine = winehost.Wine(args.build)
    wine.reset_settings()
    wine.unregister_server()
    try:
        with tempfile.TemporaryDirectory() as scratch:
            code, result, lines = play(wine, PLATES, scratch)
            check(code == 0 and result is not None, f"qevhost.exe exited with {code} without the automation server")
            check("Could not start Excel" in message_boxes(lines),
                  f"no message that the spreadsheet application cannot start: {message_boxes(lines)}")
    finally:
        wine.register_server()
    return finish()


# ---- dialog sessions, on a virtual X display ----

DIALOG_SESSIONS = os.path.join(HERE, "sessions")
SETTINGS_SESSION = os.path.join(SOURCE, "examples", "plates-settings.session.json")
# unused-dialog-actions: the settings dialog takes the first of three; no dialog opens on the pick.
UNUSED_LINES = ["(actions[1]: 2 dialog actions not used, from actions[1].dialog[1] on: no dialog took them)",
                "(actions[2]: 1 dialog action not used, from actions[2].dialog[0] on: no dialog took them)"]
RED, GREEN_03, WHITE = (255, 0, 0), (60, 255, 80), (255, 255, 255)
# Each screenshot: its least size in pixels, and colours that must fill a square of 16 pixels
# (swatches) or must not.
SCREENSHOTS = {
    "settings-before.png": ((350, 500), [GREEN_03, WHITE], [RED]),
    "settings-after.png": ((350, 500), [RED, GREEN_03], []),
    "color-picker.png": ((250, 100), [RED, GREEN_03, WHITE], []),
    "linetype-picker.png": ((250, 100), [], [RED]),
}


def dialog_sessions():
    found = sorted(os.path.join(DIALOG_SESSIONS, n) for n in os.listdir(DIALOG_SESSIONS) if n.endswith(".session.json"))
    return found


def has_square(image, colour, size=16):
    """True when a size x size square of exactly this colour is in the picture."""
    width, height = image.size
    pixels = image.load()
    for y in range(0, height - size, size // 2):
        for x in range(0, width - size):
            if pixels[x, y] == colour and pixels[x + size - 1, y] == colour and \
                    pixels[x, y + size - 1] == colour and pixels[x + size - 1, y + size - 1] == colour and \
                    pixels[x + size // 2, y + size // 2] == colour:
                return True
    return False


def check_screenshots(name, folder):
    from PIL import Image
    for shot in sorted(n for n in os.listdir(folder) if n.endswith(".png")):
        if shot not in SCREENSHOTS:
            continue
        (least_w, least_h), present, absent = SCREENSHOTS[shot]
        image = Image.open(os.path.join(folder, shot)).convert("RGB")
        label = f"{name}: {shot}"
        check(image.width >= least_w and image.height >= least_h,
              f"{label} is {image.width}x{image.height}, expected at least {least_w}x{least_h}")
        check(len(image.getcolors(1 << 20) or []) >= 4, f"{label}: hardly anything drawn")
        for colour in present:
            check(has_square(image, colour), f"{label}: no swatch of colour {colour}")
        for colour in absent:
            check(not has_square(image, colour), f"{label}: a swatch of colour {colour} where none belongs")
        if shot == "linetype-picker.png":
            reds = sum(1 for p in image.getdata() if p == RED)
            check(reds >= 60, f"{label}: {reds} red pixels, expected the red frame of the current line type")


def unused_reports(stdout):
    return [line.strip() for line in stdout.splitlines() if "not used" in line]


def cmd_unused_actions(args):
    """The Linux host names the session actions whose dialog actions no dialog took."""
    session = os.path.join(DIALOG_SESSIONS, "unused-dialog-actions.session.json")
    with tempfile.TemporaryDirectory() as scratch:
        code, out, result, _, _ = run_linux(args.linux_qevhost, session, scratch)
    check(code == 0 and result is not None, f"qevhost exited with {code}:\n{out}")
    check(unused_reports(out) == UNUSED_LINES, f"qevhost reported {unused_reports(out)}, expected {UNUSED_LINES}")
    return finish()


def run_linux(qevhost, session, folder):
    """(exit code, stdout, result drawing, transcript, settings) of the session on Linux, run in folder."""
    reg, drawing, transcript = (os.path.join(folder, n) for n in ("HKCU.reg", "result.json", "transcript.jsonl"))
    run = subprocess.run([os.path.abspath(qevhost), "run", session, "--registry", reg, "--out", drawing, "--transcript", transcript],
                         cwd=folder, capture_output=True, text=True)
    result = json.load(open(drawing, encoding="utf-8")) if os.path.exists(drawing) else None
    lines = check_golden.read_lines(transcript) if os.path.exists(transcript) else []
    values = reg_values(reg, winehost.SETTINGS_KEY) if os.path.exists(reg) else {}
    return run.returncode, run.stdout, result, lines, values


def run_wine(wine, session, folder):
    drawing, transcript = os.path.join(folder, "result.json"), os.path.join(folder, "transcript.jsonl")
    wine.reset_settings()
    run = wine.qevhost(["run", winehost.windows_path(session), "--out", winehost.windows_path(drawing),
                        "--transcript", winehost.windows_path(transcript)], cwd=folder, timeout=120)
    result = json.load(open(drawing, encoding="utf-8")) if os.path.exists(drawing) else None
    lines = check_golden.read_lines(transcript) if os.path.exists(transcript) else []
    return run.returncode, run.stdout.replace("\r", "") + run.stderr, result, lines, wine.values(winehost.SETTINGS_KEY)


def compare_session(wine, qevhost, session, scratch):
    name = os.path.basename(session).replace(".session.json", "")
    linux_dir, wine_dir = os.path.join(scratch, name, "linux"), os.path.join(scratch, name, "wine")
    os.makedirs(linux_dir)
    os.makedirs(wine_dir)
    code, out, linux_result, linux_lines, linux_values = run_linux(qevhost, session, linux_dir)
    check(code == 0 and linux_result is not None, f"{name}: the Linux qevhost exited with {code}:\n{out}")
    wine.clear_server_log()
    code, out, result, lines, values = run_wine(wine, session, wine_dir)
    print(f"--- {name} under wine\n{out}")
    if not check(code == 0 and result is not None, f"{name}: qevhost.exe exited with {code}"):
        return wine_dir
    for line in list(check_golden.differences(linux_result, result, "drawing"))[:10]:
        check(False, f"{name}: result differs from Linux's: {line}")
    for line in list(check_golden.differences(linux_lines, lines, "transcript"))[:10]:
        check(False, f"{name}: transcript differs from Linux's: {line}")
    check(values == linux_values and values, f"{name}: registry {values} differs from Linux's {linux_values}")
    check(not [l for l in lines if l.get("kind") == "error"], f"{name}: errors in the transcript")
    if name == "master-reload":
        opens = [l for l in wine.server_log() if l.startswith("open ")]
        check(len(opens) >= 2, f"{name}: the workbook was not opened again through COM: {wine.server_log()}")
    if name == "unused-dialog-actions":
        check(unused_reports(out) == UNUSED_LINES, f"{name}: qevhost.exe reported {unused_reports(out)}, "
                                                    f"expected {UNUSED_LINES}")
    shots = sorted(n for n in os.listdir(linux_dir) if n.endswith(".png"))
    check(shots == sorted(n for n in os.listdir(wine_dir) if n.endswith(".png")),
          f"{name}: screenshots under wine {os.listdir(wine_dir)} differ from Linux's {shots}")
    check_screenshots(name, wine_dir)
    return wine_dir


def cmd_dialogs(args):
    """Every dialog session under one Xvfb and one virtual desktop, then back to the null driver."""
    wine = winehost.Wine(args.build)
    try:
        inner = [sys.executable, os.path.abspath(__file__), "--build", args.build, "--linux-qevhost",
                 args.linux_qevhost, "dialogs-on-display"]
        run = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1024x768x24"] + inner, stdin=subprocess.DEVNULL)
        code = run.returncode
    finally:
        wine.use_display(False)
    return code


def cmd_dialogs_on_display(args):
    wine = winehost.Wine(args.build, display=True)
    shots = os.path.join(wine.build, "dialog-screenshots")
    shutil.rmtree(shots, ignore_errors=True)
    os.makedirs(shots)
    try:
        wine.use_display(True)
        wine.register_server()
        check(golden(wine, SETTINGS_SESSION), "plates-settings under wine differs from the Linux golden files")
        with tempfile.TemporaryDirectory() as scratch:
            for session in dialog_sessions():
                folder = compare_session(wine, args.linux_qevhost, session, scratch)
                for shot in (n for n in os.listdir(folder) if n.endswith(".png")):
                    shutil.copyfile(os.path.join(folder, shot), os.path.join(shots, shot))
    finally:
        wine.stop_server()
        wine.reset_settings()
        wine.stop_server()
    print(f"screenshots of the real Win32 dialogs in {shots}")
    return finish()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", help="the Windows build tree")
    parser.add_argument("--objdump", default="x86_64-w64-mingw32-objdump")
    parser.add_argument("--cells", help="the cell dump of data/Morvel.xls")
    parser.add_argument("--linux-qevhost", help="the Linux qevhost, for comparisons")
    parser.add_argument("--session", help="a session file (e2e)")
    parser.add_argument("command", choices=["def-matches-header", "dll-tables", "setup", "teardown", "e2e",
                                            "registry", "base-folder", "local-server", "busy", "cell-kinds", "no-server",
                                            "dialogs",
                                            "dialogs-on-display", "unused-actions"])
    args = parser.parse_args()
    return globals()["cmd_" + args.command.replace("-", "_")](args)


if __name__ == "__main__":
    sys.exit(main())
