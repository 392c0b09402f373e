// The dialog framework off Windows: modal dialogs played from the session's queued user actions.
#include "platform/dialogs/framework.h"

#include <deque>
#include <utility>

#include "platform/dialogs/screenshot.h"
#include "platform/dialogs/session.h"
#include "platform/qevlib/host_control.h"
#include "platform/system/system.h"

namespace {

// Built on the first call, so a static initialiser in another source file can register a template
// before this file's own statics are set up.
std::map<UINT, DialogTemplate>& Templates() {
    static std::map<UINT, DialogTemplate> templates;
    return templates;
}

std::map<UINT, BitmapResource>& Bitmaps() {
    static std::map<UINT, BitmapResource> bitmaps;
    return bitmaps;
}

std::deque<DialogAction>& Queue() {
    static std::deque<DialogAction> queue;
    return queue;
}

// Dialog units of an 8-point "MS Shell Dlg" dialog: 4 horizontal units are 6 pixels, 8 vertical 13.
int PixelsX(int dlu) { return dlu * 6 / 4; }
// Integer division drops the fraction: 8 units give 13 pixels, 14 give 182 / 8 = 22.
int PixelsY(int dlu) { return dlu * 13 / 8; }
constexpr int kSunkenEdge = 1;    // pixels

// The kinds whose clicks reach Command. An edit takes the focus without notifying, while the two
// notifying statics do the opposite, which is why this list and TakesFocus differ.
bool Notifies(ControlKind kind) {
    return kind == ControlKind::PushButton || kind == ControlKind::DefPushButton ||
           kind == ControlKind::AutoCheckBox || kind == ControlKind::NotifyStatic ||
           kind == ControlKind::BitmapStatic;
}

bool TakesFocus(ControlKind kind) {
    return kind == ControlKind::PushButton || kind == ControlKind::DefPushButton ||
           kind == ControlKind::AutoCheckBox || kind == ControlKind::Edit;
}

bool IsButton(ControlKind kind) {
    return kind == ControlKind::PushButton || kind == ControlKind::DefPushButton ||
           kind == ControlKind::AutoCheckBox;
}

}  // namespace

void AddDialogTemplate(const DialogTemplate& dialogTemplate) { Templates()[dialogTemplate.id] = dialogTemplate; }

void AddBitmapResource(UINT id, const BitmapResource& bitmap) { Bitmaps()[id] = bitmap; }

// The pointer aims into a std::map, so it stays valid while other ids are added. Registering the
// same id again overwrites the bitmap it points to.
const BitmapResource* FindBitmapResource(UINT id) {
    const auto it = Bitmaps().find(id);
    return it == Bitmaps().end() ? nullptr : &it->second;
}

const DialogTemplate* FindDialogTemplate(UINT id) {
    const auto it = Templates().find(id);
    return it == Templates().end() ? nullptr : &it->second;
}

// Actions are appended to one queue shared by nested dialogs: a dialog opened from a handler goes
// on with whatever its parent has not yet played.
void QueueDialogActions(const std::vector<DialogAction>& actions) {
    Queue().insert(Queue().end(), actions.begin(), actions.end());
}

std::size_t ClearDialogActions() {
    const std::size_t left = Queue().size();
    Queue().clear();
    return left;
}

std::size_t PendingDialogActions() { return Queue().size(); }

void DriveDialogsOnThisThread() {}

// ---- painting ----

void CDC::FillSolidRect(const CRect& rect, COLORREF color) { ops_.push_back({Op::Fill, rect, color, 0}); }

void CDC::DrawOutline(const CRect& rect, COLORREF penColor, int penWidth) {
    ops_.push_back({Op::Outline, rect, penColor, penWidth});
}

// ---- application object ----

CWinApp::CWinApp(const wchar_t*) {}
CWinApp::~CWinApp() = default;
BOOL CWinApp::InitInstance() { return TRUE; }

ModuleStateGuard::ModuleStateGuard() = default;
ModuleStateGuard::~ModuleStateGuard() = default;

// Nothing is played against a message box: it goes into the transcript, uses up no queued action
// and answers IDOK whatever buttons the type asked for.
int AfxMessageBox(const wchar_t* text, UINT) {
    qev::EmitTranscript({"frameworkMessageBox", platform::ToUtf8(text ? text : L""), 0});
    return IDOK;
}

