// The walk over a settings dialog's control table.
#include "morvel/ui/setting_controls.h"

#include <utility>

#include "morvel/geometry/number_text.h"
#include "morvel/settings/extension_settings.h"
#include "morvel/ui/pickers.h"

namespace morvel {
namespace {

// Moves values between a settings table, the registry and a dialog's controls by walking one list
// of rows. Load records each setting's text in opened_ and whether it is in the registry in
// stored_, then shows it through its row. Exchange and Command change only the values the rows
// point at, and Save compares those with opened_ to choose what to write. What the user types
// reaches its value only through Exchange, so that has to run before Save.
bool TakesValue(SettingControlKind kind) { return kind != SettingControlKind::Label; }
bool HoldsText(SettingControlKind kind) {
    return kind == SettingControlKind::Edit || kind == SettingControlKind::LineType;
}

void ShowLineTypePicture(CDialog& dialog, int id, const std::wstring& key) {
    dialog.SetDlgItemBitmap(id, LineTypeBitmapId(key));
}

// Both pickers open on the control's key, remembering their own selection as the previous one
// when the two differ. True when the user picked; key is then the key picked.
bool RunPicker(KeyPickerDlg& picker, std::wstring& key) {
    if (!SameKeyText(key, picker.m_SelName)) {
        picker.m_PrevName = picker.m_SelName;
        picker.m_SelName = key;
    }
    // The picker works on its own copy of the key, so a cancelled picker leaves the caller's key
    // as it was.
    if (picker.DoModal() != IDOK) return false;
    key = picker.m_SelName;
    return true;
}

}  // namespace

bool IsEnterOrEscapeKey(const MSG* msg) {
    return msg != nullptr && msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE);
}

SettingControl CheckBoxControl(int setting, int id, int& state) {
    return {setting, id, SettingControlKind::Check, 0, &state, nullptr, nullptr};
}
SettingControl EditFieldControl(int setting, int id, std::wstring& text) {
    return {setting, id, SettingControlKind::Edit, 0, nullptr, &text, nullptr};
}
SettingControl ColorSwatchControl(int setting, int id, StaticMainColor& swatch) {
    return {setting, id, SettingControlKind::Color, 0, nullptr, nullptr, &swatch};
}
SettingControl LineTypePictureControl(int setting, int id, std::wstring& text) {
    return {setting, id, SettingControlKind::LineType, 0, nullptr, &text, nullptr};
}

// rows_ must stay declared before ownStates_ and ownTexts_, because their sizes are taken from it
// during initialisation. The body gives each row that came without a member a slot of its own, so
// the other methods can follow the pointer of a row's kind without testing it. The settings table
// and the dialog's members are only pointed at and must outlive this object.
SettingControls::SettingControls(std::wstring subKey, const SettingDefault* settings, int settingCount,
                                 std::vector<SettingControl> rows, SavingRules rules)
    : subKey_(std::move(subKey)), settings_(settings), settingCount_(settingCount), rows_(std::move(rows)),
      rules_(rules), ownStates_(new int[rows_.size()]()), ownTexts_(new std::wstring[rows_.size()]),
      opened_(static_cast<std::size_t>(settingCount)), stored_(static_cast<std::size_t>(settingCount)) {
    for (std::size_t k = 0; k < rows_.size(); ++k) {
        SettingControl& row = rows_[k];
        if (!HoldsSetting(row)) continue;
        if (row.kind == SettingControlKind::Check && row.state == nullptr) row.state = &ownStates_[k];
        if (row.kind == SettingControlKind::Color && row.swatch == nullptr) {
            // Each swatch is allocated separately, so growth of the vector moves only the owning
            // pointers and the address kept in row.swatch stays valid.
            ownSwatches_.push_back(std::make_unique<StaticMainColor>());
            row.swatch = ownSwatches_.back().get();
        }
        if (HoldsText(row.kind) && row.text == nullptr) row.text = &ownTexts_[k];
    }
}

// A label, or a row whose setting its table does not have, holds no value.
bool SettingControls::HoldsSetting(const SettingControl& row) const {
    return TakesValue(row.kind) && row.setting >= 0 && row.setting < settingCount_;
}

