// The host's own windows for the owner tests, chosen by QEVHOST_WINDOWS: "palette" (a main window
// and a floating palette it owns, the palette active) or "popup" (a main window disabled behind a
// modal popup of the host, the popup active). When a modal dialog or message box of the plug-in
// is active, one line on stdout says which windows it left usable and where it stands; another
// whom its loop told first that it is idle; at exit one line says how the host's windows were left.
#include "qevhost/host_platform.h"

#include "platform/dialogs/dialog_marks_win32.h"

#include <windows.h>

#include <cstdlib>
#include <iostream>
#include <set>
#include <string>

namespace qevhost {

namespace {

constexpr const wchar_t* kHostClass = L"QevHostWindow";
constexpr int kMessageBoxTextId = 0xFFFF;

struct HostWindows {
    HWND main = nullptr;
    HWND second = nullptr;          // the palette or the popup
    std::string secondName;
    std::set<HWND> seen;            // dialogs already described
    std::set<HWND> told;            // dialogs whose idle message was seen
    HHOOK sent = nullptr;
    HHOOK retrieved = nullptr;
};

HostWindows& Windows() {
    static HostWindows windows;
    return windows;
}

std::string NameOf(HWND window) {
    const HostWindows& w = Windows();
    if (window == nullptr) return "none";
    if (window == w.main) return "main window";
    if (window == w.second) return w.secondName;
    if (const UINT id = qevdialogs::TemplateOf(window)) return "dialog " + std::to_string(id);
    return "window";
}

std::string StateOf(HWND window) { return NameOf(window) + (IsWindowEnabled(window) ? " enabled" : " disabled"); }

bool CentredOn(HWND window, HWND owner) {
    RECT a, b;
    if (owner == nullptr || !GetWindowRect(window, &a) || !GetWindowRect(owner, &b)) return false;
    return std::abs((a.left + a.right) - (b.left + b.right)) <= 2 && std::abs((a.top + a.bottom) - (b.top + b.bottom)) <= 2;
}

bool IsMessageBox(HWND window) {
    return qevdialogs::ClassOf(window) == L"#32770" && qevdialogs::TemplateOf(window) == 0 &&
           GetDlgItem(window, kMessageBoxTextId) != nullptr;
}

// One line per modal window of the plug-in, when its loop first takes a message while it is active.
void Describe(HWND dialog) {
    HostWindows& w = Windows();
    if (!w.seen.insert(dialog).second) return;
    const HWND owner = GetWindow(dialog, GW_OWNER);
    const std::string what = IsMessageBox(dialog) ? "message box" : NameOf(dialog);
    std::cout << "host windows: " << what << " active, owner " << NameOf(owner) << ": " << StateOf(w.main) << ", "
              << StateOf(w.second) << (owner != nullptr && owner != w.main && owner != w.second ? ", " + StateOf(owner) : "")
              << ", " << (CentredOn(dialog, owner) ? "centred" : "not centred") << " on its owner\n"
              << std::flush;
}

// Whom a dialog's loop tells that it is idle, the first time it does.
LRESULT CALLBACK OnSent(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto* m = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (m->message == WM_ENTERIDLE && m->wParam == MSGF_DIALOGBOX) {
            const HWND dialog = reinterpret_cast<HWND>(m->lParam);
            if (Windows().told.insert(dialog).second)
                std::cout << "host windows: " << NameOf(dialog) << " idle, told " << NameOf(m->hwnd) << "\n" << std::flush;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK OnRetrieved(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && wParam == PM_REMOVE) {
        const HWND active = GetActiveWindow();
        if (active != nullptr && (qevdialogs::TemplateOf(active) != 0 || IsMessageBox(active))) Describe(active);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void ReportAtExit() {
    const HostWindows& w = Windows();
    if (w.main == nullptr) return;
    std::cout << "host windows: at exit " << StateOf(w.main) << ", " << StateOf(w.second) << "\n" << std::flush;
}

HWND Create(const wchar_t* title, DWORD style, DWORD exStyle, HWND owner, int x, int y, int width, int height) {
    HWND window = CreateWindowExW(exStyle, kHostClass, title, style, x, y, width, height, owner, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (window != nullptr) ShowWindow(window, SW_SHOWNORMAL);
    return window;
}

}  // namespace

bool OpenHostWindows(std::string& error) {
    const char* mode = std::getenv("QEVHOST_WINDOWS");
    if (mode == nullptr || *mode == '\0') return true;
    const std::string kind = mode;
    if (kind != "palette" && kind != "popup") {
        error = "QEVHOST_WINDOWS=" + kind + ": expected palette or popup";
        return false;
    }
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    wc.lpszClassName = kHostClass;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    RegisterClassW(&wc);
    HostWindows& w = Windows();
    w.main = Create(L"qevhost", WS_OVERLAPPEDWINDOW, 0, nullptr, 0, 0, 1000, 740);
    // Placed so that the settings dialog centred on it still fits the 1024x768 test desktop.
    if (kind == "palette") {
        w.secondName = "palette";
        w.second = Create(L"palette", WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_TOOLWINDOW, w.main, 560, 250, 200, 260);
    } else {
        w.secondName = "popup";
        w.second = Create(L"popup", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, WS_EX_DLGMODALFRAME, w.main,
                          300, 200, 400, 300);
        if (w.main != nullptr) EnableWindow(w.main, FALSE);
    }
    if (w.main == nullptr || w.second == nullptr) {
        error = "QEVHOST_WINDOWS=" + kind + ": the host's windows could not be created (error " +
                std::to_string(GetLastError()) + ")";
        return false;
    }
    SetActiveWindow(w.second);
    SetForegroundWindow(w.second);
    w.sent = SetWindowsHookExW(WH_CALLWNDPROC, &OnSent, nullptr, GetCurrentThreadId());
    w.retrieved = SetWindowsHookExW(WH_GETMESSAGE, &OnRetrieved, nullptr, GetCurrentThreadId());
    std::atexit(&ReportAtExit);
    std::cout << "host windows: " << kind << " opened, active " << NameOf(GetActiveWindow()) << "\n" << std::flush;
    return true;
}

}  // namespace qevhost
