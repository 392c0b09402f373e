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

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "joint"))
import joint_cases  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e", "rerun"))
import check_rerun  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
PLATES = os.path.join(SOURCE, "examples", "plates.session.json")
GOLDEN = os.path.join(SOURCE, "tests", "e2e", "golden")
CHECK_GOLDEN = os.path.join(SOURCE, "tests", "e2e", "check_golden.py")

# What Windows itself provides; anything else (a compiler runtime above all) must not be imported.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "ole32.dll", "oleaut32.dll",
               "msvcrt.dll", "shell32.dll", "comctl32.dll", "uuid.dll", "msimg32.dll"}
HOST_LIBRARY = "QevLib.dll"     # the build's --host-library
QEVLIB_DLL = HOST_LIBRARY.lower()   # as objdump lists imports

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
    check(QEVLIB_DLL in imports, f"Morvel.dll does not import {QEVLIB_DLL}")
    for dll, functions in sorted(imports.items()):
        if dll == QEVLIB_DLL:
            stray = sorted(set(functions) - set(allowed))
            check(not stray, f"Morvel.dll imports from {HOST_LIBRARY} what qevlib.h does not declare: " + ", ".join(stray))
        else:
            check(dll in SYSTEM_DLLS, f"Morvel.dll imports {dll}, which is neither {HOST_LIBRARY} nor a Windows system DLL")
    print("Morvel.dll exports:", ", ".join(exports))
    print("Morvel.dll imports:", ", ".join(sorted(imports)))
    return finish()


# ---- the package (no wine needed) ----

PACKAGE_FILES = {"Morvel.dll", "INSTALL.txt", "Morvel-defaults.reg", "template/qev_ap/Morvel.xls"}
KOREAN, ENGLISH = 0x0412, 0x0409


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(Morvel VERSION (\S+)", f.read()).group(1)


def section_names(objdump, path):
    text = subprocess.run([objdump, "-h", path], capture_output=True, text=True, check=True).stdout
    return re.findall(r"^\s*\d+\s+(\S+)", text, re.M)


def debuglink(objdump, path):
    """(file name, CRC-32) of the .gnu_debuglink section."""
    objcopy = objdump.replace("objdump", "objcopy")
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "link")
        subprocess.run([objcopy, "--dump-section", ".gnu_debuglink=" + out, path, os.path.join(scratch, "copy")],
                       check=True, capture_output=True)
        with open(out, "rb") as f:
            data = f.read()
    name = data.split(b"\0", 1)[0].decode("utf-8", "replace")
    crc_at = (len(name) + 1 + 3) // 4 * 4
    return name, int.from_bytes(data[crc_at:crc_at + 4], "little")


def resources(windres, path):
    """[(language id, resource line)] of a module's resources, from windres's .rc listing."""
    text = subprocess.run([windres, "-J", "coff", "-i", path, "-O", "rc"], capture_output=True, check=True).stdout.decode("latin-1")
    found, language = [], None
    for line in text.splitlines():
        m = re.match(r"LANGUAGE (\d+), (\d+)", line)
        if m:
            language = int(m.group(1)) | (int(m.group(2)) << 10)
        elif re.match(r"^\S+ (DIALOGEX|DIALOG|VERSIONINFO|\d+ /\* RT_|BITMAP|STRINGTABLE)", line) or line == "STRINGTABLE":
            found.append((language, line))
    return found, text


def version_values(text):
    """{block: {name: text}} of the VERSIONINFO listing; windres writes non-ASCII as \\xHHHH in L"" texts."""
    blocks, block = {}, None
    for line in text.splitlines():
        m = re.match(r'\s*BLOCK "([0-9A-Fa-f]{8})"', line)
        if m:
            block = blocks.setdefault(m.group(1).upper(), {})
            continue
        m = re.match(r'\s*VALUE "(\w+)", L?"(.*)"$', line)
        if m and block is not None:
            block[m.group(1)] = re.sub(r"\\x([0-9a-fA-F]{4})", lambda h: chr(int(h.group(1), 16)), m.group(2))
    return blocks


def has_hangul(text):
    return any("\uac00" <= c <= "\ud7a3" for c in text)


