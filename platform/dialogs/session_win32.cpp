// The session's dialog actions on Windows, delivered to the framework's real dialogs on this thread
// as a user's input would arrive: a timer in whatever modal loop runs plays one action per tick on
// the innermost dialog, through the controls' own messages. Lives in the host, not the plug-in.
#include "platform/dialogs/session.h"

#include <deque>
#include <map>
#include <vector>

#include "platform/dialogs/dialog_marks_win32.h"
#include "platform/dialogs/png_encoder.h"
#include "platform/qevlib/host_control.h"
#include "platform/system/atomic_file.h"
#include "platform/system/system.h"

namespace {

constexpr UINT kTickMilliseconds = USER_TIMER_MINIMUM;
// A dialog takes its first action once its loop has been idle, as a user acts on a dialog that is
// ready; one whose loop never says so gets it after this long.
constexpr ULONGLONG kReadyMilliseconds = 500;

struct DriverState {
    std::deque<DialogAction> queue;
    std::vector<HWND> open;      // the framework's dialogs, innermost last
    std::map<HWND, ULONGLONG> waiting;   // dialogs not idle yet, with the time they opened
    HHOOK hook = nullptr;
    UINT_PTR timer = 0;
};

DriverState& Driver() {
    static DriverState state;
    return state;
}

bool IsClass(HWND window, const wchar_t* name) { return lstrcmpiW(qevdialogs::ClassOf(window).c_str(), name) == 0; }

LONG StyleOf(HWND window) { return GetWindowLongW(window, GWL_STYLE); }

enum class Target { Nothing, Button, NotifyStatic, Edit };

// What a click on the control does: group boxes and plain labels take none.
Target TargetOf(HWND control) {
    if (IsClass(control, L"Button")) return (StyleOf(control) & BS_TYPEMASK) == BS_GROUPBOX ? Target::Nothing : Target::Button;
    if (IsClass(control, L"Static")) return (StyleOf(control) & SS_NOTIFY) != 0 ? Target::NotifyStatic : Target::Nothing;
    if (IsClass(control, L"Edit")) return Target::Edit;
    return Target::Nothing;
}

// A control of the dialog that a user could reach: present, visible and enabled.
HWND Reachable(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    return control != nullptr && IsWindowVisible(control) && IsWindowEnabled(control) ? control : nullptr;
}

bool StillOpen(HWND dialog) { return IsWindow(dialog) && !qevdialogs::HasEnded(dialog); }

LPARAM CentreOf(HWND control) {
    RECT r;
    GetClientRect(control, &r);
    return MAKELPARAM(r.right / 2, r.bottom / 2);
}

void Focus(HWND dialog, HWND control) { SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE); }

// The mouse's press and release; a static with notify style reports the press as a click.
void Press(HWND control, UINT down) {
    const LPARAM at = CentreOf(control);
    SendMessageW(control, down, MK_LBUTTON, at);
    if (IsWindow(control)) SendMessageW(control, WM_LBUTTONUP, 0, at);
}

void Click(HWND dialog, int id) {
    HWND control = Reachable(dialog, id);
    if (control == nullptr) return;
    switch (TargetOf(control)) {
    case Target::Button: SendMessageW(control, BM_CLICK, 0, 0); break;
    case Target::NotifyStatic: Press(control, WM_LBUTTONDOWN); break;
    case Target::Edit: Focus(dialog, control); break;
    case Target::Nothing: break;
    }
}

// A button takes the second press as another click; a static reports it as a double click.
void DoubleClick(HWND dialog, int id) {
    HWND control = Reachable(dialog, id);
    if (control == nullptr) return;
    const Target target = TargetOf(control);
    Click(dialog, id);
    if (!StillOpen(dialog) || !IsWindow(control)) return;
    if (target == Target::Button) Click(dialog, id);
    else if (target == Target::NotifyStatic) Press(control, WM_LBUTTONDBLCLK);
}

void Text(HWND dialog, int id, const std::string& text) {
    HWND control = Reachable(dialog, id);
    if (control == nullptr || TargetOf(control) != Target::Edit) return;
    Focus(dialog, control);
    SetWindowTextW(control, platform::FromUtf8(text).c_str());
}

// Posted, so that the key passes the dialog's own message loop and its pre-translate hook.
void Key(HWND dialog, const std::string& key) {
    const UINT vk = key == "enter" ? VK_RETURN : key == "escape" ? VK_ESCAPE : key == "space" ? VK_SPACE : 0;
    if (vk == 0) return;
    HWND target = GetFocus();
    if (target == nullptr || (target != dialog && !IsChild(dialog, target))) target = dialog;
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) << 16;
    PostMessageW(target, WM_KEYDOWN, vk, scan | 1);
    PostMessageW(target, WM_KEYUP, vk, scan | 1 | (LPARAM{1} << 30) | (LPARAM{1} << 31));
}

