#!/usr/bin/env python3
"""The Windows build's checks, driven from the Linux ctest: the DLL's export and import tables,
the import library's .def against qevlib.h, and under wine the golden sessions, the real registry,
the base folder and the master load through COM. One subcommand per ctest test."""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import winehost  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import check_golden  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "joint"))
import joint_cases  # noqa: E402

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
    return json.load(open(drawing, encoding="utf-8")), all_reg_values(reg)


def reg_values(path, key):
    with open(path, encoding="utf-8") as f:
        return winehost.parse_reg(f.read(), key)


def all_reg_values(path):
    """As Wine.all_settings reads them, from a .reg file."""
    values = reg_values(path, winehost.SETTINGS_KEY)
    values.update({"ext:" + k: v for k, v in reg_values(path, winehost.EXTENSION_KEY).items()})
    return values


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
        written = wine.all_settings()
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
        after = wine.all_settings()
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


def cmd_local_server(args):
    wine = winehost.Wine(args.build)
    wine.reset_settings()
    wine.register_server(local=True)
    wine.clear_server_log()
    try:
        check(golden(wine, PLATES), "the plates session through the local server differs from the golden files")
        log = wine.server_log()
        check("start" in log and "quit" in log, f"the local server did not start and quit: {log}")
    finally:
        wine.register_server()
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
    "extension-before.png": ((500, 450), [], [RED]),
    "extension-after.png": ((500, 450), [], [RED]),
    "settings-extension.png": ((350, 500), [GREEN_03, WHITE], [RED]),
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
    values = all_reg_values(reg) if os.path.exists(reg) else {}
    return run.returncode, run.stdout, result, lines, values


def run_wine(wine, session, folder):
    drawing, transcript = os.path.join(folder, "result.json"), os.path.join(folder, "transcript.jsonl")
    wine.reset_settings()
    run = wine.qevhost(["run", winehost.windows_path(session), "--out", winehost.windows_path(drawing),
                        "--transcript", winehost.windows_path(transcript)], cwd=folder, timeout=120)
    result = json.load(open(drawing, encoding="utf-8")) if os.path.exists(drawing) else None
    lines = check_golden.read_lines(transcript) if os.path.exists(transcript) else []
    return run.returncode, run.stdout.replace("\r", "") + run.stderr, result, lines, wine.all_settings()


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


def cmd_joint_check(args):
    """Every joint case of the typical example through qevhost.exe: the same findings, with their
    numbers, and the same message lines as the Linux host's."""
    wine = winehost.Wine(args.build)
    wine.register_server()
    try:
        with tempfile.TemporaryDirectory() as scratch:
            for i, (name, changes, settings, expected) in enumerate(joint_cases.CASES):
                wine.reset_settings()
                for key, value in settings.items():
                    if key.startswith(joint_cases.EXT):
                        wine.reg("add", winehost.EXTENSION_KEY, "/v", key[len(joint_cases.EXT):], "/t", "REG_SZ",
                                 "/d", value, "/f")
                drawing = os.path.join(scratch, f"case{i}.json")
                with open(drawing, "w", encoding="utf-8") as f:
                    json.dump(joint_cases.drawing_of(changes), f)
                report, transcript = os.path.join(scratch, f"case{i}.check.json"), os.path.join(scratch, f"case{i}.jsonl")
                run = wine.qevhost(["generate", winehost.windows_path(drawing), "--check", winehost.windows_path(report),
                                    "--transcript", winehost.windows_path(transcript)])
                if not check(run.returncode == 0 and os.path.exists(report),
                             f"{name}: qevhost.exe exited with {run.returncode}: {run.stdout}{run.stderr}"):
                    continue
                lines = [json.loads(l) for l in open(transcript, encoding="utf-8") if l.strip()]
                for problem in joint_cases.compare(name, expected, json.load(open(report, encoding="utf-8"))) + \
                        joint_cases.check_messages(name, expected, lines):
                    check(False, problem)
    finally:
        wine.reset_settings()
        wine.stop_server()
    print(f"{len(joint_cases.CASES)} joint cases played under wine")
    return finish()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", help="the Windows build tree")
    parser.add_argument("--objdump", default="x86_64-w64-mingw32-objdump")
    parser.add_argument("--cells", help="the cell dump of data/Morvel.xls")
    parser.add_argument("--linux-qevhost", help="the Linux qevhost, for comparisons")
    parser.add_argument("--session", help="a session file (e2e)")
    parser.add_argument("command", choices=["def-matches-header", "dll-tables", "setup", "teardown", "e2e",
                                            "registry", "base-folder", "local-server", "no-server", "dialogs",
                                            "dialogs-on-display", "unused-actions", "joint-check"])
    args = parser.parse_args()
    return globals()["cmd_" + args.command.replace("-", "_")](args)


if __name__ == "__main__":
    sys.exit(main())