def cmd_package(args):
    import zipfile
    import zlib
    wine = winehost.Wine(args.build)
    version = project_version()
    path = os.path.join(wine.build, f"Morvel-{version}-win64.zip")
    if not check(os.path.exists(path), f"no package zip {path}"):
        return finish()
    with tempfile.TemporaryDirectory() as scratch, zipfile.ZipFile(path) as z:
        names = {n for n in z.namelist() if not n.endswith("/")}
        check(names == PACKAGE_FILES, f"the zip holds {sorted(names)}, expected {sorted(PACKAGE_FILES)}")
        z.extractall(scratch)
        dll = os.path.join(scratch, "Morvel.dll")

        # Stripped, its debug information beside it in the package folder, found by the debug link.
        sections = section_names(args.objdump, dll)
        check(not [n for n in sections if n.startswith(".debug")], f"Morvel.dll in the zip carries debug sections: {sections}")
        debug = os.path.join(wine.build, "package", "Morvel.dll.debug")
        check(".debug_info" in section_names(args.objdump, debug), "Morvel.dll.debug holds no debug information")
        name, crc = debuglink(args.objdump, dll)
        with open(debug, "rb") as f:
            check(name == "Morvel.dll.debug" and crc == zlib.crc32(f.read()),
                  f"the debug link names {name} with CRC {crc:08x}, not the package's Morvel.dll.debug")
        exports, _ = pe_tables(args.objdump, dll)
        check(exports == ["Startup"], f"the zip's Morvel.dll exports {exports}")

        # The version resource, and every resource tagged Korean.
        found, listing = resources(args.windres, dll)
        check(len(found) > 4, f"hardly any resources in Morvel.dll: {found}")
        stray = [line for language, line in found if language != KOREAN]
        check(not stray, f"resources not tagged Korean (0x412): {stray}")
        blocks = version_values(listing)
        korean, english = blocks.get("041204B0", {}), blocks.get("040904B0", {})
        for label, values in (("Korean", korean), ("English", english)):
            check(values.get("ProductName") == "Morvel", f"{label} version block: ProductName {values.get('ProductName')}")
            check(values.get("FileVersion") == version and values.get("ProductVersion") == version,
                  f"{label} version block: versions {values.get('FileVersion')}, {values.get('ProductVersion')}, expected {version}")
        check(has_hangul(korean.get("FileDescription", "")), f"no Korean description: {korean.get('FileDescription')}")
        check(english.get("FileDescription", "").isascii() and len(english.get("FileDescription", "")) > 10,
              f"no English description: {english.get('FileDescription')}")
        check(re.search(r"Translation.*0x412, 1200, 0x409, 1200", listing) is not None, "no Korean and English translation entry")
        binary = re.search(r"FILEVERSION (\d+), (\d+), (\d+), (\d+)", listing)
        check(binary is not None and ".".join(binary.groups()[:3]) == version,
              f"the binary file version {binary.groups() if binary else None} differs from the project's {version}")

        # INSTALL.txt: UTF-8 with a byte order mark, CRLF, both languages, every point a user asks.
        with open(os.path.join(scratch, "INSTALL.txt"), "rb") as f:
            raw = f.read()
        check(raw.startswith(b"\xef\xbb\xbf"), "INSTALL.txt has no UTF-8 byte order mark")
        check(b"\n" not in raw.replace(b"\r\n", b""), "INSTALL.txt has line ends other than CRLF")
        text = raw.decode("utf-8-sig")
        korean_text, _, english_text = text.partition("[English]")
        check(has_hangul(korean_text) and english_text, "INSTALL.txt lacks its Korean or its English part")
        points = {
            "starting the command": (["명령 이름 Morvel"], ["command name Morvel"]),
            "an update keeps the edited master": (["기존", "Morvel.xls", "복사하지 마십시오"], ["Never copy", "existing qev_ap\\Morvel.xls"]),
            "a protected program folder": (["C:\\Program Files", "저장할 수 없습니다"], ["C:\\Program Files", "cannot save"]),
            "closing the host first": (["호스트를 종료한 뒤 Morvel.dll"], ["Close the host, then replace", "Close the host, then delete"]),
            "removing the settings": (['reg delete "HKCU\\SOFTWARE\\Dunavex\\QEV\\Morvel"'],
                                      ['reg delete "HKCU\\SOFTWARE\\Dunavex\\QEV\\Morvel"']),
            "rolling out the defaults": (["reg import Morvel-defaults.reg", "UTF-16LE"], ["reg import Morvel-defaults.reg", "UTF-16LE"]),
        }
        for point, (in_korean, in_english) in points.items():
            check(all(w in korean_text for w in in_korean), f"INSTALL.txt (Korean) does not answer: {point}")
            check(all(w in english_text for w in in_english), f"INSTALL.txt (English) does not answer: {point}")
        check(f"Morvel {version}" in text, "INSTALL.txt does not name the version")
        # Every extension setting with its default, in both parts, as the table has them.
        with open(os.path.join(SOURCE, "morvel", "settings", "extension_settings.h"), encoding="utf-8") as f:
            rows = re.findall(r'^\s*X\((\w+), \w+, L"([^"]*)"', f.read(), re.M)
        check(len(rows) >= 7, f"only {len(rows)} extension settings found in their table")
        check("Dunavex\\QEV\\Morvel Extensions" in korean_text and "Dunavex\\QEV\\Morvel Extensions" in english_text,
              "INSTALL.txt does not name the extension settings' key in both parts")
        for name, default in rows:
            line = f'{name} = "{default}"'
            check(line in korean_text and line in english_text, f"INSTALL.txt does not list {line} in both parts")

        # The defaults .reg: UTF-16LE with a byte order mark, CRLF, the defaults the plug-in writes.
        with open(os.path.join(scratch, "Morvel-defaults.reg"), "rb") as f:
            raw = f.read()
        check(raw.startswith(b"\xff\xfe"), "Morvel-defaults.reg has no UTF-16LE byte order mark")
        text = raw[2:].decode("utf-16-le")
        check("\n" not in text.replace("\r\n", ""), "Morvel-defaults.reg has line ends other than CRLF")
        values = winehost.parse_reg(text, winehost.SETTINGS_KEY)
        check(len(values) >= 23, f"Morvel-defaults.reg holds {len(values)} settings, expected at least 23")
        values.update({"ext:" + k: v for k, v in winehost.parse_reg(text, winehost.EXTENSION_KEY).items()})
        if args.linux_qevhost:
            with tempfile.TemporaryDirectory() as linux:
                _, written = play_linux(args.linux_qevhost, PLATES, linux)
            check(values == written, f"Morvel-defaults.reg {values} differs from the defaults the Linux build writes {written}")
    return finish()


