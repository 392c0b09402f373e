// What a dialog does the same over either backend: data exchange between its members and its
// controls, the default handlers a dialog class overrides, and the painting of its statics.
#include "platform/dialogs/framework.h"

// The exchange object's flag picks the direction: set, the member takes the control's state;
// clear, the control takes the member's. A nonzero member counts as checked, so a 5 written out
// reads back as BST_CHECKED, which is 1.
void DDX_Check(CDataExchange* dx, int id, int& value) {
    if (dx->m_bSaveAndValidate) value = static_cast<int>(dx->m_pDlgWnd->IsDlgButtonChecked(id));
    else dx->m_pDlgWnd->CheckDlgButton(id, value != 0 ? BST_CHECKED : BST_UNCHECKED);
}

void DDX_Text(CDataExchange* dx, int id, std::wstring& value) {
    if (dx->m_bSaveAndValidate) value = dx->m_pDlgWnd->GetDlgItemText(id);
    else dx->m_pDlgWnd->SetDlgItemText(id, value);
}

void DDX_Control(CDataExchange* dx, int id, CStatic& control) {
    control.SubclassDlgItem(static_cast<UINT>(id), dx->m_pDlgWnd);
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

BOOL CDialog::PreTranslateMessage(MSG*) { return FALSE; }
void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::OnInitDialog() {
    // Fills the controls from the members. An override that subclasses statics in DoDataExchange
    // gets them attached here, since the controls exist by now.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }
BOOL CDialog::OnCommand(UINT) { return FALSE; }
BOOL CDialog::OnDoubleClick(UINT) { return FALSE; }
void CDialog::OnPaint(CDC&) {}
void CStatic::OnPaint(CDC&) {}

void CDialog::PaintStatic(CStatic& control, const CRect& at, CDC& dc) {
    // With no device behind it, this CDC records operations in the static's own coordinates. Each
    // is then shifted: a fill from 0 to 5 in a static at left 10 lands at 10 to 15.
    CDC own(dc.GetBkColor());
    control.OnPaint(own);
    for (CDC::Op op : own.Ops()) {
        op.rect.left += at.left;
        op.rect.right += at.left;
        op.rect.top += at.top;
        op.rect.bottom += at.top;
        if (op.kind == CDC::Op::Fill) dc.FillSolidRect(op.rect, op.color);
        else dc.DrawOutline(op.rect, op.color, op.penWidth);
    }
}
