// The settings dialog: reads and writes the registry values itself, never SectionSettings.
#include "morvel/ui/morvel_dlg.h"

#include "morvel/master/master.h"
#include "morvel/settings/settings.h"
#include "morvel/ui/extension_dlg.h"
#include "morvel/ui/resource.h"
#include "morvel/ui/ui_resources.h"

#include <cstddef>
#include <vector>

namespace morvel {
namespace {

// Greyed by the native-colour switch: the labels of items 1 to 3.
const int kNativeColorLabels[] = {IDC_SECTION_TYPE_LABEL, IDC_SECTION_LABEL, IDC_TAP_TYPE_LABEL,
                                  IDC_TAP_LABEL,          IDC_TAP_DOWN_TYPE_LABEL, IDC_TAP_DOWN_LABEL};
// Enabled only while both section drawing and centre lines are switched on; UpdateControlStates
// tests the two switches in that order.
const int kCenterLineControls[] = {IDC_CENTER_LINE_TYPE_LABEL, IDC_CLINE_THRU_LEN_LABEL, IDC_CLINE_THRU_LEN};
// These follow the bolt switch alone. The bolt comment checkbox is among them because it is the
// next switch down: it has to be reachable before the controls of kCommentControls can be enabled.
const int kBoltControls[] = {IDC_BOLT_LABEL,      IDC_BOLT_TYPE_LABEL,      IDC_BOLT_DOWN_TYPE_LABEL,
                             IDC_BOLT_DOWN_LABEL, IDC_BOLT_HEAD_TYPE_LABEL, IDC_BOLT_HEAD_LABEL,
                             IDC_LAYER_BOLT_LABEL, IDC_LAYER_BOLT,          IDC_IS_BOLT_COMMENT_DRAW};
const int kCommentControls[] = {IDC_COMMENT1_BOLT, IDC_PI_LABEL, IDC_COMMENT2_BOLT, IDC_DEPTH_LABEL};

// The array is taken by reference so that N is deduced from it. A list can grow or shrink without
// a count to keep in step, and a plain pointer does not compile.
template <std::size_t N>
void EnableAll(CDialog& dialog, const int (&ids)[N], bool enable) {
    for (const int id : ids) dialog.EnableDlgItem(id, enable ? TRUE : FALSE);
}

// Index of a setting in SettingDefaults, the table the constructor passes together with these
// rows.
constexpr int At(Setting setting) { return IndexOf(setting); }

// A picked colour or line type is written at once; the overrun is saved with one decimal.
constexpr SavingRules kMainSaving{EditSaving::OneDecimal, PickSaving::AtOnce};

// The dialog's control of each setting, and the member that holds its value.
std::vector<SettingControl> MainControls(MorvelDlg& d) {
    // The swatch and line-type arrays share one order: section, tap, tap down, centre line, bolt,
    // bolt down, bolt head. Index 3 is therefore the centre line in both, and a new pair must take
    // the same index in each. kSettingCount ties this table to the number of settings, so a new
    // setting needs its row here as well.
    return ControlTable<kSettingCount>({
        CheckBoxControl(At(Setting::IsSectionDraw), IDC_IS_SECTION_DRAW, d.m_IsSectionDraw),
        CheckBoxControl(At(Setting::IsNativeColorType), IDC_IS_NATIVE_COLOR_TYPE, d.m_IsNativeColorType),
        CheckBoxControl(At(Setting::IsCenterLine), IDC_IS_CENTER_LINE, d.m_IsCenterLine),
        EditFieldControl(At(Setting::mCLineThruLen), IDC_CLINE_THRU_LEN, d.m_CLineThruLen),
        CheckBoxControl(At(Setting::IsBoltDraw), IDC_IS_BOLT_DRAW, d.m_IsBoltDraw),
        EditFieldControl(At(Setting::mLayerBolt), IDC_LAYER_BOLT, d.m_LayerBolt),
        CheckBoxControl(At(Setting::IsBoltCommentDraw), IDC_IS_BOLT_COMMENT_DRAW, d.m_IsBoltCommentDraw),
        EditFieldControl(At(Setting::mComment1Bolt), IDC_COMMENT1_BOLT, d.m_Comment1Bolt),
        EditFieldControl(At(Setting::mComment2Bolt), IDC_COMMENT2_BOLT, d.m_Comment2Bolt),
        ColorSwatchControl(At(Setting::m_ColorSection), IDC_SECTION_COLOR, d.m_ColorSwatch[0]),
        ColorSwatchControl(At(Setting::m_ColorTap), IDC_TAP_COLOR, d.m_ColorSwatch[1]),
        ColorSwatchControl(At(Setting::m_ColorTapDown), IDC_TAP_DOWN_COLOR, d.m_ColorSwatch[2]),
        ColorSwatchControl(At(Setting::m_ColorCenterLine), IDC_CENTER_LINE_COLOR, d.m_ColorSwatch[3]),
        ColorSwatchControl(At(Setting::m_ColorBolt), IDC_BOLT_COLOR, d.m_ColorSwatch[4]),
        ColorSwatchControl(At(Setting::m_ColorBoltDown), IDC_BOLT_DOWN_COLOR, d.m_ColorSwatch[5]),
        ColorSwatchControl(At(Setting::m_ColorBoltHead), IDC_BOLT_HEAD_COLOR, d.m_ColorSwatch[6]),
        LineTypePictureControl(At(Setting::mLTypeNameSection), IDC_SECTION_LTYPE, d.m_LTypeName[0]),
        LineTypePictureControl(At(Setting::mLTypeNameTap), IDC_TAP_LTYPE, d.m_LTypeName[1]),
        LineTypePictureControl(At(Setting::mLTypeNameTapDown), IDC_TAP_DOWN_LTYPE, d.m_LTypeName[2]),
        LineTypePictureControl(At(Setting::mLTypeNameCenterLine), IDC_CENTER_LINE_LTYPE, d.m_LTypeName[3]),
        LineTypePictureControl(At(Setting::mLTypeNameBolt), IDC_BOLT_LTYPE, d.m_LTypeName[4]),
        LineTypePictureControl(At(Setting::mLTypeNameBoltDown), IDC_BOLT_DOWN_LTYPE, d.m_LTypeName[5]),
        LineTypePictureControl(At(Setting::mLTypeNameBoltHead), IDC_BOLT_HEAD_LTYPE, d.m_LTypeName[6]),
    });
}

}  // namespace

// MainControls receives this dialog while it is still being constructed. Members are initialised
// in the order the class declares them, so any member whose value is read here must be declared
// ahead of m_Controls.
MorvelDlg::MorvelDlg()
    : CDialog(IDD_MORVEL_DIALOG),
      m_Controls(m_SubKey, SettingDefaults, kSettingCount, MainControls(*this), kMainSaving) {
    AddModuleResources();
}
MorvelDlg::~MorvelDlg() = default;

// UpdateControlStates decides from the m_ members and not from the window, so the exchange has to
// keep those members in step with the controls.
void MorvelDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    m_Controls.Exchange(dx);
}