# ---- under wine ----

def cmd_setup(args):
    wine = winehost.Wine(args.build)
    wine.stop_server()
    seconds = wine.create_prefix()
    wine.start_server()
    wine.no_crash_dialog()   # also in prefixes made before it was set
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


def golden(wine, session, qevhost=None, variation=False):
    """check_golden.py with qevhost.exe under wine; its own verdict and output. With variation,
    QevLib.dll answers in its variation mode."""
    run = subprocess.run([sys.executable, CHECK_GOLDEN, "--host-runner", wine.host_runner(),
                          "--qevhost", qevhost or os.path.join(wine.bin, "qevhost.exe"),
                          "--session", session, "--golden", golden_folder_of(session)] + (["--variation"] if variation else []),
                         env=wine.env, capture_output=True, text=True)
    print(run.stdout + run.stderr)
    return run.returncode == 0


def own_settings(session):
    """An example's settings of its own: NAME.reg beside NAME.session.json, or None."""
    path = session[: -len(".session.json")] + ".reg"
    return path if os.path.exists(path) else None


def cmd_e2e(args):
    wine = winehost.Wine(args.build)
    wine.reset_settings()
    if own_settings(args.session):
        import_reg(wine, own_settings(args.session))
    wine.register_server()
    check(golden(wine, args.session), f"{os.path.basename(args.session)} under wine differs from the Linux golden files")
    return finish()


def cmd_e2e_varied(args):
    wine = winehost.Wine(args.build)
    wine.reset_settings()
    wine.register_server()
    for session in args.sessions:
        check(golden(wine, session, variation=True),
              f"{os.path.basename(session)} under wine, the host varied, differs from the Linux golden files")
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


# The trace line of a key's open or creation in ntdll, for the settings key itself only.
SETTINGS_KEY_OPEN = re.compile(r'trace:reg:Nt(?:Open|Create)Key\w*\s*\([^,]*,L"SOFTWARE\\\\Dunavex\\\\QEV\\\\Morvel"',
                               re.IGNORECASE)


