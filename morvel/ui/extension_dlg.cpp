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
constexpr ExtensionControlKind kColor = ExtensionControlKind::Color;
constexpr ExtensionControlKind kLineType = ExtensionControlKind::LineType;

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
    {Row(ExtensionSetting::IsHatch), IDC_EXT_IS_HATCH, kCheck, 0},
    {-1, IDC_EXT_HATCH_ANGLE_LABEL, kLabel, IDC_EXT_IS_HATCH},
    {Row(ExtensionSetting::mHatchAngle), IDC_EXT_HATCH_ANGLE, kEdit, IDC_EXT_IS_HATCH},
    {-1, IDC_EXT_HATCH_SPACING_LABEL, kLabel, IDC_EXT_IS_HATCH},
    {Row(ExtensionSetting::mHatchSpacing), IDC_EXT_HATCH_SPACING, kEdit, IDC_EXT_IS_HATCH},
    {-1, IDC_EXT_HATCH_LINE_LABEL, kLabel, IDC_EXT_IS_HATCH},
    {Row(ExtensionSetting::m_ColorHatch), IDC_EXT_HATCH_COLOR, kColor, IDC_EXT_IS_HATCH},
    {Row(ExtensionSetting::mLTypeNameHatch), IDC_EXT_HATCH_LTYPE, kLineType, IDC_EXT_IS_HATCH},
    {Row(ExtensionSetting::IsAssembledThread), IDC_EXT_IS_ASSEMBLED_THREAD, kCheck, 0},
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
    if (id == IDC_EXT_PRESET_STANDARD || id == IDC_EXT_PRESET_DEFAULTS) {
        presetChosen_ = true;
        preset_ = id == IDC_EXT_PRESET_STANDARD ? LineTypePreset::DraftingStandard : LineTypePreset::Defaults;
        return TRUE;
    }
    if (controls_.Pick(*this, id)) return TRUE;
    if (!controls_.IsControl(id)) return FALSE;
    controls_.UpdateEnabled(*this);
    return TRUE;
}

bool ExtensionDlg::SaveToRegistry() const {
    const bool saved = controls_.Save();
    return (!presetChosen_ || SaveLineTypePreset(preset_)) && saved;
}

void RunExtensionDialog(CDialog* owner) {
    ExtensionDlg dialog(owner);
    if (dialog.DoModal() == IDOK) dialog.SaveToRegistry();
}

}  // namespace morvel
