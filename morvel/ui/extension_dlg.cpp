// The extension settings dialog: reads and writes the registry values itself, never the record.
#include "morvel/ui/extension_dlg.h"

#include "morvel/settings/extension_settings.h"
#include "morvel/ui/resource.h"
#include "morvel/ui/ui_resources.h"

namespace morvel {
namespace {

constexpr int Row(ExtensionSetting setting) { return IndexOf(setting); }
constexpr ExtensionControlKind kCheck = ExtensionControlKind::Check;
constexpr ExtensionControlKind kEdit = ExtensionControlKind::Edit;
constexpr ExtensionControlKind kLabel = ExtensionControlKind::Label;

// In tab order. A feature adds its rows here and its controls to the template.
const ExtensionControl kControls[] = {
    {Row(ExtensionSetting::IsJointCheck), IDC_EXT_IS_JOINT_CHECK, kCheck, 0},
    {Row(ExtensionSetting::IsJointCheckMessageBox), IDC_EXT_IS_JOINT_CHECK_MESSAGE_BOX, kCheck, IDC_EXT_IS_JOINT_CHECK},
    {Row(ExtensionSetting::IsJointCheckMarker), IDC_EXT_IS_JOINT_CHECK_MARKER, kCheck, IDC_EXT_IS_JOINT_CHECK},
    {-1, IDC_EXT_LAYER_JOINT_CHECK_LABEL, kLabel, IDC_EXT_IS_JOINT_CHECK_MARKER},
    {Row(ExtensionSetting::mLayerJointCheck), IDC_EXT_LAYER_JOINT_CHECK, kEdit, IDC_EXT_IS_JOINT_CHECK_MARKER},
    {-1, IDC_EXT_ENGAGEMENT_FACTOR_LABEL, kLabel, IDC_EXT_IS_JOINT_CHECK},
    {Row(ExtensionSetting::mJointEngagementFactor), IDC_EXT_ENGAGEMENT_FACTOR, kEdit, IDC_EXT_IS_JOINT_CHECK},
    {Row(ExtensionSetting::IsMasterBlockRead), IDC_EXT_IS_MASTER_BLOCK_READ, kCheck, 0},
    {Row(ExtensionSetting::IsMasterAudit), IDC_EXT_IS_MASTER_AUDIT, kCheck, 0},
    {Row(ExtensionSetting::IsFastenerChoice), IDC_EXT_IS_FASTENER_CHOICE, kCheck, 0},
    {Row(ExtensionSetting::IsFastenerWasher), IDC_EXT_IS_FASTENER_WASHER, kCheck, IDC_EXT_IS_FASTENER_CHOICE},
    {Row(ExtensionSetting::IsFastenerDesignation), IDC_EXT_IS_FASTENER_DESIGNATION, kCheck, IDC_EXT_IS_FASTENER_CHOICE},
};

const ExtensionControlTable kTable{kExtensionSubKey, ExtensionSettingDefaults, kExtensionSettingCount, kControls,
                                 static_cast<int>(sizeof kControls / sizeof kControls[0])};

}  // namespace

ExtensionDlg::ExtensionDlg(CDialog* owner) : CDialog(IDD_EXTENSION_DIALOG, owner), controls_(kTable) {
    AddModuleResources();
}

BOOL ExtensionDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    controls_.ShowStored(*this);
    controls_.UpdateEnabled(*this);
    return TRUE;
}

// Enter and Escape would close the dialog from any edit; here they do nothing, as in the main one.
BOOL ExtensionDlg::PreTranslateMessage(MSG* msg) {
    if (msg != nullptr && msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

// A value its row does not take keeps the dialog open with a message naming it.
void ExtensionDlg::OnOK() {
    const std::wstring misfit = controls_.FindMisfit(*this);
    if (!misfit.empty()) {
        AfxMessageBox(misfit.c_str());
        return;
    }
    controls_.TakeEdited(*this);
    CDialog::OnOK();
}

// Colours and line types open their pickers; the checkboxes toggle themselves, and what they
// enable follows.
BOOL ExtensionDlg::OnCommand(UINT id) {
    if (controls_.Pick(*this, id)) return TRUE;
    if (!controls_.IsControl(id)) return FALSE;
    controls_.UpdateEnabled(*this);
    return TRUE;
}

bool ExtensionDlg::SaveToRegistry() const { return controls_.Save(); }

void RunExtensionDialog(CDialog* owner) {
    ExtensionDlg dialog(owner);
    if (dialog.DoModal() == IDOK) dialog.SaveToRegistry();
}

}  // namespace morvel