def cmd_settings_opens(args):
    """A command start opens the settings key once, also the first one that creates the defaults
    (ntdll's registry trace, WINEDEBUG=+reg, counts the opens)."""
    wine = winehost.Wine(args.build)
    wine.register_server()
    traced = winehost.Wine(args.build)
    traced.env["WINEDEBUG"] = "+reg"
    wine.reset_settings()
    with tempfile.TemporaryDirectory() as scratch:
        for start in ("the first command start, which creates the defaults", "a later command start"):
            drawing = os.path.join(scratch, "result.json")
            run = traced.qevhost(["run", winehost.windows_path(PLATES), "--out", winehost.windows_path(drawing)])
            opens = len(SETTINGS_KEY_OPEN.findall(run.stderr))
            check(run.returncode == 0 and os.path.exists(drawing), f"the plates session did not play in {start}")
            check(opens == 1, f"{start} opened {winehost.SETTINGS_KEY} {opens} times, not once")
    check(len(wine.values(winehost.SETTINGS_KEY)) > 0, "no settings were written")
    wine.reset_settings()
    return finish()


def install_tree(wine, root, with_workbook=True):
    """An installation as a user's: <root>/bin/{qevhost.exe, QevLib.dll, Morvel.dll}, <root>/qev_ap; the
    package's stripped Morvel.dll, the one users get."""
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(os.path.join(root, "bin"))
    for name in ("qevhost.exe", HOST_LIBRARY):
        shutil.copyfile(os.path.join(wine.bin, name), os.path.join(root, "bin", name))
    shutil.copyfile(os.path.join(wine.build, "package", "Morvel.dll"), os.path.join(root, "bin", "Morvel.dll"))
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
        check(code == 1, f"qevhost.exe exited with {code} without the workbook, not 1 (the command did not start)")
        check("[QEV] Morvel.xls 파일이 없습니다." in message_boxes(lines),
              f"no message that Morvel.xls is missing: {message_boxes(lines)}")
    shutil.rmtree(os.path.join(wine.build, "installed"), ignore_errors=True)
    return finish()


# The default workbook's load with block reads: opening, one scan of the sheet names, per sheet
# read its activation, range and values, and the quit. The scan grows with the workbook's sheets:
# 20 calls with BOLT and TAP alone, 25 with the fastener choice's SHCS, NUT and WASHER beside
# them, which are scanned though not read while the choice is off.
MAX_LOAD_CALLS = 25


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
            # The load gives up, so the command never starts: exit 1, the result still written.
            check(code == 1 and result is not None, f"qevhost.exe exited with {code} with a busy application, not 1")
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
            check(code == 1 and result is not None,
                  f"qevhost.exe exited with {code} without the automation server, not 1 (the command did not start)")
            check("Could not start Excel" in message_boxes(lines),
                  f"no message that the spreadsheet application cannot start: {message_boxes(lines)}")
    finally:
        wine.register_server()
    return finish()


def cmd_crash(args):
    """A crash fails a wine run whatever its exit status, and the crash dialog never waits for a click."""
    wine = winehost.Wine(args.build)
    crasher = os.path.join(wine.bin, "qev_test_crash.exe")
    try:
        run = wine.run([wine.wine, crasher], timeout=120)
    except subprocess.TimeoutExpired:
        check(False, "a crashing program did not end within 120 s: the crash dialog is waiting")
        return finish()
    check(run.crash is not None and run.returncode != 0, f"a crash was not seen: exit {run.returncode}, {run.stdout}{run.stderr}")
    wine.env["QEV_TEST_CRASH_REPORT_ONLY"] = "1"
    try:
        run = wine.run([wine.wine, crasher])
        check(run.crash is not None and run.returncode != 0, f"a crash report with exit status 0 passed: {run.returncode}")
        with tempfile.TemporaryDirectory() as scratch:
            # The references copied: a failed check writes its outputs beside them.
            for suffix in (".result.json", ".transcript.jsonl"):
                shutil.copyfile(os.path.join(GOLDEN, "plates" + suffix), os.path.join(scratch, "plates" + suffix))
            golden_run = subprocess.run([sys.executable, CHECK_GOLDEN, "--host-runner", wine.host_runner(),
                                         "--qevhost", crasher, "--session", PLATES, "--golden", scratch],
                                        env=wine.env, capture_output=True, text=True)
    finally:
        del wine.env["QEV_TEST_CRASH_REPORT_ONLY"]
    check(golden_run.returncode != 0 and "crashed" in golden_run.stdout,
          f"check_golden.py passed a crash report with exit status 0:\n{golden_run.stdout}")
    return finish()


