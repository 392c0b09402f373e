// The settings dialog: reads and writes the registry values itself, never SectionSettings.
#include "morvel/ui/morvel_dlg.h"

#include "morvel/master/master.h"
#include "morvel/settings/settings.h"
#include "morvel/geometry/number_text.h"
#include "morvel/ui/extension_dlg.h"
#include "morvel/ui/pickers.h"
#include "morvel/ui/resource.h"
#include "morvel/ui/ui_resources.h"

#include <utility>
#include <vector>

namespace morvel {
namespace {

// Positions of the values in the settings' load order.
constexpr int kIsSectionDraw = IndexOf(Setting::IsSectionDraw);
constexpr int kIsNativeColorType = IndexOf(Setting::IsNativeColorType);
constexpr int kIsCenterLine = IndexOf(Setting::IsCenterLine);
constexpr int kCLineThruLen = IndexOf(Setting::mCLineThruLen);
constexpr int kIsBoltDraw = IndexOf(Setting::IsBoltDraw);
constexpr int kLayerBolt = IndexOf(Setting::mLayerBolt);
constexpr int kIsBoltCommentDraw = IndexOf(Setting::IsBoltCommentDraw);
constexpr int kComment1Bolt = IndexOf(Setting::mComment1Bolt);
constexpr int kComment2Bolt = IndexOf(Setting::mComment2Bolt);
// The drawing items' colours and line types stand in item order, one after the other.
constexpr int kFirstColor = IndexOf(Setting::m_ColorSection);
constexpr int kFirstLineType = IndexOf(Setting::mLTypeNameSection);
static_assert(IndexOf(Setting::m_ColorBoltHead) == kFirstColor + kDrawingItemCount - 1, "colours in item order");
static_assert(IndexOf(Setting::mLTypeNameBoltHead) == kFirstLineType + kDrawingItemCount - 1,
              "line types in item order");
static_assert(kComment2Bolt < kFirstColor && kFirstColor < kFirstLineType, "texts, colours, line types");

const int kColorSwatchIds[kDrawingItemCount] = {IDC_SECTION_COLOR, IDC_TAP_COLOR,  IDC_TAP_DOWN_COLOR,
                                                IDC_CENTER_LINE_COLOR, IDC_BOLT_COLOR, IDC_BOLT_DOWN_COLOR,
                                                IDC_BOLT_HEAD_COLOR};
const int kLineTypeFieldIds[kDrawingItemCount] = {IDC_SECTION_LTYPE, IDC_TAP_LTYPE,  IDC_TAP_DOWN_LTYPE,
                                                  IDC_CENTER_LINE_LTYPE, IDC_BOLT_LTYPE, IDC_BOLT_DOWN_LTYPE,
                                                  IDC_BOLT_HEAD_LTYPE};

// Greyed by the native-colour switch: the labels of items 1 to 3.
const int kNativeColorLabels[] = {IDC_SECTION_TYPE_LABEL, IDC_SECTION_LABEL, IDC_TAP_TYPE_LABEL,
                                  IDC_TAP_LABEL,          IDC_TAP_DOWN_TYPE_LABEL, IDC_TAP_DOWN_LABEL};
const int kCenterLineControls[] = {IDC_CENTER_LINE_TYPE_LABEL, IDC_CLINE_THRU_LEN_LABEL, IDC_CLINE_THRU_LEN};
const int kBoltControls[] = {IDC_BOLT_LABEL,      IDC_BOLT_TYPE_LABEL,      IDC_BOLT_DOWN_TYPE_LABEL,
                             IDC_BOLT_DOWN_LABEL, IDC_BOLT_HEAD_TYPE_LABEL, IDC_BOLT_HEAD_LABEL,
                             IDC_LAYER_BOLT_LABEL, IDC_LAYER_BOLT,          IDC_IS_BOLT_COMMENT_DRAW};
const int kCommentControls[] = {IDC_COMMENT1_BOLT, IDC_PI_LABEL, IDC_COMMENT2_BOLT, IDC_DEPTH_LABEL};

int ItemOf(const int (&ids)[kDrawingItemCount], UINT id) {
    for (int k = 0; k < kDrawingItemCount; ++k)
        if (ids[k] == static_cast<int>(id)) return k;
    return -1;
}

const wchar_t* ValueName(int index) { return SettingDefaults[index].name; }

template <std::size_t N>
void EnableAll(CDialog& dialog, const int (&ids)[N], bool enable) {
    for (const int id : ids) dialog.EnableDlgItem(id, enable ? TRUE : FALSE);
}

}  // namespace

MorvelDlg::MorvelDlg() : CDialog(IDD_MORVEL_DIALOG) { AddModuleResources(); }
MorvelDlg::~MorvelDlg() = default;

void MorvelDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Check(dx, IDC_IS_SECTION_DRAW, m_IsSectionDraw);
    DDX_Check(dx, IDC_IS_NATIVE_COLOR_TYPE, m_IsNativeColorType);
    DDX_Check(dx, IDC_IS_CENTER_LINE, m_IsCenterLine);
    DDX_Check(dx, IDC_IS_BOLT_DRAW, m_IsBoltDraw);
    DDX_Check(dx, IDC_IS_BOLT_COMMENT_DRAW, m_IsBoltCommentDraw);
    DDX_Text(dx, IDC_CLINE_THRU_LEN, m_CLineThruLen);
    DDX_Text(dx, IDC_LAYER_BOLT, m_LayerBolt);
    DDX_Text(dx, IDC_COMMENT1_BOLT, m_Comment1Bolt);
    DDX_Text(dx, IDC_COMMENT2_BOLT, m_Comment2Bolt);
    for (int k = 0; k < kDrawingItemCount; ++k) DDX_Control(dx, kColorSwatchIds[k], m_ColorSwatch[k]);
}