// ---- static controls ----

CStatic::~CStatic() {
    // Null when the static was never attached, or when the dialog died first and its destructor
    // cut the link.
    if (parent_ == nullptr) return;
    CDialog::Control* c = parent_->Find(id_);
    // Another CStatic may have subclassed the same control since, and its registration must
    // survive this one's end.
    if (c != nullptr && c->painter == this) c->painter = nullptr;
}

BOOL CStatic::SubclassDlgItem(UINT id, CDialog* parent) {
    if (parent == nullptr) return FALSE;
    // Controls exist once Run has called CreateControls, so subclassing before DoModal finds
    // nothing and returns FALSE.
    CDialog::Control* c = parent->Find(static_cast<int>(id));
    if (c == nullptr) return FALSE;
    // A static paints one control at a time. Moving to another first clears the old control's
    // painter, or PaintWindow would paint this static in both places.
    if (parent_ != nullptr && (parent_ != parent || id_ != static_cast<int>(id))) {
        CDialog::Control* old = parent_->Find(id_);
        if (old != nullptr && old->painter == this) old->painter = nullptr;
    }
    c->painter = this;
    parent_ = parent;
    id_ = static_cast<int>(id);
    return TRUE;
}

void CStatic::GetClientRect(CRect* rect) const {
    if (rect == nullptr) return;
    *rect = CRect{};
    if (parent_ == nullptr) return;
    const CDialog::Control* c = parent_->Find(id_);
    if (c == nullptr) return;
    // Only the size is passed on, so the result starts at 0,0 wherever the control sits in the
    // dialog.
    const CRect r = parent_->ClientArea(*c);
    rect->right = r.Width();
    rect->bottom = r.Height();
}

void CStatic::Invalidate(BOOL) {
    if (parent_ != nullptr) ++parent_->invalidations_;
}

// ---- dialogs ----

CDialog::CDialog(UINT templateId, CDialog* owner) : templateId_(templateId), owner_(owner) {}

CDialog::~CDialog() {
    // A static that outlives the dialog must not look itself up in it afterwards.
    for (Control& c : controls_) {
        if (c.painter != nullptr) c.painter->parent_ = nullptr;
    }
}

// index_ holds positions in controls_, so the two have to be rebuilt together. IDC_STATIC controls
// are left out of it and cannot be found by id.
CDialog::Control* CDialog::Find(int id) {
    const auto it = index_.find(id);
    return it == index_.end() ? nullptr : &controls_[it->second];
}

const CDialog::Control* CDialog::Find(int id) const {
    const auto it = index_.find(id);
    return it == index_.end() ? nullptr : &controls_[it->second];
}

void CDialog::SetDlgItemText(int id, const std::wstring& text) {
    if (Control* c = Find(id)) c->text = text;
}

std::wstring CDialog::GetDlgItemText(int id) const {
    const Control* c = Find(id);
    return c ? c->text : std::wstring();
}

void CDialog::CheckDlgButton(int id, UINT check) {
    if (Control* c = Find(id)) c->check = check;
}

UINT CDialog::IsDlgButtonChecked(int id) const {
    const Control* c = Find(id);
    return c ? c->check : BST_UNCHECKED;
}

void CDialog::EnableDlgItem(int id, BOOL enable) {
    if (Control* c = Find(id)) c->enabled = enable != FALSE;
}

BOOL CDialog::IsDlgItemEnabled(int id) const {
    const Control* c = Find(id);
    return c && c->enabled ? TRUE : FALSE;
}

BOOL CDialog::HasDlgItem(int id) const { return Find(id) != nullptr ? TRUE : FALSE; }

int CDialog::GetFocusId() const { return focusId_; }

void CDialog::SetDlgItemBitmap(int id, UINT bitmapId) {
    Control* c = Find(id);
    if (c == nullptr || c->layout.kind != ControlKind::BitmapStatic) return;
    // An unregistered bitmap is stored as 0. GetDlgItemRect relies on this: it uses the looked-up
    // bitmap without a null check whenever the id is nonzero.
    c->bitmap = FindBitmapResource(bitmapId) != nullptr ? bitmapId : 0;
}

UINT CDialog::GetDlgItemBitmap(int id) const {
    const Control* c = Find(id);
    return c ? c->bitmap : 0;
}

