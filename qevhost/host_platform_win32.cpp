// The Windows host: settings in the real registry, the spreadsheet application handed over by
// itself, no pictures, and the plug-in's message boxes answered for the session.
#include "qevhost/host_platform.h"

#include "platform/dialogs/dialog_marks_win32.h"
#include "platform/qevlib/host_control.h"
#include "platform/system/system.h"

#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace qevhost {

namespace {

constexpr int kMessageBoxTextId = 0xFFFF;   // the static that holds a message box's text

HHOOK gWatch = nullptr;

// A dialog box activated on the host's thread: a message box goes to the transcript and is
// answered with OK; the framework's own dialogs are left to the session's dialog driver; any
// other dialog is closed as by its caption's close button, since no session action can reach it.
LRESULT CALLBACK OnWindowEvent(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        const HWND window = reinterpret_cast<HWND>(wParam);
        if (qevdialogs::ClassOf(window) == L"#32770" && qevdialogs::TemplateOf(window) == 0) {
            const HWND text = GetDlgItem(window, kMessageBoxTextId);
            if (text != nullptr) {
                qev::EmitTranscript({"frameworkMessageBox", platform::ToUtf8(qevdialogs::TextOf(text)), 0});
                PostMessageW(window, WM_COMMAND, IDOK, 0);
            } else {
                PostMessageW(window, WM_CLOSE, 0, 0);
            }
        }
    }
    return CallNextHookEx(gWatch, code, wParam, lParam);
}

}  // namespace

std::string PictureNote() { return " (Linux build only)"; }

bool UseSettingsFile(const std::string& registryFile, std::string& error) {
    if (registryFile.empty()) return true;
    error = "--registry " + registryFile + ": on Windows the settings live in the registry (HKEY_CURRENT_USER), "
            "not in a file";
    return false;
}

// The settings live in the registry itself: no file of theirs can be named as an output.
std::string SettingsFileRole(const std::string&) { return {}; }

std::string SettingsLocation() { return "HKEY_CURRENT_USER (the Windows registry)"; }

bool ReadUserSettingText(const std::wstring& keyPath, const std::wstring& name, std::wstring& text) {
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, keyPath.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
        ERROR_SUCCESS)
        return false;
    std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CURRENT_USER, keyPath.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, &value[0], &bytes) !=
        ERROR_SUCCESS)
        return false;
    value.resize(wcsnlen(value.c_str(), value.size()));
    text = value;
    return true;
}

bool UseHandOverProgram(const std::vector<std::string>& argv, std::string& error) {
    if (argv.empty()) return true;
    error = "--spreadsheet-program: on Windows the spreadsheet application itself stays open for the user";
    return false;
}

void WatchMessageBoxes() {
    if (gWatch == nullptr) gWatch = SetWindowsHookExW(WH_CBT, OnWindowEvent, nullptr, GetCurrentThreadId());
}

// Writes fail with an error code of their own on Windows; there is nothing to ignore.
void IgnoreWriteSignals() {}

// argv holds the command line in the ANSI code page, where a name outside it loses characters.
std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return {argv, argv + argc};
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(platform::ToUtf8(wide[i]));
    LocalFree(wide);
    return arguments;
}

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

bool WriteStandardOutput(const std::string& bytes, std::string& error) {
    std::fflush(stdout);
    // Text mode would turn every \n into \r\n, and a picture's bytes with it.
    _setmode(_fileno(stdout), _O_BINARY);
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0;
    _setmode(_fileno(stdout), _O_TEXT);
    if (!ok) error = "standard output: the bytes could not be written";
    return ok;
}

bool SetEnvironmentText(const std::string& name, const std::string& value) {
    return SetEnvironmentVariableW(platform::FromUtf8(name).c_str(), platform::FromUtf8(value).c_str()) != 0;
}

}  // namespace qevhost