// With three settings, rows for 0, 1 and 1 fail at the second 1, while rows for 0 and 1 alone end
// with covered = 2 and fail the final comparison.
bool SettingControls::CoversEachSettingOnce() const {
    std::vector<bool> seen(static_cast<std::size_t>(settingCount_));
    int covered = 0;
    for (const SettingControl& row : rows_) {
        if (!TakesValue(row.kind)) continue;
        // The range test comes first because seen may only be indexed with a setting the table
        // has.
        if (!HoldsSetting(row) || seen[row.setting]) return false;
        seen[row.setting] = true;
        ++covered;
    }
    return covered == settingCount_;
}

const SettingControl* SettingControls::RowOfSetting(int setting) const {
    for (const SettingControl& row : rows_)
        if (HoldsSetting(row) && row.setting == setting) return &row;
    return nullptr;
}

const SettingControl* SettingControls::RowOfControl(int id) const {
    for (const SettingControl& row : rows_)
        if (row.id == id) return &row;
    return nullptr;
}

void SettingControls::ReadStored(int setting) {
    const SettingDefault& row = settings_[setting];
    std::wstring text;
    bool stored = ReadSetting(subKey_, row.name, text);
    if (!stored) {
        text = row.text;
        stored = WriteSetting(subKey_, row.name, text);
    }
    // When neither the read nor the write of the default succeeded, this stays false and Save
    // tries the text again even if the user changed nothing.
    stored_[setting] = stored;
    opened_[setting] = std::move(text);
}

void SettingControls::Show(CDialog& dialog, const SettingControl& row) const {
    const std::wstring& text = opened_[row.setting];
    switch (row.kind) {
    case SettingControlKind::Check:
        *row.state = DecodeSwitch(text) ? 1 : 0;
        dialog.CheckDlgButton(row.id, *row.state != 0 ? BST_CHECKED : BST_UNCHECKED);
        break;
    case SettingControlKind::Edit:
        // The control and the held value get the same text here, so they already agree before an
        // exchange has run.
        dialog.SetDlgItemText(row.id, text);
        *row.text = text;
        break;
    case SettingControlKind::Color: row.swatch->m_ColorName = text; break;
    case SettingControlKind::LineType:
        ShowLineTypePicture(dialog, row.id, text);
        *row.text = text;
        break;
    case SettingControlKind::Label: break;
    }
}

// Reads go in load order, so that defaults are written in that order too.
void SettingControls::Load(CDialog& dialog) {
    // Every text has to be read before the second loop, since the rows stand in their own order
    // and Show takes its text from opened_.
    for (int setting = 0; setting < settingCount_; ++setting) ReadStored(setting);
    for (const SettingControl& row : rows_)
        if (HoldsSetting(row)) Show(dialog, row);
}

void SettingControls::Exchange(CDataExchange* dx) {
    for (const SettingControl& row : rows_) {
        if (!HoldsSetting(row)) continue;
        switch (row.kind) {
        case SettingControlKind::Check: DDX_Check(dx, row.id, *row.state); break;
        case SettingControlKind::Edit: DDX_Text(dx, row.id, *row.text); break;
        case SettingControlKind::Color: DDX_Control(dx, row.id, *row.swatch); break;
        // A line type shows a picture and has no text to exchange; Pick changes its value
        // directly.
        case SettingControlKind::LineType:
        case SettingControlKind::Label: break;
        }
    }
}

void SettingControls::Pick(CDialog& dialog, const SettingControl& row) {
    std::wstring* key = row.text;
    if (row.kind == SettingControlKind::Color) {
        QevStColorDlg picker(&dialog);
        // A colour row keeps its key in the swatch and not in text, so the pointer is redirected
        // before it is used.
        key = &row.swatch->m_ColorName;
        if (!RunPicker(picker, *key)) return;
        dialog.Invalidate(FALSE);
    } else {
        QevStLTypeDlg picker(&dialog);
        if (!RunPicker(picker, *key)) return;
        ShowLineTypePicture(dialog, row.id, *key);
    }
    // opened_ is left alone here, so after an immediate write Save still sees the picked key as
    // changed and writes it once more.
    if (rules_.picks == PickSaving::AtOnce) WriteSetting(subKey_, settings_[row.setting].name, *key);
}

// A checkbox has toggled itself; its value follows without reading it.
const SettingControl* SettingControls::Command(CDialog& dialog, UINT id) {
    const SettingControl* row = RowOfControl(static_cast<int>(id));
    if (row == nullptr || !HoldsSetting(*row)) return nullptr;
    switch (row->kind) {
    case SettingControlKind::Check: *row->state = *row->state == 0 ? 1 : 0; break;
    case SettingControlKind::Color:
    case SettingControlKind::LineType: Pick(dialog, *row); break;
    case SettingControlKind::Edit:
    case SettingControlKind::Label: return nullptr;
    }
    return row;
}