// The whole window, caption and frame included, as the user sees it (it is on top, being modal).
bool CaptureWindow(HWND window, int& width, int& height, std::vector<std::uint8_t>& rgb) {
    RECT r;
    if (!GetWindowRect(window, &r)) return false;
    width = r.right - r.left;
    height = r.bottom - r.top;
    if (width <= 0 || height <= 0) return false;
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;   // rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = memory != nullptr && dib != nullptr;
    if (ok) {
        HGDIOBJ old = SelectObject(memory, dib);
        // What the window shows on screen; wine's PrintWindow leaves out the frame and the controls.
        HDC source = GetWindowDC(window);
        ok = source != nullptr && BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY) != FALSE;
        if (source != nullptr) ReleaseDC(window, source);
        if (!ok) ok = PrintWindow(window, memory, 0) != FALSE;
        GdiFlush();
        SelectObject(memory, old);
    }
    if (ok) {
        const auto* bgra = static_cast<const std::uint8_t*>(bits);
        const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        rgb.resize(pixels * 3);
        for (std::size_t i = 0; i < pixels; ++i) {
            rgb[3 * i] = bgra[4 * i + 2];
            rgb[3 * i + 1] = bgra[4 * i + 1];
            rgb[3 * i + 2] = bgra[4 * i];
        }
    }
    if (dib != nullptr) DeleteObject(dib);
    if (memory != nullptr) DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ok;
}

void Screenshot(HWND dialog, const std::string& file) {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    std::string error;
    if (!CaptureWindow(dialog, width, height, rgb)) {
        error = file + ": the dialog window could not be captured";
    } else {
        const std::string png = EncodePng(width, height, rgb);
        if (png.empty()) error = file + ": the picture could not be encoded";
        else platform::WriteFileAtomically(file, png, error);
    }
    if (!error.empty()) qev::EmitTranscript({"error", error, 0});
}

void Play(HWND dialog, const DialogAction& a) {
    if (a.kind == "click") Click(dialog, a.id);
    else if (a.kind == "dblclick") DoubleClick(dialog, a.id);
    else if (a.kind == "text") Text(dialog, a.id, a.text);
    else if (a.kind == "key") Key(dialog, a.text);
    else if (a.kind == "screenshot") Screenshot(dialog, a.text);
}

// The caption bar's close button; a dialog that refuses it must not hang the host.
void CloseAsByCaption(HWND dialog) {
    SendMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    if (StillOpen(dialog)) DestroyWindow(dialog);
}

// One action per tick, for the innermost dialog while it has the user: not while a picker or a
// message box above it runs, and not once it has ended.
void CALLBACK OnTick(HWND, UINT, UINT_PTR, DWORD) {
    DriverState& d = Driver();
    if (d.open.empty()) return;
    HWND dialog = d.open.back();
    if (!StillOpen(dialog) || !IsWindowVisible(dialog) || !IsWindowEnabled(dialog)) return;
    const auto waiting = d.waiting.find(dialog);
    if (waiting != d.waiting.end()) {
        if (GetTickCount64() - waiting->second < kReadyMilliseconds) return;
        d.waiting.erase(waiting);
    }
    if (d.queue.empty()) {
        CloseAsByCaption(dialog);
        return;
    }
    const DialogAction a = d.queue.front();
    d.queue.pop_front();
    Play(dialog, a);
}

void Opened(HWND dialog) {
    DriverState& d = Driver();
    d.open.push_back(dialog);
    d.waiting[dialog] = GetTickCount64();
    qev::EmitTranscript({"dialogOpened", platform::ToUtf8(qevdialogs::TextOf(dialog)), static_cast<int>(qevdialogs::TemplateOf(dialog))});
    if (d.timer == 0) d.timer = SetTimer(nullptr, 0, kTickMilliseconds, &OnTick);
}

void Closed(HWND dialog) {
    DriverState& d = Driver();
    d.waiting.erase(dialog);
    for (auto it = d.open.begin(); it != d.open.end(); ++it) {
        if (*it != dialog) continue;
        d.open.erase(it);
        const int result = qevdialogs::HasEnded(dialog) ? qevdialogs::ResultOf(dialog) : IDCANCEL;
        qev::EmitTranscript({"dialogClosed", "", result});
        break;
    }
    if (d.open.empty() && d.timer != 0) {
        KillTimer(nullptr, d.timer);
        d.timer = 0;
    }
}

// Sees every message sent to a window of this thread before its procedure does.
LRESULT CALLBACK OnMessage(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto* m = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (m->message == WM_INITDIALOG && qevdialogs::TemplateOf(m->hwnd) != 0) Opened(m->hwnd);
        else if (m->message == WM_DESTROY) Closed(m->hwnd);
        else if (m->message == WM_ENTERIDLE && m->wParam == MSGF_DIALOGBOX) Driver().waiting.erase(reinterpret_cast<HWND>(m->lParam));
    }
    return CallNextHookEx(Driver().hook, code, wParam, lParam);
}

}  // namespace

void DriveDialogsOnThisThread() {
    DriverState& d = Driver();
    if (d.hook == nullptr) d.hook = SetWindowsHookExW(WH_CALLWNDPROC, &OnMessage, nullptr, GetCurrentThreadId());
}

void QueueDialogActions(const std::vector<DialogAction>& actions) {
    DriveDialogsOnThisThread();
    Driver().queue.insert(Driver().queue.end(), actions.begin(), actions.end());
}

std::size_t ClearDialogActions() {
    const std::size_t left = Driver().queue.size();
    Driver().queue.clear();
    return left;
}

std::size_t PendingDialogActions() { return Driver().queue.size(); }
