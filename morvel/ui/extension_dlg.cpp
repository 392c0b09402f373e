// The extension settings dialog: reads and writes the registry values itself, never the record.
#include "morvel/ui/extension_dlg.h"

#include "morvel/settings/extension_settings.h"
#include "morvel/ui/resource.h"
#include "morvel/ui/ui_resources.h"

#include <iterator>
#include <vector>

namespace morvel {
namespace {

// The names the rows below are written with.
using ExtensionControl = SettingControl;
using ExtensionControlKind = SettingControlKind;

// Gives the index a control row carries into ExtensionSettingDefaults, the table handed over with
// the rows in the constructor. Label rows have no setting and carry -1 instead, so code walking
// kControls must test the index before using it.
constexpr int Row(ExtensionSetting setting) { return IndexOf(setting); }
constexpr ExtensionControlKind kCheck = ExtensionControlKind::Check;
constexpr ExtensionControlKind kEdit = ExtensionControlKind::Edit;
constexpr ExtensionControlKind kLabel = ExtensionControlKind::Label;
// The colour and line-type kinds hold a picked key rather than typed text, so OnCommand leaves
// their clicks to the control set.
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
    {Row(ExtensionSetting::IsNeverTwiceSame), IDC_EXT_IS_NEVER_TWICE_SAME, kCheck, 0},
    {Row(ExtensionSetting::IsReplaceEarlier), IDC_EXT_IS_REPLACE_EARLIER, kCheck, 0},
    {-1, IDC_EXT_LAYER_OLD_OUTPUT_LABEL, kLabel, IDC_EXT_IS_REPLACE_EARLIER},
    {Row(ExtensionSetting::mLayerOldOutput), IDC_EXT_LAYER_OLD_OUTPUT, kEdit, IDC_EXT_IS_REPLACE_EARLIER},
    {Row(ExtensionSetting::IsReplaceDelete), IDC_EXT_IS_REPLACE_DELETE, kCheck, IDC_EXT_IS_REPLACE_EARLIER},
    {Row(ExtensionSetting::IsHoleNote), IDC_EXT_IS_HOLE_NOTE, kCheck, 0},
    {-1, IDC_EXT_LAYER_HOLE_NOTE_LABEL, kLabel, IDC_EXT_IS_HOLE_NOTE},
    {Row(ExtensionSetting::mLayerHoleNote), IDC_EXT_LAYER_HOLE_NOTE, kEdit, IDC_EXT_IS_HOLE_NOTE},
    {-1, IDC_EXT_HOLE_NOTE_CHAR_SIZE_LABEL, kLabel, 0},
    {Row(ExtensionSetting::mHoleNoteCharSize), IDC_EXT_HOLE_NOTE_CHAR_SIZE, kEdit, 0},
    {Row(ExtensionSetting::IsHoleNoteWords), IDC_EXT_IS_HOLE_NOTE_WORDS, kCheck, 0},
    {Row(ExtensionSetting::IsHoleChart), IDC_EXT_IS_HOLE_CHART, kCheck, 0},
    {-1, IDC_EXT_LAYER_HOLE_CHART_LABEL, kLabel, IDC_EXT_IS_HOLE_CHART},
    {Row(ExtensionSetting::mLayerHoleChart), IDC_EXT_LAYER_HOLE_CHART, kEdit, IDC_EXT_IS_HOLE_CHART},
    {Row(ExtensionSetting::IsHoleChartDatumFirstHole), IDC_EXT_IS_HOLE_CHART_DATUM_FIRST_HOLE, kCheck,
     IDC_EXT_IS_HOLE_CHART},
    {Row(ExtensionSetting::IsFastenerChoice), IDC_EXT_IS_FASTENER_CHOICE, kCheck, 0},
    {Row(ExtensionSetting::IsFastenerWasher), IDC_EXT_IS_FASTENER_WASHER, kCheck, IDC_EXT_IS_FASTENER_CHOICE},
    {Row(ExtensionSetting::IsFastenerDesignation), IDC_EXT_IS_FASTENER_DESIGNATION, kCheck, IDC_EXT_IS_FASTENER_CHOICE},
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

// Everything waits for OK; a number typed is saved as the load reads it back.
constexpr SavingRules kExtensionSaving{EditSaving::AsLoadReadsIt, PickSaving::WithSave};

}  // namespace

// The control set gets its own vector copied from kControls, along with the sub-key, the defaults
// and their count. Each index written with Row has to stay below kExtensionSettingCount, because
// both refer to the same defaults table.
ExtensionDlg::ExtensionDlg(CDialog* owner)
    : CDialog(IDD_EXTENSION_DIALOG, owner),
      controls_(kExtensionSubKey, ExtensionSettingDefaults, kExtensionSettingCount,
                std::vector<SettingControl>(std::begin(kControls), std::end(kControls)), kExtensionSaving) {
    // Called at construction, so it has run before RunExtensionDialog reaches DoModal, which needs
    // the template IDD_EXTENSION_DIALOG.
    AddModuleResources();
}

// One function serves both directions, from the values to the controls and back, with dx telling
// which is running. The dialog keeps no member per setting; the control set holds them.
void ExtensionDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    controls_.Exchange(dx);
}