def cmd_exit_messages(args):
    """Every refusal of qevhost.exe names its fault on stderr and ends with the line that says why it stopped."""
    wine = winehost.Wine(args.build)
    malformed = os.path.join(SOURCE, "tests", "qevhost", "data", "malformed.session.json")
    cases = [(["run", winehost.windows_path(malformed)], "holes[0].segments[1]"),
             (["run", winehost.windows_path(PLATES), "--registry", "HKCU.reg"], "--registry HKCU.reg"),
             (["run"], "SESSION")]
    for argv, mention in cases:
        run = wine.qevhost(argv)
        err = run.stderr.replace("\r", "")
        check(run.returncode != 0 and mention in err and
              re.search(rf"qevhost: stopped \(exit status {run.returncode}\): [^\n]+\n$", err) is not None,
              f"qevhost.exe {' '.join(argv)}: exit {run.returncode}, stderr {err!r}")
    return finish()


def import_reg(wine, path):
    run = wine.run([wine.wine, "regedit", "/S", winehost.windows_path(path)])
    check(run.returncode == 0, f"wine regedit /S {path} failed: {run.stdout}{run.stderr}")


def cmd_defaults_reg(args):
    """The package's defaults .reg imports with regedit; a .reg the same way made holds Korean texts intact."""
    wine = winehost.Wine(args.build)
    package_reg = os.path.join(wine.build, "package", "Morvel-defaults.reg")
    try:
        wine.reset_settings()
        import_reg(wine, package_reg)
        with open(package_reg, "rb") as f:
            text = f.read().decode("utf-16")
        expected = winehost.parse_reg(text, winehost.SETTINGS_KEY)
        expected.update({"ext:" + k: v for k, v in winehost.parse_reg(text, winehost.EXTENSION_KEY).items()})
        imported = wine.all_settings()
        check(imported == expected and len(imported) >= 23, f"regedit imported {imported}, the file holds {expected}")

        # Korean values, as an administrator would roll them out, through the same conversion.
        prefix, suffix = "볼트 호칭 ", "×길이"
        seeded = ("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Dunavex\\QEV\\Morvel]\n"
                  f'"mComment1Bolt"="{prefix}"\n"mComment2Bolt"="{suffix}"\n')
        with tempfile.TemporaryDirectory() as scratch:
            _, written = play_linux(args.linux_qevhost, PLATES, scratch, seeded)
            korean_reg = os.path.join(scratch, "korean.reg")
            subprocess.run([sys.executable, os.path.join(SOURCE, "data", "make_defaults_reg.py"), "--from-reg",
                            os.path.join(scratch, "HKCU.reg"), "--out", korean_reg], check=True)
            wine.reset_settings()
            import_reg(wine, korean_reg)
            imported = wine.all_settings()
            check(imported.get("mComment1Bolt") == prefix and imported.get("mComment2Bolt") == suffix,
                  f"the Korean texts came back as {imported.get('mComment1Bolt')!r}, {imported.get('mComment2Bolt')!r}")
            check(imported == written, f"regedit imported {imported}, the Linux build wrote {written}")
            code, result, _ = play(wine, PLATES, scratch)
            notes = note_texts(result) if result else []
            check(code == 0 and notes and all(n.startswith(prefix) and suffix in n for n in notes),
                  f"the plug-in under wine did not draw the imported Korean note texts: {notes[:2]}")
    finally:
        wine.reset_settings()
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
    return on_display(args, "dialogs-on-display")


def on_display(args, command):
    """The subcommand under one Xvfb and one virtual desktop, then back to the null driver."""
    wine = winehost.Wine(args.build)
    try:
        inner = [sys.executable, os.path.abspath(__file__), "--build", args.build, "--linux-qevhost",
                 args.linux_qevhost or "", command]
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