CRect CDialog::GetDlgItemRect(int id) const {
    const Control* c = Find(id);
    if (c == nullptr) return CRect{};
    // The far edges are converted from x + cx, not by adding a converted width, so neighbours meet
    // without gaps. A control at x 1 with cx 1 spans pixels 1 to 3, and one starting at x 2 also
    // begins at 3.
    CRect r{PixelsX(c->layout.x), PixelsY(c->layout.y), PixelsX(c->layout.x + c->layout.cx),
            PixelsY(c->layout.y + c->layout.cy)};
    if (c->bitmap != 0) {
        // A bitmap static takes its picture's size, plus its one-pixel border.
        const BitmapResource* b = FindBitmapResource(c->bitmap);
        r.right = r.left + b->width + 2;
        r.bottom = r.top + b->height + 2;
    }
    return r;
}

// A sunken edge takes a pixel on each side, as Windows draws it.
CRect CDialog::ClientArea(const Control& control) const {
    CRect r = GetDlgItemRect(control.layout.id);
    if (control.layout.sunken) r.InflateRect(-kSunkenEdge);
    return r;
}

void CDialog::Invalidate(BOOL) { ++invalidations_; }

void CDialog::PaintWindow(CDC& dc) {
    for (Control& c : controls_) {
        if (c.painter == nullptr) continue;
        PaintStatic(*c.painter, ClientArea(c), dc);
    }
    // The dialog's own painting comes last and so lies over that of its statics.
    OnPaint(dc);
}

// Only records the outcome. The handler that called it runs to its end, and Run's loop stops when
// it next tests ended_; a further call before then replaces the result.
void CDialog::EndDialog(int result) {
    ended_ = true;
    result_ = result;
}


// Plays the queued actions against the innermost open dialog, as its message loop would.
struct DialogDriver {
    static void CreateControls(CDialog& d, const DialogTemplate& t) {
        d.caption_ = t.caption;
        d.cx_ = t.cx;
        d.cy_ = t.cy;
        d.controls_.clear();
        d.index_.clear();
        for (const ControlTemplate& layout : t.controls) {
            CDialog::Control c;
            c.layout = layout;
            // An edit starts empty even when its template carries a caption.
            if (layout.kind != ControlKind::Edit) c.text = layout.caption;
            // The size before push_back is the new control's position. When an id occurs twice,
            // the later control is the one Find returns.
            if (layout.id != IDC_STATIC) d.index_[layout.id] = d.controls_.size();
            d.controls_.push_back(std::move(c));
        }
    }

    static void FocusFirst(CDialog& d) {
        for (const CDialog::Control& c : d.controls_) {
            if (c.enabled && TakesFocus(c.layout.kind) && c.layout.id != IDC_STATIC) {
                d.focusId_ = c.layout.id;
                return;
            }
        }
    }

    static void Command(CDialog& d, int id) {
        if (id == IDOK) d.OnOK();
        else if (id == IDCANCEL) d.OnCancel();
        else d.OnCommand(static_cast<UINT>(id));
    }

    // A click on a disabled control, a label or a missing id does nothing.
    static void Click(CDialog& d, int id) {
        CDialog::Control* c = d.Find(id);
        if (c == nullptr || !c->enabled) return;
        if (TakesFocus(c->layout.kind)) d.focusId_ = id;
        if (!Notifies(c->layout.kind)) return;
        // The box toggles before the command goes out, so OnCommand already reads the new state.
        if (c->layout.kind == ControlKind::AutoCheckBox) c->check = c->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        Command(d, id);
    }

    // A static reports the second click as a double click; a button takes it as another click.
    static void DoubleClick(CDialog& d, int id) {
        CDialog::Control* c = d.Find(id);
        if (c == nullptr || !c->enabled) return;
        const ControlKind kind = c->layout.kind;
        Click(d, id);
        // The first click may have closed the dialog, and a closed one must not get the second.
        if (d.ended_) return;
        // A double-clicked check box therefore toggles twice, ends as it began and sends two
        // commands.
        if (IsButton(kind)) Click(d, id);
        else if (Notifies(kind)) d.OnDoubleClick(static_cast<UINT>(id));
    }

    static void Text(CDialog& d, int id, const std::string& text) {
        CDialog::Control* c = d.Find(id);
        if (c == nullptr || !c->enabled || c->layout.kind != ControlKind::Edit) return;
        d.focusId_ = id;
        // Replaces the whole text instead of adding to it, and sends no command to the dialog.
        c->text = platform::FromUtf8(text);
    }

