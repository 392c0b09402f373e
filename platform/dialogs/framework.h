// The subset of the dialog framework the plug-in uses: the application object, modal dialogs
// from a template with controls addressed by id, the framework message box and the module-state
// switch. Names follow the framework's, so the Windows build maps them onto the real one.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#if defined(_WIN32)
// On Windows the framework's types, constants and macros are Windows' own.
#  ifndef NOMINMAX
#    define NOMINMAX
#  endif
#  include <windows.h>
// Linked statically into the plug-in there: nothing to export or import.
#  define QEV_DIALOGS_API
#else
#  define QEV_DIALOGS_API __attribute__((visibility("default")))

using BOOL = int;
using UINT = unsigned int;
using INT_PTR = long long;
using COLORREF = unsigned int;   // 0x00bbggrr

#ifndef TRUE
#  define TRUE 1
#endif
#ifndef FALSE
#  define FALSE 0
#endif
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr UINT MB_OK = 0x0;
constexpr UINT BST_UNCHECKED = 0;
constexpr UINT BST_CHECKED = 1;

constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;

constexpr COLORREF RGB(int r, int g, int b) {
    return static_cast<COLORREF>((r & 0xff) | ((g & 0xff) << 8) | ((b & 0xff) << 16));
}
constexpr int GetRValue(COLORREF c) { return static_cast<int>(c & 0xff); }
constexpr int GetGValue(COLORREF c) { return static_cast<int>((c >> 8) & 0xff); }
constexpr int GetBValue(COLORREF c) { return static_cast<int>((c >> 16) & 0xff); }

// A message before the dialog handles it; only key-downs are delivered off Windows.
struct MSG {
    UINT message = 0;
    UINT wParam = 0;
};
#endif

constexpr int IDC_STATIC = -1;   // controls nobody addresses

struct CRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    void InflateRect(int d) { left -= d; top -= d; right += d; bottom += d; }
};

// ---- resources: off Windows the module adds what its resource script holds on Windows ----
// (on Windows the script is compiled into the module, and these are not kept)

enum class ControlKind {
    PushButton,
    DefPushButton,      // pressed by Enter
    AutoCheckBox,       // toggles itself when clicked
    Edit,
    Label,              // plain static text, no notifications
    GroupBox,
    NotifyStatic,       // static with notify style (swatches): clicks reach the dialog
    BitmapStatic,       // bitmap static with notify style; takes its bitmap's size
};

// Positions and sizes in dialog units.
struct ControlTemplate {
    int id = IDC_STATIC;
    ControlKind kind = ControlKind::Label;
    std::wstring caption;
    int x = 0, y = 0, cx = 0, cy = 0;
    bool sunken = false;    // SS_SUNKEN: an edge inside the rectangle, around the client area
};

struct DialogTemplate {
    UINT id = 0;
    std::wstring caption;
    int cx = 0, cy = 0;
    std::vector<ControlTemplate> controls;   // in tab order
};

// 24-bit picture, rows from the top, pixels as RGB().
struct BitmapResource {
    int width = 0, height = 0;
    std::vector<COLORREF> pixels;
};

// Both replace an earlier resource of the same id.
QEV_DIALOGS_API void AddDialogTemplate(const DialogTemplate& dialogTemplate);
QEV_DIALOGS_API void AddBitmapResource(UINT id, const BitmapResource& bitmap);
QEV_DIALOGS_API const BitmapResource* FindBitmapResource(UINT id);
QEV_DIALOGS_API const DialogTemplate* FindDialogTemplate(UINT id);

// ---- painting ----

// A device context that records what is painted, so that a picture can replay it. Its background
// colour is the dialog's face, so an outline drawn in it covers an earlier one.
class QEV_DIALOGS_API CDC {
public:
    struct Op {
        enum Kind { Fill, Outline } kind = Fill;
        CRect rect;
        COLORREF color = 0;
        int penWidth = 0;
    };
    explicit CDC(COLORREF background = RGB(240, 240, 240)) : background_(background) {}
#if defined(_WIN32)
    // Paints into a real device context (GDI) instead of recording.
    CDC(HDC hdc, COLORREF background) : background_(background), hdc_(hdc) {}
#endif

    void FillSolidRect(const CRect& rect, COLORREF color);
    // The rectangle's outline only (a solid pen with a hollow brush).
    void DrawOutline(const CRect& rect, COLORREF penColor, int penWidth);
    COLORREF GetBkColor() const { return background_; }
    const std::vector<Op>& Ops() const { return ops_; }

private:
    COLORREF background_;
    std::vector<Op> ops_;
#if defined(_WIN32)
    HDC hdc_ = nullptr;
#endif
};

// ---- application, windows, dialogs ----

class QEV_DIALOGS_API CWinApp {
public:
    explicit CWinApp(const wchar_t* appName = nullptr);
    virtual ~CWinApp();
    virtual BOOL InitInstance();
};

class CDialog;

// A static control that the program paints (subclassed from the template's control).
class QEV_DIALOGS_API CStatic {
public:
    CStatic() = default;
    virtual ~CStatic();
    CStatic(const CStatic&) = delete;
    CStatic& operator=(const CStatic&) = delete;