def cmd_wide_paths(args):
    """Session, drawing and outputs under names the ANSI code page cannot hold (949, Korean, has no
    accented letters), given as Windows paths and as paths that begin with /."""
    wine = winehost.Wine(args.build)
    # A Korean locale of our own: its ANSI code page is 949, and wine's own names stay UTF-8.
    locales = os.path.join(wine.build, "locales")
    if not os.path.isdir(os.path.join(locales, "ko_KR.UTF-8")):
        os.makedirs(locales, exist_ok=True)
        made = subprocess.run(["localedef", "-i", "ko_KR", "-f", "UTF-8", os.path.join(locales, "ko_KR.UTF-8")],
                              capture_output=True, text=True)
        if not check(made.returncode == 0, "localedef could not make ko_KR.UTF-8: " + made.stderr):
            return finish()
    wine.env.update(LOCPATH=locales, LC_ALL="ko_KR.UTF-8")
    wine.reset_settings()
    wine.register_server()
    golden_result = json.load(open(os.path.join(GOLDEN, "plates.result.json"), encoding="utf-8"))
    with tempfile.TemporaryDirectory() as scratch:
        folder = os.path.join(scratch, "세션 été")
        os.makedirs(folder)
        drawing = os.path.join(folder, "도면 Ωmega.json")
        shutil.copyfile(os.path.join(SOURCE, "examples", "plates.json"), drawing)
        session = json.load(open(PLATES, encoding="utf-8"))
        session["drawing"] = os.path.basename(drawing)
        session_path = os.path.join(folder, "판 résumé.session.json")
        with open(session_path, "w", encoding="utf-8") as f:
            json.dump(session, f, ensure_ascii=False)
        for form, tag, shown in (("Windows", "w", winehost.windows_path), ("/", "u", os.path.abspath)):
            out = os.path.join(folder, f"résultat 결과 {tag}.json")
            transcript = os.path.join(folder, f"기록 ü {tag}.jsonl")
            before = set(os.listdir(folder))
            run = wine.qevhost(["run", shown(session_path), "--out", shown(out), "--transcript", shown(transcript)],
                               cwd=folder)
            print(run.stdout + run.stderr)
            check(run.returncode == 0, f"paths as {form} paths: qevhost.exe exited with {run.returncode}")
            made = sorted(set(os.listdir(folder)) - before)
            check(made == sorted([os.path.basename(out), os.path.basename(transcript)]),
                  f"paths as {form} paths: files written {made}, not under their own names")
            if os.path.exists(out):
                diff = list(check_golden.differences(golden_result, json.load(open(out, encoding="utf-8"))))
                check(not diff, f"paths as {form} paths: the result drawing differs from the golden one: {diff[:3]}")
        # Only - and -- start options: an ASCII path that begins with / is the session, not an option.
        plain = os.path.join(scratch, "plain.json")
        run = wine.qevhost(["run", os.path.abspath(PLATES), "--out", plain])
        check(run.returncode == 0 and os.path.exists(plain),
              f"a session path that begins with /: exit {run.returncode}\n{run.stdout}{run.stderr}")
    wine.reset_settings()
    return finish()


# ---- the dialog's owner: host windows of qevhost.exe's test mode, on a virtual X display ----

SETTINGS_ID, COLOUR_ID = 12017, 17079
OWNER_SESSIONS = [os.path.join(DIALOG_SESSIONS, "colour-picked-by-click.session.json"),
                  os.path.join(DIALOG_SESSIONS, "master-reload.session.json")]


def host_window_lines(stdout):
    return [line.strip()[len("host windows: "):] for line in stdout.splitlines() if line.startswith("host windows: ")]


def expected_owner_lines(mode, session, server):
    """The reports of the host windows: every modal window of the plug-in leaves the
    host's main window and its palette (or modal popup) disabled and sits centred on its owner, its
    loop tells the owner when idle, and the host's windows come back as they were."""
    second = "palette" if mode == "palette" else "popup"
    host = f"main window disabled, {second} disabled"
    required = [f"{mode} opened, active {second}"]
    if not server:
        # The framework's message box; the master then cannot load and the command ends there.
        required.append(f"message box active, owner {second}: {host}, centred on its owner")
    else:
        required.append(f"dialog {SETTINGS_ID} active, owner {second}: {host}, centred on its owner")
        if "colour" in session:
            required.append(f"dialog {COLOUR_ID} active, owner dialog {SETTINGS_ID}: {host}, "
                            f"dialog {SETTINGS_ID} disabled, centred on its owner")
            required.append(f"dialog {COLOUR_ID} idle, told dialog {SETTINGS_ID}")
        required.append(f"dialog {SETTINGS_ID} idle, told {second}")
    main_after = "enabled" if mode == "palette" else "disabled"   # the popup's host keeps its own disabled
    required.append(f"at exit main window {main_after}, {second} enabled")
    return required


def cmd_dialog_owner(args):
    return on_display(args, "dialog-owner-on-display")


