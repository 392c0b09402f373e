// Data exchange between a dialog's members and its controls, the same over either backend.
#include "platform/dialogs/framework.h"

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