bool SettingControls::IsEnabled(const CDialog& dialog, const SettingControl& row) const {
    // A chain of switches is short; the depth bound keeps a table that names itself from looping.
    const SettingControl* c = &row;
    // If an edit depends on checkbox A and A depends on checkbox B, both must be checked: the
    // first pass tests A and moves to A's row, the second tests B. A switch that has no row ends
    // the chain as enabled.
    for (std::size_t depth = 0; depth < rows_.size() && c->enabledBy != 0; ++depth) {
        if (dialog.IsDlgButtonChecked(c->enabledBy) != BST_CHECKED) return false;
        c = RowOfControl(c->enabledBy);
        if (c == nullptr) return true;
    }
    return true;
}

void SettingControls::UpdateEnabled(CDialog& dialog) const {
    for (const SettingControl& row : rows_)
        if (row.enabledBy != 0) dialog.EnableDlgItem(row.id, IsEnabled(dialog, row) ? TRUE : FALSE);
}

// The text is read from the control and not from the held value, so this can run before the
// exchange. It goes by the controls' present enabled state, so UpdateEnabled must have followed
// the last change of a switch.
std::wstring SettingControls::FindMisfit(const CDialog& dialog) const {
    for (const SettingControl& row : rows_) {
        if (row.kind != SettingControlKind::Edit || !HoldsSetting(row)) continue;
        if (!dialog.IsDlgItemEnabled(row.id)) continue;
        const SettingDefault& setting = settings_[row.setting];
        if (FitsSetting(setting, dialog.GetDlgItemText(row.id))) continue;
        std::wstring message = std::wstring(setting.name) + L": ";
        if (setting.HasRange())
            message += FormatNumber(setting.min, 0, 6) + L" ~ " + FormatNumber(setting.max, 0, 6) + L" 범위의 ";
        message += setting.kind == SettingKind::Integer ? L"정수를 입력하십시오." : L"숫자를 입력하십시오.";
        return message;
    }
    return L"";
}

std::wstring SettingControls::SavedEditText(int setting, const std::wstring& typed) const {
    const SettingKind kind = settings_[setting].kind;
    // This rule also applies to an untouched text: a number stored as "2" becomes "2.0", differs
    // from opened_ and is therefore written by Save.
    if (rules_.edits == EditSaving::OneDecimal)
        return kind == SettingKind::Number ? FormatNumber(LeadingDecimalNumber(typed), 1, 1) : typed;
    // An untouched text stays as stored, also when the load would read it the same way.
    if (typed == opened_[setting]) return typed;
    switch (kind) {
    case SettingKind::Number: return FormatNumber(LeadingDecimalNumber(typed), 1, 6);
    case SettingKind::Integer: return std::to_wstring(LeadingDecimalInteger(typed));
    default: return typed;
    }
}

std::wstring SettingControls::SavedText(int setting) const {
    const SettingControl* shown = RowOfSetting(setting);
    // A setting without a control returns the text Load took, so Save writes it only when it was
    // not stored.
    if (shown == nullptr) return opened_[setting];
    const SettingControl& row = *shown;
    switch (row.kind) {
    // A stored text that is neither "0" nor "1" shows as unchecked and comes back as "0", so it
    // counts as changed even if nobody clicked.
    case SettingControlKind::Check: return *row.state != 0 ? L"1" : L"0";
    case SettingControlKind::Edit: return SavedEditText(setting, *row.text);
    case SettingControlKind::Color: return row.swatch->m_ColorName;
    case SettingControlKind::LineType:
    case SettingControlKind::Label: break;
    }
    return *row.text;
}

// Load must have run first: until then stored_ is false throughout, and every setting would be
// written.
bool SettingControls::Save() const {
    std::vector<SettingText> changed;
    for (int setting = 0; setting < settingCount_; ++setting) {
        std::wstring text = SavedText(setting);
        // Equal text alone is not enough to skip a setting, because a default that could not be
        // written in Load equals opened_ but is still absent from the registry.
        if (stored_[setting] && text == opened_[setting]) continue;
        changed.push_back(SettingText{settings_[setting].name, std::move(text)});
    }
    return WriteSettings(subKey_, changed);
}

}  // namespace morvel