BOOL ExtensionDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Load has to come before UpdateEnabled: what is greyed depends on which checkboxes are
    // checked, and that is known once the stored values are in. With the stored hatch switch off,
    // for example, the angle, spacing, colour and line-type rows start greyed.
    controls_.Load(*this);
    controls_.UpdateEnabled(*this);
    return TRUE;
}

// Returning TRUE marks the key message as handled, so Enter and Escape go no further and cannot
// close the dialog through its default buttons. All other messages take the normal route.
BOOL ExtensionDlg::PreTranslateMessage(MSG* msg) {
    if (IsEnterOrEscapeKey(msg)) return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

// A value its row does not take keeps the dialog open with a message naming it.
void ExtensionDlg::OnOK() {
    // The check runs before the base OnOK because that call closes the dialog. An empty string
    // means every value was accepted. Otherwise the early return skips the base call, so DoModal
    // does not return and nothing is saved.
    const std::wstring misfit = controls_.FindMisfit(*this);
    if (!misfit.empty()) {
        AfxMessageBox(misfit.c_str());
        return;
    }
    CDialog::OnOK();
}

// Colours and line types open their pickers; the checkboxes toggle themselves, and what they
// enable follows.
BOOL ExtensionDlg::OnCommand(UINT id) {
    // A preset button only records the choice; SaveToRegistry writes it after OK, so a cancel
    // drops it. The last click wins: Standard followed by Defaults leaves preset_ at Defaults. The
    // separate flag is needed because Defaults is also the initial value of preset_ and could not
    // otherwise be told from no choice.
    if (id == IDC_EXT_PRESET_STANDARD || id == IDC_EXT_PRESET_DEFAULTS) {
        presetChosen_ = true;
        preset_ = id == IDC_EXT_PRESET_STANDARD ? LineTypePreset::DraftingStandard : LineTypePreset::Defaults;
        return TRUE;
    }
    // A null row means the id belongs to no control of the table, and FALSE reports the command as
    // not handled here. Every enabling id in kControls is a checkbox, so edits and picks cannot
    // change what is greyed and need no refresh.
    const SettingControl* row = controls_.Command(*this, id);
    if (row == nullptr) return FALSE;
    if (row->kind == SettingControlKind::Check) controls_.UpdateEnabled(*this);
    return TRUE;
}

bool ExtensionDlg::SaveToRegistry() const {
    // Save runs first and its result is kept, so a failed save does not stop the preset from being
    // written. Without a chosen preset the result is that of Save alone; with one, both writes
    // must succeed. If Save fails and the preset succeeds, the preset is stored and the result is
    // still false.
    const bool saved = controls_.Save();
    return (!presetChosen_ || SaveLineTypePreset(preset_)) && saved;
}

void RunExtensionDialog(CDialog* owner) {
    ExtensionDlg dialog(owner);
    // Saving happens after DoModal has returned and the window is closed, so SaveToRegistry must
    // work from values already taken out of the controls. Any result other than IDOK leaves the
    // settings and the preset unwritten.
    if (dialog.DoModal() == IDOK) dialog.SaveToRegistry();
}

}  // namespace morvel
