// The dialog framework over real Win32: templates and bitmaps from the module's own resources,
// modal dialogs in a message loop of our own (for the pre-translate hook), GDI painting.
#include "platform/dialogs/framework.h"

#include "platform/dialogs/dialog_marks_win32.h"

#include <algorithm>

namespace {

constexpr const wchar_t* kStaticMark = L"QevFrameworkStatic";   // the CStatic painting a control

// The module this code is linked into (Morvel.dll), found from an address inside it.
HMODULE OwnModule() {
    static const int anchor = 0;
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&anchor), &module);
    return module;
}

// Where templates and bitmaps are looked up: the host's executable, unless a ModuleStateGuard
// has made the module's own resources current.
HMODULE& ResourceHandle() {
    static HMODULE handle = GetModuleHandleW(nullptr);
    return handle;
}

std::wstring& AppName() {
    static std::wstring name;
    return name;
}

// The message boxes' caption: the application's name, else the module's file name without extension.
std::wstring MessageCaption() {
    if (!AppName().empty()) return AppName();
    std::wstring path(MAX_PATH, L'\0');
    DWORD length = 0;
    while ((length = GetModuleFileNameW(OwnModule(), path.data(), static_cast<DWORD>(path.size()))) == path.size())
        path.resize(path.size() * 2);
    path.resize(length);
    const std::size_t slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos) name.resize(dot);
    return name;
}

BOOL CALLBACK TakeFirstMainWindow(HWND window, LPARAM found) {
    if (!IsWindowVisible(window) || GetWindow(window, GW_OWNER) != nullptr) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// The host's main window when it has one (the root owner of the active window, else the thread's
// first visible unowned window), or rather its popup the user last worked in.
HWND HostOwnerWindow() {
    HWND root = nullptr;
    if (HWND active = GetActiveWindow()) root = GetAncestor(active, GA_ROOTOWNER);
    if (root == nullptr) EnumThreadWindows(GetCurrentThreadId(), TakeFirstMainWindow, reinterpret_cast<LPARAM>(&root));
    return root != nullptr ? GetLastActivePopup(root) : nullptr;
}

// A modal window disables its owner and the owner's top-level window (the host's main window
// behind a palette), so that no host window takes input while it runs; each only when it was
// enabled, so that a window the host disabled itself stays disabled afterwards.
void DisableOwners(HWND owner, HWND (&disabled)[2]) {
    disabled[0] = disabled[1] = nullptr;
    if (owner == nullptr) return;
    HWND topLevel = GetAncestor(owner, GA_ROOTOWNER);
    const HWND candidates[2] = {owner, topLevel != owner ? topLevel : nullptr};
    for (int i = 0; i < 2; ++i) {
        if (candidates[i] == nullptr || !IsWindowEnabled(candidates[i])) continue;
        EnableWindow(candidates[i], FALSE);
        disabled[i] = candidates[i];
    }
}

// The top-level window first, so that the direct owner is the one activation goes back to.
void EnableOwners(HWND (&disabled)[2]) {
    for (int i = 1; i >= 0; --i) {
        if (disabled[i] != nullptr && IsWindow(disabled[i])) EnableWindow(disabled[i], TRUE);
        disabled[i] = nullptr;
    }
}

// Centred on the owner's window (the work area without one), kept inside the work area.
void CentreOnOwner(HWND window, HWND owner) {
    RECT box, on;
    if (!GetWindowRect(window, &box)) return;
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromWindow(owner != nullptr ? owner : window, MONITOR_DEFAULTTONEAREST), &monitor))
        return;
    const RECT area = monitor.rcWork;
    if (owner == nullptr || !IsWindowVisible(owner) || IsIconic(owner) || !GetWindowRect(owner, &on)) on = area;
    const LONG width = box.right - box.left, height = box.bottom - box.top;
    LONG x = on.left + ((on.right - on.left) - width) / 2;
    LONG y = on.top + ((on.bottom - on.top) - height) / 2;
    x = std::max(area.left, std::min(x, area.right - width));
    y = std::max(area.top, std::min(y, area.bottom - height));
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The message box being opened, centred on its owner when the system activates it.
struct MessageBoxPlacement {
    HWND owner = nullptr;
    HHOOK hook = nullptr;
    bool placed = false;
};

MessageBoxPlacement*& CurrentPlacement() {
    static MessageBoxPlacement* current = nullptr;
    return current;
}

