// The colour and line-type pickers: a click moves the red frame, a double click also closes with OK.
#include "morvel/ui/pickers.h"

#include "morvel/ui/resource.h"
#include "morvel/ui/ui_resources.h"

namespace morvel {
namespace {

// Runs both pickers through one dialog class that keeps the selected key and the one before it,
// and turns control ids into keys and back through two functions the derived constructor passes
// in. A click or double click maps its id to a key, SelectKey shifts the selection and
// invalidates, and the next paint maps both keys back to ids to frame them. The caller reads
// m_SelName once DoModal has returned IDOK. A line type's key, control and bitmap share one index
// from 0 to 9, so kLineTypeIds must stay in key order.
constexpr int kLineTypeCount = 10;
const int kLineTypeIds[kLineTypeCount] = {
    IDC_LINETYPE01, IDC_LINETYPE02, IDC_LINETYPE03, IDC_LINETYPE04, IDC_LINETYPE05,
    IDC_LINETYPE06, IDC_LINETYPE07, IDC_LINETYPE08, IDC_LINETYPE09, IDC_LINETYPE10,
};

constexpr int kFrameGap = 3;      // pixels between a swatch and its selection frame
constexpr int kFramePen = 2;

// The index is zero-based and the key one-based: index 0 gives "LINETYPE01", and index 9 gives n =
// 10, so the digits 1 and 0 make "LINETYPE10".
std::wstring LineTypeKey(int index) {
    const int n = index + 1;
    std::wstring key = L"LINETYPE";
    key += static_cast<wchar_t>(L'0' + n / 10);
    key += static_cast<wchar_t>(L'0' + n % 10);
    return key;
}

// Enter and Space close with OK, Escape with Cancel; 0 for any other message.
int PickerKeyResult(const MSG* msg) {
    if (msg == nullptr || msg->message != WM_KEYDOWN) return 0;
    if (msg->wParam == VK_RETURN || msg->wParam == VK_SPACE) return IDOK;
    if (msg->wParam == VK_ESCAPE) return IDCANCEL;
    return 0;
}

// The previous frame is covered in the background colour before the new one is drawn in red.
void PaintFrames(const CDialog& dialog, CDC& dc, int previousId, int selectedId) {
    // An id of 0 means there is no frame to paint. Covering the old frame first keeps the red one
    // whole where two neighbouring outlines overlap.
    if (previousId != 0) {
        CRect r = dialog.GetDlgItemRect(previousId);
        r.InflateRect(kFrameGap);
        dc.DrawOutline(r, dc.GetBkColor(), kFramePen);
    }
    if (selectedId != 0) {
        CRect r = dialog.GetDlgItemRect(selectedId);
        r.InflateRect(kFrameGap);
        dc.DrawOutline(r, RGB(255, 0, 0), kFramePen);
    }
}

}  // namespace

int LineTypeSwatchId(const std::wstring& key) {
    for (int i = 0; i < kLineTypeCount; ++i)
        if (SameKeyText(key, LineTypeKey(i))) return kLineTypeIds[i];
    return IDC_LINETYPE01;
}

std::wstring LineTypeKeyOfSwatch(int id) {
    for (int i = 0; i < kLineTypeCount; ++i)
        if (kLineTypeIds[i] == id) return LineTypeKey(i);
    return std::wstring();
}

// The index is added to the first bitmap id, so the ten bitmap ids must be consecutive and in key
// order: "LINETYPE04" is found at i = 3 and gives IDB_LINETYPE01 + 3.
UINT LineTypeBitmapId(const std::wstring& key) {
    for (int i = 0; i < kLineTypeCount; ++i)
        if (SameKeyText(key, LineTypeKey(i))) return static_cast<UINT>(IDB_LINETYPE01 + i);
    return IDB_LINETYPE01;
}

// ---- what both share ----

KeyPickerDlg::KeyPickerDlg(UINT templateId, CDialog* owner, const wchar_t* firstKey, KeyOfControl keyOf,
                           ControlOfKey controlOf)
    : CDialog(templateId, owner), m_SelName(firstKey), keyOf_(keyOf), controlOf_(controlOf) {
    AddModuleResources();
}
KeyPickerDlg::~KeyPickerDlg() = default;

BOOL KeyPickerDlg::PreTranslateMessage(MSG* msg) {
    const int result = PickerKeyResult(msg);
    if (result == IDOK) OnOK();
    else if (result == IDCANCEL) OnCancel();
    else return CDialog::PreTranslateMessage(msg);
    return TRUE;
}

void KeyPickerDlg::SelectKey(const std::wstring& key) {
    // Without this return, choosing the selected key again would make m_PrevName equal to
    // m_SelName and lose the key whose frame has to be covered.
    if (SameKeyText(m_SelName, key)) return;
    m_PrevName = m_SelName;
    m_SelName = key;
    // FALSE leaves the background unerased, so the old frame stays on screen until OnPaint covers
    // it by way of m_PrevName.
    Invalidate(FALSE);
}

BOOL KeyPickerDlg::OnCommand(UINT id) {
    const std::wstring key = keyOf_(static_cast<int>(id));
    if (key.empty()) return FALSE;
    SelectKey(key);
    return TRUE;
}

BOOL KeyPickerDlg::OnDoubleClick(UINT id) {
    const std::wstring key = keyOf_(static_cast<int>(id));
    if (key.empty()) return FALSE;
    SelectKey(key);
    OnOK();
    return TRUE;
}

void KeyPickerDlg::OnPaint(CDC& dc) {
    PaintFrames(*this, dc, m_PrevName.empty() ? 0 : controlOf_(m_PrevName),
                m_SelName.empty() ? 0 : controlOf_(m_SelName));
}

// ---- colour picker ----

QevStColorDlg::QevStColorDlg(CDialog* owner)
    : KeyPickerDlg(IDD_COLOR_DIALOG, owner, L"MAINCOLOR01", ColorKeyOfSwatch, ColorSwatchId) {}
QevStColorDlg::~QevStColorDlg() = default;

void QevStColorDlg::DoDataExchange(CDataExchange* dx) {
    KeyPickerDlg::DoDataExchange(dx);
    // Keys count from 1 and the array from 0, so m_Swatches[0] is attached to the control of
    // "MAINCOLOR01".
    for (int i = 0; i < 16; ++i) DDX_Control(dx, ColorSwatchId(MainColorKey(i + 1)), m_Swatches[i]);
}

// ---- line-type picker ----

QevStLTypeDlg::QevStLTypeDlg(CDialog* owner)
    : KeyPickerDlg(IDD_LTYPE_DIALOG, owner, L"LINETYPE01", LineTypeKeyOfSwatch, LineTypeSwatchId) {}
QevStLTypeDlg::~QevStLTypeDlg() = default;

BOOL QevStLTypeDlg::OnInitDialog() {
    KeyPickerDlg::OnInitDialog();
    for (int i = 0; i < kLineTypeCount; ++i) SetDlgItemBitmap(kLineTypeIds[i], LineTypeBitmapId(LineTypeKey(i)));
    return TRUE;
}

}  // namespace morvel