    BOOL SubclassDlgItem(UINT id, CDialog* parent);   // attaching again is harmless
    bool IsAttached() const { return parent_ != nullptr; }
    int GetDlgCtrlID() const { return id_; }
    void GetClientRect(CRect* rect) const;
    void Invalidate(BOOL erase = TRUE);

    // Paints the client area (origin at the control's top left).
    virtual void OnPaint(CDC& dc);

private:
    friend class CDialog;
    friend struct Win32Windows;
    CDialog* parent_ = nullptr;
    int id_ = 0;
#if defined(_WIN32)
    HWND hwnd_ = nullptr;
    WNDPROC ownProc_ = nullptr;   // the static's class procedure, called for all we do not paint
#endif
};

// Data exchange between members and controls (DDX_*), in the direction m_bSaveAndValidate says.
class CDataExchange {
public:
    CDataExchange(CDialog* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
    CDialog* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
};
QEV_DIALOGS_API void DDX_Check(CDataExchange* dx, int id, int& value);
QEV_DIALOGS_API void DDX_Text(CDataExchange* dx, int id, std::wstring& value);
QEV_DIALOGS_API void DDX_Control(CDataExchange* dx, int id, CStatic& control);

class QEV_DIALOGS_API CDialog {
public:
    explicit CDialog(UINT templateId, CDialog* owner = nullptr);
    virtual ~CDialog();
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // Runs the dialog until EndDialog; the session's dialog actions drive it off Windows.
    // -1 when the template is missing. The closed dialog keeps its last control state.
    virtual INT_PTR DoModal();
    void EndDialog(int result);
    UINT TemplateId() const { return templateId_; }
    CDialog* Owner() const { return owner_; }
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    // Control state, by control id; ids the template lacks are ignored (read as empty).
    void SetDlgItemText(int id, const std::wstring& text);
    std::wstring GetDlgItemText(int id) const;
    void CheckDlgButton(int id, UINT check);
    UINT IsDlgButtonChecked(int id) const;
    void EnableDlgItem(int id, BOOL enable);
    BOOL IsDlgItemEnabled(int id) const;
    BOOL HasDlgItem(int id) const;
    // Loads the bitmap from the module's resources as the static's image, replacing the old one.
    void SetDlgItemBitmap(int id, UINT bitmapId);
    UINT GetDlgItemBitmap(int id) const;
    // The control's window rectangle in the dialog's client coordinates, in pixels.
    CRect GetDlgItemRect(int id) const;
    int GetFocusId() const;

    void Invalidate(BOOL erase = TRUE);
    UINT InvalidationCount() const { return invalidations_; }
    // Paints the program-drawn statics, then the dialog itself, into dc (client coordinates).
    void PaintWindow(CDC& dc);

    virtual BOOL PreTranslateMessage(MSG* msg);   // true: the message is consumed

protected:
    virtual void DoDataExchange(CDataExchange* dx);
    virtual BOOL OnInitDialog();                 // UpdateData(FALSE); true: default focus
    virtual void OnOK();                         // UpdateData(TRUE), EndDialog(IDOK)
    virtual void OnCancel();                     // IDCANCEL and the caption's close button
    // A click on a control other than OK and Cancel; true when handled.
    virtual BOOL OnCommand(UINT id);
    virtual BOOL OnDoubleClick(UINT id);
    virtual void OnPaint(CDC& dc);

private:
    friend struct DialogDriver;
    friend struct Win32Windows;
    friend class CStatic;
    struct Control {
        ControlTemplate layout;
        std::wstring text;
        UINT check = BST_UNCHECKED;
        bool enabled = true;
        UINT bitmap = 0;
        CStatic* painter = nullptr;
    };
    Control* Find(int id);
    // What a program-drawn static paints into a dc of its own, moved to where it sits in dc: the
    // one paint path of both backends.
    static void PaintStatic(CStatic& control, const CRect& at, CDC& dc);
    // Off Windows: the control's client area in the dialog's client pixels (inside its edge).
    CRect ClientArea(const Control& control) const;
    const Control* Find(int id) const;

    UINT templateId_;
    CDialog* owner_;
    bool ended_ = false;
    int result_ = IDCANCEL;
    int focusId_ = 0;
    UINT invalidations_ = 0;
    std::wstring caption_;
    int cx_ = 0, cy_ = 0;
    std::vector<Control> controls_;
    std::map<int, std::size_t> index_;
#if defined(_WIN32)
    HWND hwnd_ = nullptr;
    HWND disabledOwners_[2] = {};     // by DoModal (owner, top-level owner), so EndDialog enables them again
    std::map<int, UINT> bitmapIds_;   // the resource id each bitmap static shows
#endif
};

QEV_DIALOGS_API int AfxMessageBox(const wchar_t* text, UINT type = MB_OK);

// Makes the module's own resources current for its lifetime (AFX_MANAGE_STATE).
class QEV_DIALOGS_API ModuleStateGuard {
public:
    ModuleStateGuard();
    ~ModuleStateGuard();
    ModuleStateGuard(const ModuleStateGuard&) = delete;
    ModuleStateGuard& operator=(const ModuleStateGuard&) = delete;
#if defined(_WIN32)
private:
    HMODULE previous_ = nullptr;
#endif
};