LRESULT CALLBACK PlaceMessageBox(int code, WPARAM wParam, LPARAM lParam) {
    MessageBoxPlacement* p = CurrentPlacement();
    if (p == nullptr) return CallNextHookEx(nullptr, code, wParam, lParam);
    if (code == HCBT_ACTIVATE && !p->placed) {
        const HWND box = reinterpret_cast<HWND>(wParam);
        if (GetWindow(box, GW_OWNER) == p->owner) {
            p->placed = true;
            CentreOnOwner(box, p->owner);
        }
    }
    return CallNextHookEx(p->hook, code, wParam, lParam);
}

std::wstring ClassOf(HWND window) {
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    return name;
}

bool IsStatic(HWND window) { return window != nullptr && lstrcmpiW(ClassOf(window).c_str(), L"Static") == 0; }

COLORREF DialogFace() { return GetSysColor(COLOR_3DFACE); }

RECT ToRect(const CRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }
CRect FromRect(const RECT& r) { return CRect{r.left, r.top, r.right, r.bottom}; }

// A bitmap static takes its picture's size plus its border.
void FitToBitmap(HWND control, HBITMAP bitmap) {
    BITMAP info = {};
    if (GetObjectW(bitmap, sizeof info, &info) == 0) return;
    RECT r{0, 0, info.bmWidth, info.bmHeight};
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(control, GWL_EXSTYLE)));
    SetWindowPos(control, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

// The window procedures and the modal loop, friends of the framework's classes.
struct Win32Windows {
    static CDialog*& Creating() {
        static CDialog* creating = nullptr;
        return creating;
    }

    static void Bind(HWND window, CDialog* dialog) {
        SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(dialog));
        SetPropW(window, qevdialogs::kTemplateMark,
                 reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(dialog->templateId_)));
        dialog->hwnd_ = window;
    }

    static void Unbind(HWND window, CDialog* dialog) {
        SetWindowLongPtrW(window, DWLP_USER, 0);
        RemovePropW(window, qevdialogs::kTemplateMark);
        RemovePropW(window, qevdialogs::kEndedMark);
        RemovePropW(window, qevdialogs::kResultMark);
        if (dialog->hwnd_ == window) dialog->hwnd_ = nullptr;
    }

    // The statics do not own their images: the last one of each goes with the dialog.
    static void ReleaseBitmaps(CDialog& d) {
        for (const auto& [id, bitmapId] : d.bitmapIds_) {
            HWND control = GetDlgItem(d.hwnd_, id);
            if (control == nullptr || bitmapId == 0) continue;
            const LRESULT old = SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, 0);
            if (old != 0) DeleteObject(reinterpret_cast<HGDIOBJ>(old));
        }
        d.bitmapIds_.clear();
    }

    static void Paint(CDialog& d, HWND window) {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(window, &ps);
        CDC dc(hdc, DialogFace());
        d.OnPaint(dc);
        EndPaint(window, &ps);
    }

    // A static with notify style reports clicks and double clicks; buttons report clicks.
    static BOOL Command(CDialog& d, WPARAM wParam, LPARAM lParam) {
        const UINT id = LOWORD(wParam);
        const UINT code = HIWORD(wParam);
        HWND control = reinterpret_cast<HWND>(lParam);
        if (IsStatic(control)) {
            if (code == STN_CLICKED) return d.OnCommand(id);
            if (code == STN_DBLCLK) return d.OnDoubleClick(id);
            return FALSE;
        }
        if (code != BN_CLICKED) return FALSE;
        if (id == IDOK) d.OnOK();
        else if (id == IDCANCEL) d.OnCancel();
        else return d.OnCommand(id);
        return TRUE;
    }

    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* d = reinterpret_cast<CDialog*>(GetWindowLongPtrW(window, DWLP_USER));
        if (d == nullptr) {
            // The first message may be WM_SETFONT, before WM_INITDIALOG brings the dialog along.
            d = message == WM_INITDIALOG ? reinterpret_cast<CDialog*>(lParam) : Creating();
            if (d == nullptr) return FALSE;
            Bind(window, d);
        }
        switch (message) {
        case WM_INITDIALOG: return d->OnInitDialog();
        case WM_COMMAND: return Command(*d, wParam, lParam);
        case WM_PAINT: Paint(*d, window); return TRUE;
        case WM_PRINTCLIENT: {
            CDC dc(reinterpret_cast<HDC>(wParam), DialogFace());
            d->OnPaint(dc);
            return TRUE;
        }
        case WM_CLOSE: d->OnCancel(); return TRUE;   // the caption bar's close button
        case WM_DESTROY: ReleaseBitmaps(*d); return FALSE;
        case WM_NCDESTROY: Unbind(window, d); return FALSE;
        default: return FALSE;
        }
    }

    static LRESULT CALLBACK StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* s = static_cast<CStatic*>(GetPropW(window, kStaticMark));
        if (s == nullptr) return DefWindowProcW(window, message, wParam, lParam);
        const WNDPROC own = s->ownProc_;
        switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC hdc = BeginPaint(window, &ps);
            CDC dc(hdc, DialogFace());
            s->OnPaint(dc);
            EndPaint(window, &ps);
            return 0;
        }
        case WM_PRINTCLIENT: {
            CDC dc(reinterpret_cast<HDC>(wParam), DialogFace());
            s->OnPaint(dc);
            return 0;
        }
        case WM_NCDESTROY: Detach(*s); break;
        default: break;
        }
        return CallWindowProcW(own, window, message, wParam, lParam);
    }

    static void Detach(CStatic& s) {
        if (s.hwnd_ == nullptr) return;
        if (IsWindow(s.hwnd_)) {
            SetWindowLongPtrW(s.hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s.ownProc_));
            RemovePropW(s.hwnd_, kStaticMark);
        }
        s.hwnd_ = nullptr;
        s.ownProc_ = nullptr;
    }

    static bool Attach(CStatic& s, HWND control) {
        Detach(s);
        SetPropW(control, kStaticMark, &s);
        const LONG_PTR own = SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&StaticProc));
        if (own == 0) {
            RemovePropW(control, kStaticMark);
            return false;
        }
        s.ownProc_ = reinterpret_cast<WNDPROC>(own);
        s.hwnd_ = control;
        return true;
    }

    // Keys reach PreTranslateMessage before the dialog manager sees them; WM_QUIT is left for the
    // host. Each time the queue runs empty the owner hears WM_ENTERIDLE, as from the system's loop.
    static void RunModalLoop(CDialog& d, HWND window, HWND owner) {
        MSG msg;
        while (!d.ended_ && IsWindow(window)) {
            if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (owner != nullptr) SendMessageW(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(window));
                if (d.ended_ || !IsWindow(window)) break;
                const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
                if (got == -1) break;
                if (got == 0) {
                    PostQuitMessage(static_cast<int>(msg.wParam));
                    break;
                }
            } else if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            const bool ours = msg.hwnd == window || IsChild(window, msg.hwnd);
            if (ours && d.PreTranslateMessage(&msg)) continue;
            if (!IsDialogMessageW(window, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
    }

    static INT_PTR DoModal(CDialog& d) {
        HWND owner = d.owner_ != nullptr && d.owner_->hwnd_ != nullptr ? d.owner_->hwnd_ : HostOwnerWindow();
        d.ended_ = false;
        d.result_ = IDCANCEL;
        Creating() = &d;
        HWND window = CreateDialogParamW(ResourceHandle(), MAKEINTRESOURCEW(d.templateId_), owner, &DialogProc,
                                         reinterpret_cast<LPARAM>(&d));
        Creating() = nullptr;
        if (window == nullptr) return -1;
        DisableOwners(owner, d.disabledOwners_);
        if (!d.ended_) {
            CentreOnOwner(window, owner);
            ShowWindow(window, SW_SHOWNORMAL);
            UpdateWindow(window);
            RunModalLoop(d, window, owner);
        }
        EnableOwners(d.disabledOwners_);
        if (IsWindow(window)) {
            if (GetActiveWindow() == window && owner != nullptr) SetActiveWindow(owner);
            DestroyWindow(window);
        }
        d.hwnd_ = nullptr;
        return d.result_;
    }

    // What the program paints in the statics it subclassed, then in the dialog, into one dc.
    static void PaintWindow(CDialog& d, CDC& dc) {
        if (d.hwnd_ == nullptr) return;
        for (HWND child = GetWindow(d.hwnd_, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
            auto* s = static_cast<CStatic*>(GetPropW(child, kStaticMark));
            if (s == nullptr) continue;
            CDialog::PaintStatic(*s, d.GetDlgItemRect(GetDlgCtrlID(child)), dc);
        }
        d.OnPaint(dc);
    }
};

// ---- resources: Morvel.rc is compiled into the module, so the portable copies are not kept ----

void AddDialogTemplate(const DialogTemplate&) {}
void AddBitmapResource(UINT, const BitmapResource&) {}
const BitmapResource* FindBitmapResource(UINT) { return nullptr; }
const DialogTemplate* FindDialogTemplate(UINT) { return nullptr; }

// ---- painting ----

void CDC::FillSolidRect(const CRect& rect, COLORREF color) {
    if (hdc_ == nullptr) {
        ops_.push_back({Op::Fill, rect, color, 0});
        return;
    }
    const RECT r = ToRect(rect);
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(hdc_, &r, brush);
    DeleteObject(brush);
}

void CDC::DrawOutline(const CRect& rect, COLORREF penColor, int penWidth) {
    if (hdc_ == nullptr) {
        ops_.push_back({Op::Outline, rect, penColor, penWidth});
        return;
    }
    HPEN pen = CreatePen(PS_SOLID, penWidth, penColor);
    HGDIOBJ oldPen = SelectObject(hdc_, pen);
    HGDIOBJ oldBrush = SelectObject(hdc_, GetStockObject(HOLLOW_BRUSH));
    Rectangle(hdc_, rect.left, rect.top, rect.right, rect.bottom);
    SelectObject(hdc_, oldBrush);
    SelectObject(hdc_, oldPen);
    DeleteObject(pen);
}

// ---- application object and module state ----

CWinApp::CWinApp(const wchar_t* appName) {
    if (appName != nullptr) AppName() = appName;
}
CWinApp::~CWinApp() = default;
BOOL CWinApp::InitInstance() { return TRUE; }

ModuleStateGuard::ModuleStateGuard() : previous_(ResourceHandle()) { ResourceHandle() = OwnModule(); }
ModuleStateGuard::~ModuleStateGuard() { ResourceHandle() = previous_; }

// Without an icon of its own, a plain message box carries the exclamation mark, as the framework's does.
int AfxMessageBox(const wchar_t* text, UINT type) {
    if ((type & MB_ICONMASK) == 0) {
        const UINT buttons = type & MB_TYPEMASK;
        type |= buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? MB_ICONQUESTION : MB_ICONEXCLAMATION;
    }
    HWND owner = GetActiveWindow();
    if (owner == nullptr) owner = HostOwnerWindow();
    // The system disables the direct owner itself; its top-level window is ours to disable.
    HWND topLevel = owner != nullptr ? GetAncestor(owner, GA_ROOTOWNER) : nullptr;
    HWND disabled[2] = {};
    if (topLevel != nullptr && topLevel != owner) DisableOwners(topLevel, disabled);
    MessageBoxPlacement placement;
    placement.owner = owner;
    MessageBoxPlacement* outer = CurrentPlacement();
    CurrentPlacement() = &placement;
    placement.hook = SetWindowsHookExW(WH_CBT, &PlaceMessageBox, nullptr, GetCurrentThreadId());
    const int answer = MessageBoxW(owner, text != nullptr ? text : L"", MessageCaption().c_str(), type);
    if (placement.hook != nullptr) UnhookWindowsHookEx(placement.hook);
    CurrentPlacement() = outer;
    EnableOwners(disabled);
    return answer;
}

// ---- static controls ----

CStatic::~CStatic() { Win32Windows::Detach(*this); }

BOOL CStatic::SubclassDlgItem(UINT id, CDialog* parent) {
    if (parent == nullptr || parent->hwnd_ == nullptr) return FALSE;
    HWND control = GetDlgItem(parent->hwnd_, static_cast<int>(id));
    if (control == nullptr) return FALSE;
    if (hwnd_ == control) return TRUE;
    if (!Win32Windows::Attach(*this, control)) return FALSE;
    parent_ = parent;
    id_ = static_cast<int>(id);
    return TRUE;
}

void CStatic::GetClientRect(CRect* rect) const {
    if (rect == nullptr) return;
    *rect = CRect{};
    RECT r;
    if (hwnd_ != nullptr && ::GetClientRect(hwnd_, &r)) *rect = FromRect(r);
}

void CStatic::Invalidate(BOOL erase) {
    if (parent_ != nullptr) ++parent_->invalidations_;
    if (hwnd_ != nullptr) InvalidateRect(hwnd_, nullptr, erase);
}

// ---- dialogs ----

CDialog::CDialog(UINT templateId, CDialog* owner) : templateId_(templateId), owner_(owner) {}

CDialog::~CDialog() {
    if (hwnd_ != nullptr && IsWindow(hwnd_)) DestroyWindow(hwnd_);
}

INT_PTR CDialog::DoModal() { return Win32Windows::DoModal(*this); }

void CDialog::EndDialog(int result) {
    ended_ = true;
    result_ = result;
    if (hwnd_ == nullptr) return;
    SetPropW(hwnd_, qevdialogs::kResultMark, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(result)));
    SetPropW(hwnd_, qevdialogs::kEndedMark, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(1)));
    // The owner first, so that hiding the dialog hands activation back to it.
    EnableOwners(disabledOwners_);
    ShowWindow(hwnd_, SW_HIDE);
}