def cmd_dialog_owner_on_display(args):
    wine = winehost.Wine(args.build, display=True)
    # The settings dialog with a picker, with the master reloaded, and a framework message box.
    cases = [(OWNER_SESSIONS[0], True), (OWNER_SESSIONS[1], True), (OWNER_SESSIONS[0], False)]
    try:
        wine.use_display(True)
        with tempfile.TemporaryDirectory() as scratch:
            for mode in ("palette", "popup"):
                for session, server in cases:
                    if server:
                        wine.register_server()
                    else:
                        wine.unregister_server()
                    name = f"{mode}, {os.path.basename(session)}, " + ("server" if server else "no server")
                    folder = os.path.join(scratch, name.replace(", ", "-").replace(" ", "-"))
                    os.makedirs(folder)
                    wine.env["QEVHOST_WINDOWS"] = mode
                    code, out, result, _, _ = run_wine(wine, session, folder)
                    del wine.env["QEVHOST_WINDOWS"]
                    print(f"--- {name}\n{out}")
                    # Without the server the master cannot load and the command never starts: exit 1.
                    expected = 0 if server else 1
                    check(code == expected and result is not None, f"{name}: qevhost.exe exited with {code}, not {expected}")
                    # In any order: the pickers report inside the settings dialog's run.
                    got, want = sorted(host_window_lines(out)), sorted(expected_owner_lines(mode, session, server))
                    check(got == want, f"{name}: the host windows reported\n  " + "\n  ".join(got) +
                          "\nexpected\n  " + "\n  ".join(want))
    finally:
        wine.register_server()
        wine.stop_server()
        wine.reset_settings()
        wine.stop_server()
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


def cmd_rerun(args):
    """The typical example played twice through qevhost.exe, the second time over its own result:
    the drawing of one run, the fastener notes once, and the message line that says so."""
    wine = winehost.Wine(args.build)
    wine.reset_settings()
    wine.register_server()
    try:
        with tempfile.TemporaryDirectory() as scratch:
            code, first, _ = play(wine, PLATES, scratch)
            if not check(code == 0 and first is not None, f"first run: qevhost.exe exited with {code}"):
                return finish()
            again = os.path.join(scratch, "again.session.json")
            shutil.copy(os.path.join(scratch, "result.json"), os.path.join(scratch, "first.json"))
            session = json.load(open(PLATES, encoding="utf-8"))
            session["drawing"] = "first.json"
            json.dump(session, open(again, "w", encoding="utf-8"))
            code, second, lines = play(wine, again, scratch)
            if not check(code == 0 and second is not None, f"second run: qevhost.exe exited with {code}"):
                return finish()
            check(check_rerun.multiset(second) == check_rerun.multiset(first),
                  f"second run under wine: {len(second['segments'])} segments, one run has {len(first['segments'])}")
            check(sorted(note_texts(second)) == sorted(note_texts(first)), "the bolt notes of a second run under wine")
            check(check_rerun.kept_count(lines) > 0, "no message line of the segments kept under wine")
    finally:
        wine.reset_settings()
        wine.stop_server()
    return finish()


def cmd_hole_chart(args):
    """The hole notes and chart switched on in the real registry: qevhost.exe draws the same notes,
    writes the same chart CSV and leaves them out of the fastener list, as the Linux host does."""
    wine = winehost.Wine(args.build)
    wine.register_server()
    switches = {"IsHoleNote": "1", "IsHoleChart": "1"}
    try:
        with tempfile.TemporaryDirectory() as scratch:
            wine.reset_settings()
            for name, value in switches.items():
                wine.reg("add", winehost.EXTENSION_KEY, "/v", name, "/t", "REG_SZ", "/d", value, "/f")
            drawing, chart = os.path.join(scratch, "result.json"), os.path.join(scratch, "chart.csv")
            run = wine.qevhost(["run", winehost.windows_path(PLATES), "--out", winehost.windows_path(drawing),
                                "--hole-chart", winehost.windows_path(chart)])
            if not check(run.returncode == 0 and os.path.exists(chart),
                         f"qevhost.exe exited with {run.returncode}: {run.stdout}{run.stderr}"):
                return finish()
            key = winehost.EXTENSION_KEY.replace("HKCU\\", "HKEY_CURRENT_USER\\")
            reg = "Windows Registry Editor Version 5.00\n\n[" + key + "]\n" + \
                "".join(f'"{k}"="{v}"\n' for k, v in switches.items()) + "\n"
            linux_chart = os.path.join(scratch, "linux.csv")
            linux_reg = os.path.join(scratch, "linux.reg")
            with open(linux_reg, "w", encoding="utf-8") as f:
                f.write(reg)
            linux_drawing = os.path.join(scratch, "linux.json")
            linux = subprocess.run([args.linux_qevhost, "run", PLATES, "--registry", linux_reg, "--out", linux_drawing,
                                    "--hole-chart", linux_chart], capture_output=True, text=True)
            check(linux.returncode == 0, f"the Linux qevhost exited with {linux.returncode}: {linux.stderr}")
            check(open(chart, "rb").read() == open(linux_chart, "rb").read(), "the chart CSV differs from Linux's")
            ours = sorted(note_texts(json.load(open(drawing, encoding="utf-8"))))
            theirs = sorted(note_texts(json.load(open(linux_drawing, encoding="utf-8"))))
            check(ours == theirs and "⌀6.75 ↧23.08" in ours, f"the notes differ from Linux's: {ours}")
            check("Fasteners:\n  M8X25.0, 1\n  M10X55.0, 1\n" in run.stdout.replace("\r\n", "\n"),
                  f"the fastener list holds more than the bolts: {run.stdout}")
    finally:
        wine.reset_settings()
        wine.stop_server()
    return finish()


