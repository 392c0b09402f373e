"""Running the Windows build under wine for the tests: a prefix of the test's own in the build
tree (never ~/.wine), a persistent wineserver, the test automation server's registration, and
qevhost.exe sessions. Shared by every wine test (and the dialog tests that come later)."""
import os
import re
import shutil
import subprocess
import tempfile
import time

SETTINGS_KEY = r"HKCU\SOFTWARE\Dunavex\QEV\Morvel"
EXTENSION_KEY = r"HKCU\SOFTWARE\Dunavex\QEV\Morvel Extensions"
SERVER_CLSID = "{6A3F1C52-8D2B-4E7A-9C41-5B0E7D2A9F13}"
PROGID = "Excel.Application"
DRIVERS = r"HKCU\Software\Wine\Drivers"
EXPLORER = r"HKCU\Software\Wine\Explorer"
DESKTOP_SIZE = "1024x768"
FONT_LINKS = r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink"
CLASSES = r"HKLM\Software\Classes"   # wine ignores HKCU\Software\Classes for server lookup
WINEDBG = r"HKCU\Software\Wine\WineDbg"
# What wine and its debugger write when a process crashes (the debugger's report on stdout).
CRASH_LINE = re.compile(r"^(Unhandled exception: .*|wine: Unhandled .*)$", re.M)


def find_tool(*names):
    for name in names:
        path = name if os.path.isabs(name) else shutil.which(name)
        if path and os.access(path, os.X_OK):
            return path
    raise SystemExit(f"none of {', '.join(names)} found (Debian packages wine64, wine)")