void CDialog::SetDlgItemText(int id, const std::wstring& text) {
    if (hwnd_ != nullptr) ::SetDlgItemTextW(hwnd_, id, text.c_str());
}

std::wstring CDialog::GetDlgItemText(int id) const {
    HWND control = hwnd_ != nullptr ? GetDlgItem(hwnd_, id) : nullptr;
    if (control == nullptr) return std::wstring();
    const int length = GetWindowTextLengthW(control);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(control, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return text;
}

void CDialog::CheckDlgButton(int id, UINT check) {
    if (hwnd_ != nullptr) ::CheckDlgButton(hwnd_, id, check);
}

UINT CDialog::IsDlgButtonChecked(int id) const {
    return hwnd_ != nullptr ? ::IsDlgButtonChecked(hwnd_, id) : BST_UNCHECKED;
}

void CDialog::EnableDlgItem(int id, BOOL enable) {
    HWND control = hwnd_ != nullptr ? GetDlgItem(hwnd_, id) : nullptr;
    if (control != nullptr) EnableWindow(control, enable);
}

BOOL CDialog::IsDlgItemEnabled(int id) const {
    HWND control = hwnd_ != nullptr ? GetDlgItem(hwnd_, id) : nullptr;
    return control != nullptr && IsWindowEnabled(control) ? TRUE : FALSE;
}

BOOL CDialog::HasDlgItem(int id) const { return hwnd_ != nullptr && GetDlgItem(hwnd_, id) != nullptr ? TRUE : FALSE; }

int CDialog::GetFocusId() const {
    HWND focus = GetFocus();
    return hwnd_ != nullptr && focus != nullptr && IsChild(hwnd_, focus) ? GetDlgCtrlID(focus) : 0;
}

// Loaded from the module's resources; the image the static held before is deleted.
void CDialog::SetDlgItemBitmap(int id, UINT bitmapId) {
    HWND control = hwnd_ != nullptr ? GetDlgItem(hwnd_, id) : nullptr;
    if (!IsStatic(control) || (GetWindowLongW(control, GWL_STYLE) & SS_TYPEMASK) != SS_BITMAP) return;
    HBITMAP bitmap = LoadBitmapW(ResourceHandle(), MAKEINTRESOURCEW(bitmapId));
    const LRESULT old = SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
    if (old != 0 && reinterpret_cast<HBITMAP>(old) != bitmap) DeleteObject(reinterpret_cast<HGDIOBJ>(old));
    bitmapIds_[id] = bitmap != nullptr ? bitmapId : 0;
    if (bitmap != nullptr) FitToBitmap(control, bitmap);
}

UINT CDialog::GetDlgItemBitmap(int id) const {
    const auto it = bitmapIds_.find(id);
    return it == bitmapIds_.end() ? 0 : it->second;
}

CRect CDialog::GetDlgItemRect(int id) const {
    HWND control = hwnd_ != nullptr ? GetDlgItem(hwnd_, id) : nullptr;
    RECT r;
    if (control == nullptr || !GetWindowRect(control, &r)) return CRect{};
    MapWindowPoints(HWND_DESKTOP, hwnd_, reinterpret_cast<POINT*>(&r), 2);
    return FromRect(r);
}

void CDialog::Invalidate(BOOL erase) {
    ++invalidations_;
    if (hwnd_ != nullptr) InvalidateRect(hwnd_, nullptr, erase);
}

void CDialog::PaintWindow(CDC& dc) { Win32Windows::PaintWindow(*this, dc); }