    static void Key(CDialog& d, const std::string& key) {
        MSG msg;
        msg.message = WM_KEYDOWN;
        msg.wParam = key == "enter" ? VK_RETURN : key == "escape" ? VK_ESCAPE : key == "space" ? VK_SPACE : 0;
        if (msg.wParam == 0) return;
        // The dialog sees the key first, and a nonzero return swallows it, as in a real message
        // loop.
        if (d.PreTranslateMessage(&msg)) return;
        if (msg.wParam == VK_RETURN) {
            for (const CDialog::Control& c : d.controls_) {
                if (c.layout.kind == ControlKind::DefPushButton) {
                    // The first default button decides, wherever the focus is. If it is disabled,
                    // Enter does nothing; IDOK is the fallback just for dialogs without a default
                    // button.
                    if (c.enabled) Command(d, c.layout.id);
                    return;
                }
            }
            Command(d, IDOK);
        } else if (msg.wParam == VK_ESCAPE) {
            d.OnCancel();
        } else {
            const CDialog::Control* c = d.Find(d.focusId_);
            if (c != nullptr && IsButton(c->layout.kind)) Click(d, d.focusId_);
        }
    }

    static void Screenshot(CDialog& d, const std::string& file) {
        ScreenshotContent shot;
        shot.caption = d.caption_;
        shot.width = PixelsX(d.cx_);
        shot.height = PixelsY(d.cy_);
        for (const CDialog::Control& c : d.controls_) {
            ScreenshotControl s;
            s.kind = c.layout.kind;
            s.text = c.text;
            s.checked = c.check == BST_CHECKED;
            s.enabled = c.enabled;
            s.bitmap = c.bitmap != 0 ? FindBitmapResource(c.bitmap) : nullptr;
            // IDC_STATIC controls are not in the index, so GetDlgItemRect would return an empty
            // rectangle for them; theirs is worked out from the template.
            s.rect = c.layout.id != IDC_STATIC ? d.GetDlgItemRect(c.layout.id)
                                             : CRect{PixelsX(c.layout.x), PixelsY(c.layout.y),
                                                     PixelsX(c.layout.x + c.layout.cx), PixelsY(c.layout.y + c.layout.cy)};
            shot.controls.push_back(s);
        }
        CDC dc;
        d.PaintWindow(dc);
        shot.painted = dc.Ops();
        std::string error;
        if (!WriteScreenshot(shot, file, error)) qev::EmitTranscript({"error", error, 0});
    }

    static void Play(CDialog& d, const DialogAction& a) {
        if (a.kind == "click") Click(d, a.id);
        else if (a.kind == "dblclick") DoubleClick(d, a.id);
        else if (a.kind == "text") Text(d, a.id, a.text);
        else if (a.kind == "key") Key(d, a.text);
        else if (a.kind == "screenshot") Screenshot(d, a.text);
    }

    static INT_PTR Run(CDialog& d) {
        const auto found = Templates().find(d.templateId_);
        // An unregistered template returns -1 before anything is written to the transcript or
        // taken from the queue.
        if (found == Templates().end()) return -1;
        CreateControls(d, found->second);
        // Reset before OnInitDialog, so the object can be shown again, and an EndDialog during
        // initialisation skips the loop without playing an action.
        d.ended_ = false;
        d.result_ = IDCANCEL;
        d.focusId_ = 0;
        qev::EmitTranscript({"dialogOpened", platform::ToUtf8(d.caption_), static_cast<int>(d.templateId_)});
        if (d.OnInitDialog()) FocusFirst(d);
        while (!d.ended_) {
            if (Queue().empty()) {
                // The caption's close button; a dialog that refuses it must not hang the host.
                d.OnCancel();
                if (!d.ended_) d.EndDialog(IDCANCEL);
                break;
            }
            // Copied and removed before it is played, because its handler may open another dialog
            // that runs this same loop on the same queue. Left at the front, the action would be
            // played again there.
            const DialogAction a = Queue().front();
            Queue().pop_front();
            Play(d, a);
        }
        qev::EmitTranscript({"dialogClosed", "", d.result_});
        return d.result_;
    }
};

INT_PTR CDialog::DoModal() { return DialogDriver::Run(*this); }
