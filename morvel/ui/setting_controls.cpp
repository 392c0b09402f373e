// The walk over a settings dialog's control table.
#include "morvel/ui/setting_controls.h"

#include <utility>

#include "morvel/geometry/number_text.h"
#include "morvel/ui/pickers.h"

namespace morvel {

SettingControl CheckBoxControl(int setting, int id, int& state) {
    return {setting, id, SettingControlKind::CheckBox, &state, nullptr, nullptr};
}
SettingControl EditFieldControl(int setting, int id, std::wstring& text) {
    return {setting, id, SettingControlKind::EditField, nullptr, &text, nullptr};
}
SettingControl ColorSwatchControl(int setting, int id, StaticMainColor& swatch) {
    return {setting, id, SettingControlKind::ColorSwatch, nullptr, nullptr, &swatch};
}
SettingControl LineTypePictureControl(int setting, int id, std::wstring& text) {
    return {setting, id, SettingControlKind::LineTypePicture, nullptr, &text, nullptr};
}

void ShowLineTypePicture(CDialog& dialog, int id, const std::wstring& key) {
    dialog.SetDlgItemBitmap(id, LineTypeBitmapId(key));
}

SettingControls::SettingControls(const SettingDefault* settings, int settingCount, std::vector<SettingControl> rows)
    : settings_(settings), settingCount_(settingCount), rows_(std::move(rows)),
      ownStates_(new int[rows_.size()]()), ownTexts_(new std::wstring[rows_.size()]),
      openedText_(static_cast<std::size_t>(settingCount)), openedStored_(static_cast<std::size_t>(settingCount)) {
    for (std::size_t k = 0; k < rows_.size(); ++k) {
        SettingControl& row = rows_[k];
        if (row.kind == SettingControlKind::CheckBox && row.state == nullptr) row.state = &ownStates_[k];
        if (row.kind == SettingControlKind::ColorSwatch && row.swatch == nullptr) {
            ownSwatches_.push_back(std::make_unique<StaticMainColor>());
            row.swatch = ownSwatches_.back().get();
        }
        const bool text = row.kind == SettingControlKind::EditField || row.kind == SettingControlKind::LineTypePicture;
        if (text && row.text == nullptr) row.text = &ownTexts_[k];
    }
}

bool SettingControls::CoversEachSettingOnce() const {
    if (static_cast<int>(rows_.size()) != settingCount_) return false;
    std::vector<bool> seen(static_cast<std::size_t>(settingCount_));
    for (const SettingControl& row : rows_) {
        if (row.setting < 0 || row.setting >= settingCount_ || seen[row.setting]) return false;
        seen[row.setting] = true;
    }
    return true;
}

const SettingControl* SettingControls::RowOfSetting(int setting) const {
    for (const SettingControl& row : rows_)
        if (row.setting == setting) return &row;
    return nullptr;
}

const SettingControl* SettingControls::RowOfControl(UINT id) const {
    for (const SettingControl& row : rows_)
        if (row.id == static_cast<int>(id)) return &row;
    return nullptr;
}

std::wstring SettingControls::ReadValue(int setting, const std::wstring& subKey) {
    std::wstring text;
    bool stored = ReadSetting(subKey, settings_[setting].name, text);
    if (!stored) {
        text = settings_[setting].text;
        stored = WriteSetting(subKey, settings_[setting].name, text);
    }
    openedStored_[setting] = stored;
    openedText_[setting] = text;
    return text;
}

// Reads go in load order, so that defaults are written in that order too.
void SettingControls::Load(CDialog& dialog, const std::wstring& subKey) {
    for (int setting = 0; setting < settingCount_; ++setting) {
        const SettingControl* shown = RowOfSetting(setting);
        if (shown == nullptr) continue;
        const SettingControl& row = *shown;
        std::wstring text = ReadValue(setting, subKey);
        switch (row.kind) {
        case SettingControlKind::CheckBox:
            *row.state = DecodeSwitch(text) ? 1 : 0;
            dialog.CheckDlgButton(row.id, *row.state != 0 ? BST_CHECKED : BST_UNCHECKED);
            break;
        case SettingControlKind::EditField:
            dialog.SetDlgItemText(row.id, text);
            *row.text = std::move(text);
            break;
        case SettingControlKind::ColorSwatch: row.swatch->m_ColorName = std::move(text); break;
        case SettingControlKind::LineTypePicture:
            ShowLineTypePicture(dialog, row.id, text);
            *row.text = std::move(text);
            break;
        }
    }
}

void SettingControls::Exchange(CDataExchange* dx) {
    for (const SettingControl& row : rows_) {
        switch (row.kind) {
        case SettingControlKind::CheckBox: DDX_Check(dx, row.id, *row.state); break;
        case SettingControlKind::EditField: DDX_Text(dx, row.id, *row.text); break;
        case SettingControlKind::ColorSwatch: DDX_Control(dx, row.id, *row.swatch); break;
        case SettingControlKind::LineTypePicture: break;
        }
    }
}

void SettingControls::PickColor(CDialog& dialog, const SettingControl& row, const std::wstring& subKey) {
    QevStColorDlg picker(&dialog);
    StaticMainColor& swatch = *row.swatch;
    if (!SameKeyText(swatch.m_ColorName, picker.m_SelName)) {
        picker.m_PrevName = picker.m_SelName;
        picker.m_SelName = swatch.m_ColorName;
    }
    if (picker.DoModal() != IDOK) return;
    swatch.m_ColorName = picker.m_SelName;
    dialog.Invalidate(FALSE);
    WriteSetting(subKey, SettingOf(row).name, swatch.m_ColorName);
}

void SettingControls::PickLineType(CDialog& dialog, const SettingControl& row, const std::wstring& subKey) {
    QevStLTypeDlg picker(&dialog);
    std::wstring& key = *row.text;
    if (!SameKeyText(key, picker.m_SelName)) {
        picker.m_PrevName = picker.m_SelName;
        picker.m_SelName = key;
    }
    if (picker.DoModal() != IDOK) return;
    key = picker.m_SelName;
    ShowLineTypePicture(dialog, row.id, key);
    WriteSetting(subKey, SettingOf(row).name, key);
}

// A check box has toggled itself; its member follows without reading it.
const SettingControl* SettingControls::Command(CDialog& dialog, UINT id, const std::wstring& subKey) {
    const SettingControl* row = RowOfControl(id);
    if (row == nullptr) return nullptr;
    switch (row->kind) {
    case SettingControlKind::CheckBox: *row->state = *row->state == 0 ? 1 : 0; break;
    case SettingControlKind::EditField: return nullptr;
    case SettingControlKind::ColorSwatch: PickColor(dialog, *row, subKey); break;
    case SettingControlKind::LineTypePicture: PickLineType(dialog, *row, subKey); break;
    }
    return row;
}

std::wstring SettingControls::SavedText(int setting) const {
    const SettingControl* shown = RowOfSetting(setting);
    if (shown == nullptr) return openedText_[setting];
    const SettingControl& row = *shown;
    switch (row.kind) {
    case SettingControlKind::CheckBox: return *row.state != 0 ? L"1" : L"0";
    case SettingControlKind::ColorSwatch: return row.swatch->m_ColorName;
    case SettingControlKind::EditField:
        if (settings_[setting].kind == SettingKind::Number) return FormatNumber(LeadingDecimalNumber(*row.text), 1, 1);
        return *row.text;
    case SettingControlKind::LineTypePicture: break;
    }
    return *row.text;
}

void SettingControls::Save(const std::wstring& subKey) const {
    std::vector<SettingText> changed;
    for (int setting = 0; setting < settingCount_; ++setting) {
        if (RowOfSetting(setting) == nullptr) continue;
        std::wstring text = SavedText(setting);
        if (openedStored_[setting] && text == openedText_[setting]) continue;
        changed.push_back(SettingText{settings_[setting].name, std::move(text)});
    }
    WriteSettings(subKey, changed);
}

}  // namespace morvel