BOOL MorvelDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    LoadFromRegistry();
    UpdateControlStates();
    for (int k = 0; k < kDrawingItemCount; ++k) ShowLineTypeBitmap(k + 1, m_LTypeName[k]);
    return TRUE;
}

// Enter and Escape would close the dialog from any edit; here they do nothing.
BOOL MorvelDlg::PreTranslateMessage(MSG* msg) {
    if (msg != nullptr && msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

// A value that cannot be read takes its default, which is written back.
std::wstring MorvelDlg::ReadValue(int index) {
    std::wstring text;
    m_OpenedStored[index] = ReadSetting(m_SubKey, ValueName(index), text);
    if (!m_OpenedStored[index]) {
        text = SettingDefaults[index].text;
        m_OpenedStored[index] = WriteSetting(m_SubKey, ValueName(index), text);
    }
    m_OpenedText[index] = text;
    return text;
}

void MorvelDlg::LoadFromRegistry() {
    struct Switch {
        int index;
        int id;
        int* state;
    };
    const Switch switches[] = {
        {kIsSectionDraw, IDC_IS_SECTION_DRAW, &m_IsSectionDraw},
        {kIsNativeColorType, IDC_IS_NATIVE_COLOR_TYPE, &m_IsNativeColorType},
        {kIsCenterLine, IDC_IS_CENTER_LINE, &m_IsCenterLine},
        {kIsBoltDraw, IDC_IS_BOLT_DRAW, &m_IsBoltDraw},
        {kIsBoltCommentDraw, IDC_IS_BOLT_COMMENT_DRAW, &m_IsBoltCommentDraw},
    };
    struct Text {
        int index;
        int id;
        std::wstring* text;
    };
    const Text texts[] = {
        {kCLineThruLen, IDC_CLINE_THRU_LEN, &m_CLineThruLen},
        {kLayerBolt, IDC_LAYER_BOLT, &m_LayerBolt},
        {kComment1Bolt, IDC_COMMENT1_BOLT, &m_Comment1Bolt},
        {kComment2Bolt, IDC_COMMENT2_BOLT, &m_Comment2Bolt},
    };
    // Reads go in the settings' load order, so that defaults are written in that order too.
    for (int index = 0; index < kFirstColor; ++index) {
        const std::wstring text = ReadValue(index);
        for (const Switch& s : switches) {
            if (s.index != index) continue;
            *s.state = DecodeSwitch(text) ? 1 : 0;
            CheckDlgButton(s.id, *s.state != 0 ? BST_CHECKED : BST_UNCHECKED);
        }
        for (const Text& t : texts) {
            if (t.index != index) continue;
            *t.text = text;
            SetDlgItemText(t.id, text);
        }
    }
    for (int k = 0; k < kDrawingItemCount; ++k) m_ColorSwatch[k].m_ColorName = ReadValue(kFirstColor + k);
    for (int k = 0; k < kDrawingItemCount; ++k) m_LTypeName[k] = ReadValue(kFirstLineType + k);
}

void MorvelDlg::UpdateControlStates() {
    if (m_IsSectionDraw != 0) {
        EnableDlgItem(IDC_IS_NATIVE_COLOR_TYPE, TRUE);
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
        EnableAll(*this, kCommentControls, false);
    }
}

void MorvelDlg::ShowLineTypeBitmap(int item, const std::wstring& name) {
    if (item < 1 || item > kDrawingItemCount) return;
    SetDlgItemBitmap(kLineTypeFieldIds[item - 1], LineTypeBitmapId(name));
}

// The checkbox has toggled itself; the member follows without reading it.
void MorvelDlg::ToggleCheckState(int& state) {
    state = state == 0 ? 1 : 0;
    UpdateControlStates();
}

void MorvelDlg::PickColor(int item) {
    QevStColorDlg picker(this);
    StaticMainColor& swatch = m_ColorSwatch[item];
    if (!SameKeyText(swatch.m_ColorName, picker.m_SelName)) {
        picker.m_PrevName = picker.m_SelName;
        picker.m_SelName = swatch.m_ColorName;
    }
    if (picker.DoModal() != IDOK) return;
    swatch.m_ColorName = picker.m_SelName;
    Invalidate(FALSE);
    WriteSetting(m_SubKey, ValueName(kFirstColor + item), swatch.m_ColorName);
}

void MorvelDlg::PickLineType(int item) {
    QevStLTypeDlg picker(this);
    if (!SameKeyText(m_LTypeName[item], picker.m_SelName)) {
        picker.m_PrevName = picker.m_SelName;
        picker.m_SelName = m_LTypeName[item];
    }
    if (picker.DoModal() != IDOK) return;
    m_LTypeName[item] = picker.m_SelName;
    ShowLineTypeBitmap(item + 1, m_LTypeName[item]);
    WriteSetting(m_SubKey, ValueName(kFirstLineType + item), m_LTypeName[item]);
}

BOOL MorvelDlg::OnCommand(UINT id) {
    switch (id) {
    case IDC_IS_SECTION_DRAW: ToggleCheckState(m_IsSectionDraw); return TRUE;
    case IDC_IS_NATIVE_COLOR_TYPE: ToggleCheckState(m_IsNativeColorType); return TRUE;
    case IDC_IS_CENTER_LINE: ToggleCheckState(m_IsCenterLine); return TRUE;
    case IDC_IS_BOLT_DRAW: ToggleCheckState(m_IsBoltDraw); return TRUE;
    case IDC_IS_BOLT_COMMENT_DRAW: ToggleCheckState(m_IsBoltCommentDraw); return TRUE;
    case IDC_MASTER_RELOAD:
        m_SaveOnOk = 0;
        OnOK();
        return TRUE;
    case IDC_MASTER_OPEN: OpenMasterSheet(*this, L"BOLT"); return TRUE;
    case IDC_TAP_MASTER_OPEN: OpenMasterSheet(*this, L"TAP"); return TRUE;
    case IDC_EXTENSION_SETTINGS: RunExtensionDialog(this); return TRUE;
    default: break;
    }
    if (const int item = ItemOf(kColorSwatchIds, id); item >= 0) {
        PickColor(item);
        return TRUE;
    }
    if (const int item = ItemOf(kLineTypeFieldIds, id); item >= 0) {
        PickLineType(item);
        return TRUE;
    }
    return FALSE;
}

// The text OK saves for the value at index.
std::wstring MorvelDlg::SavedText(int index) const {
    const auto switchText = [](int state) { return std::wstring(state != 0 ? L"1" : L"0"); };
    if (index >= kFirstLineType) return m_LTypeName[index - kFirstLineType];
    if (index >= kFirstColor) return m_ColorSwatch[index - kFirstColor].m_ColorName;
    switch (index) {
    case kIsSectionDraw: return switchText(m_IsSectionDraw);
    case kIsNativeColorType: return switchText(m_IsNativeColorType);
    case kIsCenterLine: return switchText(m_IsCenterLine);
    case kCLineThruLen: return FormatNumber(LeadingDecimalNumber(m_CLineThruLen), 1, 1);
    case kIsBoltDraw: return switchText(m_IsBoltDraw);
    case kLayerBolt: return m_LayerBolt;
    case kIsBoltCommentDraw: return switchText(m_IsBoltCommentDraw);
    case kComment1Bolt: return m_Comment1Bolt;
    default: return m_Comment2Bolt;
    }
}

void MorvelDlg::SaveToRegistry() {
    std::vector<SettingText> changed;
    for (int index = 0; index < kSettingCount; ++index) {
        std::wstring text = SavedText(index);
        if (m_OpenedStored[index] && text == m_OpenedText[index]) continue;
        changed.push_back(SettingText{ValueName(index), std::move(text)});
    }
    WriteSettings(m_SubKey, changed);
}

}  // namespace morvel