BOOL MorvelDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The stored values must be loaded before UpdateControlStates runs, or the greying would
    // follow the members' initial values.
    m_Controls.Load(*this);
    UpdateControlStates();
    return TRUE;
}

// Enter and Escape are swallowed here as handled, so a key pressed while typing in an edit does
// not end the dialog.
BOOL MorvelDlg::PreTranslateMessage(MSG* msg) {
    if (IsEnterOrEscapeKey(msg)) return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

// Sets the full enabled state from the switches on each call, so it does not matter what was
// greyed before. The section and bolt halves are independent. Greying leaves the members alone: a
// sub-switch keeps its value while its parent is off and takes effect again when the parent
// returns.
void MorvelDlg::UpdateControlStates() {
    if (m_IsSectionDraw != 0) {
        EnableDlgItem(IDC_IS_NATIVE_COLOR_TYPE, TRUE);
        // The test is inverted: using native colours greys the labels. With section drawing on,
        // native colours on and centre lines off, these six labels and the three centre-line
        // controls are greyed, while both checkboxes stay enabled.
        EnableAll(*this, kNativeColorLabels, m_IsNativeColorType == 0);
        EnableDlgItem(IDC_IS_CENTER_LINE, TRUE);
        EnableAll(*this, kCenterLineControls, m_IsCenterLine != 0);
    } else {
        EnableDlgItem(IDC_IS_NATIVE_COLOR_TYPE, FALSE);
        EnableAll(*this, kNativeColorLabels, false);
        EnableDlgItem(IDC_IS_CENTER_LINE, FALSE);
        EnableAll(*this, kCenterLineControls, false);
    }
    if (m_IsBoltDraw != 0) {
        EnableAll(*this, kBoltControls, true);
        EnableAll(*this, kCommentControls, m_IsBoltCommentDraw != 0);
    } else {
        EnableAll(*this, kBoltControls, false);
        // The comment controls are greyed explicitly, because m_IsBoltCommentDraw may still be
        // nonzero while bolts are off.
        EnableAll(*this, kCommentControls, false);
    }
}

BOOL MorvelDlg::OnCommand(UINT id) {
    switch (id) {
    case IDC_MASTER_RELOAD:
        // The flag is cleared before OnOK so that it already reads 0 when the dialog closes.
        // SaveToRegistry does not test it, so the decision to skip saving has to be taken by
        // whoever calls that method.
        m_SaveOnOk = 0;
        OnOK();
        return TRUE;
    case IDC_MASTER_OPEN: OpenMasterSheet(*this, L"BOLT"); return TRUE;
    case IDC_TAP_MASTER_OPEN: OpenMasterSheet(*this, L"TAP"); return TRUE;
    // The extension dialog saves by itself after its own OK, so cancelling this dialog later does
    // not take those values back.
    case IDC_EXTENSION_SETTINGS: RunExtensionDialog(this); return TRUE;
    default: break;
    }
    const SettingControl* row = m_Controls.Command(*this, id);
    if (row == nullptr) return FALSE;
    // Only a checkbox can change the switches that UpdateControlStates reads, so other controls
    // need no refresh.
    if (row->kind == SettingControlKind::Check) UpdateControlStates();
    return TRUE;
}

// Picked colours and line types were already written under PickSaving::AtOnce; checkbox and edit
// values are what wait for this call.
void MorvelDlg::SaveToRegistry() { m_Controls.Save(); }

}  // namespace morvel
