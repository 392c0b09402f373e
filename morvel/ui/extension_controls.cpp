// The table walk behind the extension dialog's controls.
#include "morvel/ui/extension_controls.h"

#include "morvel/geometry/number_text.h"
#include "morvel/settings/extension_settings.h"
#include "morvel/ui/pickers.h"

#include <string>

namespace morvel {

ExtensionControlSet::ExtensionControlSet(const ExtensionControlTable& table)
    : table_(table),
      opened_(static_cast<std::size_t>(table.rowCount)),
      stored_(static_cast<std::size_t>(table.rowCount), false),
      edited_(static_cast<std::size_t>(table.rowCount)),
      swatches_(static_cast<std::size_t>(table.controlCount)) {}

const ExtensionControl* ExtensionControlSet::ControlOf(int id) const {
    for (int i = 0; i < table_.controlCount; ++i)
        if (table_.controls[i].id == id) return &table_.controls[i];
    return nullptr;
}

bool ExtensionControlSet::IsControl(UINT id) const { return ControlOf(static_cast<int>(id)) != nullptr; }

// Reads go in table order, so that defaults are written in that order too.
void ExtensionControlSet::ShowStored(CDialog& dialog) {
    for (int i = 0; i < table_.rowCount; ++i) {
        const SettingDefault& row = table_.rows[i];
        std::wstring text;
        stored_[i] = ReadSetting(table_.subKey, row.name, text);
        if (!stored_[i]) {
            text = row.text;
            stored_[i] = WriteSetting(table_.subKey, row.name, text);
        }
        opened_[i] = text;
        edited_[i] = text;
    }
    for (int i = 0; i < table_.controlCount; ++i) {
        const ExtensionControl& c = table_.controls[i];
        if (c.setting < 0 || c.setting >= table_.rowCount) continue;
        const std::wstring& text = opened_[c.setting];
        if (c.kind == ExtensionControlKind::Check) dialog.CheckDlgButton(c.id, DecodeSwitch(text) ? BST_CHECKED : BST_UNCHECKED);
        else if (c.kind == ExtensionControlKind::Edit) dialog.SetDlgItemText(c.id, text);
        else if (c.kind == ExtensionControlKind::LineType) dialog.SetDlgItemBitmap(c.id, LineTypeBitmapId(text));
        else if (c.kind == ExtensionControlKind::Color) {
            swatches_[i] = std::make_unique<StaticMainColor>();
            swatches_[i]->m_ColorName = text;
            swatches_[i]->SubclassDlgItem(static_cast<UINT>(c.id), &dialog);
        }
    }
}

// As the settings dialog's pickers: the picker opens on the control's key, remembering its own
// selection as the previous one when they differ.
bool ExtensionControlSet::Pick(CDialog& dialog, UINT id) {
    const ExtensionControl* c = ControlOf(static_cast<int>(id));
    if (c == nullptr || c->setting < 0 || c->setting >= table_.rowCount) return false;
    std::wstring& key = edited_[c->setting];
    if (c->kind == ExtensionControlKind::Color) {
        QevStColorDlg picker(&dialog);
        if (!SameKeyText(key, picker.m_SelName)) {
            picker.m_PrevName = picker.m_SelName;
            picker.m_SelName = key;
        }
        if (picker.DoModal() != IDOK) return true;
        key = picker.m_SelName;
        swatches_[static_cast<std::size_t>(c - table_.controls)]->m_ColorName = key;
        dialog.Invalidate(FALSE);
        return true;
    }
    if (c->kind == ExtensionControlKind::LineType) {
        QevStLTypeDlg picker(&dialog);
        if (!SameKeyText(key, picker.m_SelName)) {
            picker.m_PrevName = picker.m_SelName;
            picker.m_SelName = key;
        }
        if (picker.DoModal() != IDOK) return true;
        key = picker.m_SelName;
        dialog.SetDlgItemBitmap(c->id, LineTypeBitmapId(key));
        return true;
    }
    return false;
}

bool ExtensionControlSet::IsEnabled(const CDialog& dialog, const ExtensionControl& control) const {
    // A chain of switches is short; the depth bound keeps a table that names itself from looping.
    const ExtensionControl* c = &control;
    for (int depth = 0; depth < table_.controlCount && c->enabledBy != 0; ++depth) {
        if (dialog.IsDlgButtonChecked(c->enabledBy) != BST_CHECKED) return false;
        c = ControlOf(c->enabledBy);
        if (c == nullptr) return true;
    }
    return true;
}

void ExtensionControlSet::UpdateEnabled(CDialog& dialog) const {
    for (int i = 0; i < table_.controlCount; ++i) {
        const ExtensionControl& c = table_.controls[i];
        if (c.enabledBy != 0) dialog.EnableDlgItem(c.id, IsEnabled(dialog, c) ? TRUE : FALSE);
    }
}

std::wstring ExtensionControlSet::FindMisfit(const CDialog& dialog) const {
    for (int i = 0; i < table_.controlCount; ++i) {
        const ExtensionControl& c = table_.controls[i];
        if (c.kind != ExtensionControlKind::Edit || c.setting < 0 || c.setting >= table_.rowCount) continue;
        // A greyed edit cannot be put right; what it holds is saved only if it was changed.
        if (!dialog.IsDlgItemEnabled(c.id)) continue;
        const SettingDefault& row = table_.rows[c.setting];
        if (FitsSetting(row, dialog.GetDlgItemText(c.id))) continue;
        std::wstring message = std::wstring(row.name) + L": ";
        if (row.HasRange())
            message += FormatNumber(row.min, 0, 6) + L" ~ " + FormatNumber(row.max, 0, 6) + L" 범위의 ";
        message += row.kind == SettingKind::Integer ? L"정수를 입력하십시오." : L"숫자를 입력하십시오.";
        return message;
    }
    return L"";
}

// Colours and line types are kept as they are picked; checkboxes and edits are read here.
void ExtensionControlSet::TakeEdited(const CDialog& dialog) {
    for (int i = 0; i < table_.controlCount; ++i) {
        const ExtensionControl& c = table_.controls[i];
        if (c.setting < 0 || c.setting >= table_.rowCount) continue;
        if (c.kind == ExtensionControlKind::Check)
            edited_[c.setting] = dialog.IsDlgButtonChecked(c.id) == BST_CHECKED ? L"1" : L"0";
        else if (c.kind == ExtensionControlKind::Edit) {
            // An untouched text stays as stored, also when the load would read it the same way.
            const std::wstring shown = dialog.GetDlgItemText(c.id);
            edited_[c.setting] = shown == opened_[c.setting] ? shown : SavedText(c.setting, shown);
        }
    }
}

// Numbers are saved as the load reads them back; texts as typed.
std::wstring ExtensionControlSet::SavedText(int setting, const std::wstring& shown) const {
    switch (table_.rows[setting].kind) {
    case SettingKind::Number: return FormatNumber(LeadingDecimalNumber(shown), 1, 6);
    case SettingKind::Integer: return std::to_wstring(LeadingDecimalInteger(shown));
    default: return shown;
    }
}

bool ExtensionControlSet::Save() const {
    std::vector<SettingText> changed;
    for (int i = 0; i < table_.rowCount; ++i) {
        if (stored_[i] && edited_[i] == opened_[i]) continue;
        changed.push_back(SettingText{table_.rows[i].name, edited_[i]});
    }
    return WriteSettings(table_.subKey, changed);
}

}  // namespace morvel