def windows_path(path):
    """The Z: drive of a wine prefix is the Linux root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def parse_reg(text, key):
    """The plain "name"="text" values of one key of a .reg export."""
    wanted = "[" + key.replace("HKCU", "HKEY_CURRENT_USER") + "]"
    found, inside = {}, False
    for line in text.replace("\r", "").split("\n"):
        if line.startswith("["):
            inside = line.lower() == wanted.lower()
        elif inside:
            m = re.match(r'^"((?:[^"\\]|\\.)*)"="((?:[^"\\]|\\.)*)"$', line)
            if m:
                found[unescape(m.group(1))] = unescape(m.group(2))
    return found


def unescape(text):
    return re.sub(r"\\(.)", r"\1", text)


class Wine:
    def __init__(self, build, display=False):
        self.build = os.path.abspath(build)            # the Windows build tree
        self.bin = os.path.join(self.build, "bin")
        self.prefix = os.path.join(self.build, "wine-prefix")
        self.wine = find_tool("/usr/lib/wine/wine64", "wine64", "wine")
        self.server = find_tool("/usr/lib/wine/wineserver", "wineserver64", "wineserver")
        self.env = dict(os.environ)
        self.env.update(WINEPREFIX=self.prefix, WINEARCH="win64", WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        # Headless: wine's null display driver still gives real windows and message boxes. Dialog
        # sessions need the X display they run on (see use_display).
        if not display:
            self.env.pop("DISPLAY", None)
        self.env.pop("WAYLAND_DISPLAY", None)

    # ---- the prefix and its server ----

    def create_prefix(self):
        """Makes the prefix once; later runs reuse it. Returns the seconds it took."""
        started = time.monotonic()
        marker = os.path.join(self.prefix, ".morvel-ready")
        if not os.path.exists(marker):
            shutil.rmtree(self.prefix, ignore_errors=True)
            subprocess.run([self.wine, "wineboot", "-i"], env=self.env, check=True, timeout=300,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            # COM fails with 0x80004002 later unless the boot has settled first.
            self.run([self.server, "-w"])
            self.reg("add", DRIVERS, "/v", "Graphics", "/t", "REG_SZ", "/d", "null", "/f")
            self.no_crash_dialog()
            # A server started before the driver choice keeps the old one.
            self.stop_server()
            with open(marker, "w") as f:
                f.write("ready\n")
        return time.monotonic() - started

    def no_crash_dialog(self):
        """A crash reports on the console and ends the process: with a display the crash dialog
        would wait for a click until the test's timeout (on the null driver, invisibly)."""
        self.reg("add", WINEDBG, "/v", "ShowCrashDialog", "/t", "REG_DWORD", "/d", "0", "/f")

    def use_display(self, on):
        """Switches the prefix between the null driver and X inside one virtual desktop (Xvfb has no
        window manager; the desktop draws captions). A running server keeps its driver: restart it."""
        self.stop_server()
        self.start_server()
        if on:
            self.reg("add", DRIVERS, "/v", "Graphics", "/t", "REG_SZ", "/d", "x11", "/f")
            self.reg("add", EXPLORER, "/v", "Desktop", "/t", "REG_SZ", "/d", "Default", "/f")
            self.reg("add", EXPLORER + r"\Desktops", "/v", "Default", "/t", "REG_SZ", "/d", DESKTOP_SIZE, "/f")
            # Korean captions need a font with Hangul behind the dialog fonts.
            for face in ("MS Shell Dlg", "MS Shell Dlg 2", "Tahoma"):
                self.reg("add", FONT_LINKS, "/v", face, "/t", "REG_MULTI_SZ", "/d", "NanumGothic.ttf,NanumGothic", "/f")
        else:
            self.reg("add", DRIVERS, "/v", "Graphics", "/t", "REG_SZ", "/d", "null", "/f")
            self.reg("delete", EXPLORER, "/v", "Desktop", "/f")
        self.stop_server()
        self.start_server()

    def start_server(self):
        # Detached from our pipes: the server outlives this call, and a reader would wait for it.
        subprocess.run([self.server, "-p"], env=self.env, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop_server(self):
        self.run([self.server, "-k"])
        self.run([self.server, "-w"])

    # ---- running programs ----

    def run(self, argv, check=False, timeout=300, cwd=None):
        # Output through files, not pipes: wine's service processes inherit them and outlive the
        # program, so a pipe would not close until the wineserver ends.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            result = subprocess.run(argv, env=self.env, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                    timeout=timeout, cwd=cwd)
            out.seek(0)
            err.seek(0)
            result.stdout = out.read().decode("utf-8", "replace")
            result.stderr = err.read().decode("utf-8", "replace")
        # A crashed process often exits 0 under wine once its debugger has run: the report decides.
        crash = CRASH_LINE.search(result.stdout + "\n" + result.stderr)
        result.crash = crash.group(0) if crash else None
        if crash and result.returncode == 0:
            result.returncode = 1
            result.stderr += f"\n(wine reported a crash though the process exited 0: {result.crash})\n"
        if check and result.returncode != 0:
            raise SystemExit(f"{' '.join(argv)} exited with {result.returncode}:\n{result.stdout}{result.stderr}")
        return result

    def qevhost(self, args, host=None, timeout=300, cwd=None):
        """qevhost.exe (from host, a folder, else the build's bin) with arguments already in Windows form."""
        exe = os.path.join(host or self.bin, "qevhost.exe")
        return self.run([self.wine, exe] + list(args), timeout=timeout, cwd=cwd)

    def host_runner(self):
        return self.wine

    # ---- the registry ----

    def reg(self, *args):
        return self.run([self.wine, "reg"] + list(args))

    def query(self, key, name):
        """A REG_SZ value's text, or None when absent."""
        r = self.reg("query", key, "/v", name)
        if r.returncode != 0:
            return None
        for line in r.stdout.replace("\r", "").split("\n"):
            parts = line.strip().split("    ", 2)
            if len(parts) == 3 and parts[0].lower() == name.lower():
                return parts[2]
            if len(parts) == 2 and parts[0].lower() == name.lower():
                return ""
        return None

    def values(self, key):
        """Every text value of a key: {name: text}. Through reg export, which keeps every character
        (reg query prints in the console's code page)."""
        with tempfile.TemporaryDirectory() as scratch:
            path = os.path.join(scratch, "key.reg")
            if self.reg("export", key, windows_path(path), "/y").returncode != 0 or not os.path.exists(path):
                return {}
            with open(path, "rb") as f:
                data = f.read()
        text = data.decode("utf-16") if data[:2] in (b"\xff\xfe", b"\xfe\xff") else data.decode("utf-8")
        return parse_reg(text, key)

    def reset_settings(self):
        self.reg("delete", SETTINGS_KEY, "/f")
        self.reg("delete", EXTENSION_KEY, "/f")

    def all_settings(self):
        """The main key's values and the extension key's, the latter's names prefixed with "ext:"."""
        values = self.values(SETTINGS_KEY)
        values.update({"ext:" + k: v for k, v in self.values(EXTENSION_KEY).items()})
        return values

    # ---- the test automation server ----

    def register_server(self, local=False):
        """Registers our server as Excel.Application, in process (the DLL) or as a local server."""
        self.unregister_server()
        clsid = CLASSES + "\\CLSID\\" + SERVER_CLSID
        self.reg("add", CLASSES + "\\" + PROGID + "\\CLSID", "/ve", "/d", SERVER_CLSID, "/f")
        self.reg("add", clsid, "/ve", "/d", "Morvel test automation server", "/f")
        self.reg("add", clsid + "\\ProgID", "/ve", "/d", PROGID, "/f")
        if local:
            self.reg("add", clsid + "\\LocalServer32", "/ve", "/d",
                     windows_path(os.path.join(self.bin, "qev_test_excel_server.exe")), "/f")
        else:
            self.reg("add", clsid + "\\InprocServer32", "/ve", "/d",
                     windows_path(os.path.join(self.bin, "qev_test_excel.dll")), "/f")
            self.reg("add", clsid + "\\InprocServer32", "/v", "ThreadingModel", "/d", "Apartment", "/f")

    def unregister_server(self):
        self.reg("delete", CLASSES + "\\" + PROGID, "/f")
        self.reg("delete", CLASSES + "\\CLSID\\" + SERVER_CLSID, "/f")

    def server_log(self):
        path = os.path.join(self.bin, "server.log")
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as f:
            return [line.rstrip("\r\n") for line in f]

    def clear_server_log(self):
        path = os.path.join(self.bin, "server.log")
        if os.path.exists(path):
            os.remove(path)