def drawn_lines(drawing):
    """Every line of a result drawing as (layer, start, end), rounded to the tests' 1e-6."""
    return sorted((seg["layer"], tuple(round(v, 6) for v in e["line"]["start"] + e["line"]["end"]))
                  for seg in drawing["segments"] for e in seg.get("elements", []) if "line" in e)


def cmd_drafting(args):
    """Every example with hatching and assembled threads on through Morvel.dll and qevhost.exe:
    the same lines as the Linux host draws (Boost.Geometry in the DLL as on Linux)."""
    wine = winehost.Wine(args.build)
    wine.register_server()
    switches = {"IsHatch": "1", "IsAssembledThread": "1"}
    reg_text = ("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Dunavex\\QEV\\Morvel Extensions]\n" +
                "".join(f'"{k}"="{v}"\n' for k, v in switches.items()) + "\n")
    examples = os.path.join(SOURCE, "examples")
    sessions = sorted(n for n in os.listdir(examples) if n.endswith(".session.json"))
    try:
        with tempfile.TemporaryDirectory() as scratch:
            for name in sessions:
                wine.reset_settings()
                for key, value in switches.items():
                    wine.reg("add", winehost.EXTENSION_KEY, "/v", key, "/t", "REG_SZ", "/d", value, "/f")
                code, result, _ = play(wine, os.path.join(examples, name), scratch)
                if not check(code == 0 and result is not None, f"{name}: qevhost.exe exited with {code}"):
                    continue
                linux, _ = play_linux(args.linux_qevhost, os.path.join(examples, name), scratch, reg_text)
                wine_lines, linux_lines = drawn_lines(result), drawn_lines(linux)
                check(len(wine_lines) > 0 and wine_lines == linux_lines,
                      f"{name}: {len(wine_lines)} lines under wine, {len(linux_lines)} on Linux, or they differ")
    finally:
        wine.reset_settings()
        wine.stop_server()
    print(f"{len(sessions)} drafted examples played under wine")
    return finish()


def main():
    global QEVLIB_DLL, HOST_LIBRARY
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", help="the Windows build tree")
    parser.add_argument("--objdump", default="x86_64-w64-mingw32-objdump")
    parser.add_argument("--host-library", default=HOST_LIBRARY, help="the host library's file name")
    parser.add_argument("--windres", default="x86_64-w64-mingw32-windres")
    parser.add_argument("--cells", help="the cell dump of data/Morvel.xls")
    parser.add_argument("--linux-qevhost", help="the Linux qevhost, for comparisons")
    parser.add_argument("--session", help="a session file (e2e)")
    parser.add_argument("--sessions", nargs="*", default=[], help="session files (e2e-varied)")
    # Every cmd_* function is a command: cmd_dialog_owner is "dialog-owner".
    commands = sorted(name[len("cmd_"):].replace("_", "-") for name in globals() if name.startswith("cmd_"))
    parser.add_argument("command", choices=commands)
    args = parser.parse_args()
    HOST_LIBRARY = args.host_library
    QEVLIB_DLL = HOST_LIBRARY.lower()
    return globals()["cmd_" + args.command.replace("-", "_")](args)


if __name__ == "__main__":
    sys.exit(main())
