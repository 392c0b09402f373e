// A settings dialog's controls walked from one table: each row ties a setting to its control, so
// loading, exchanging and saving can never pair one setting's control with another's value.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "morvel/settings/settings.h"
#include "morvel/ui/swatches.h"
#include "platform/dialogs/framework.h"

namespace morvel {

// How a control shows its setting's stored text.
enum class SettingControlKind {
    CheckBox,          // checked only for "1"; saves "1" or "0"
    EditField,         // the text as typed; a Number setting saves it with one decimal
    ColorSwatch,       // paints the colour key; a click opens the colour picker, which saves at once
    LineTypePicture,   // shows the line type's picture; a click opens the line-type picker, likewise
};

// One row: the setting's position in its dialog's settings table, its control, and optionally the
// dialog's member that holds the value while the dialog is open (state for a check box, swatch for
// a colour, text for the others); a row without one has its value kept by the walk.
struct SettingControl {
    int setting = 0;
    int id = 0;
    SettingControlKind kind = SettingControlKind::EditField;
    int* state = nullptr;
    std::wstring* text = nullptr;
    StaticMainColor* swatch = nullptr;
};

SettingControl CheckBoxControl(int setting, int id, int& state);
SettingControl EditFieldControl(int setting, int id, std::wstring& text);
SettingControl ColorSwatchControl(int setting, int id, StaticMainColor& swatch);
SettingControl LineTypePictureControl(int setting, int id, std::wstring& text);

// A dialog's table, with exactly one row per setting of its settings table.
template <int SettingCount, std::size_t N>
std::vector<SettingControl> ControlTable(const SettingControl (&rows)[N]) {
    static_assert(N == static_cast<std::size_t>(SettingCount), "one control row per setting");
    return std::vector<SettingControl>(rows, rows + N);
}

// The walk over one table, for one dialog under one registry sub-key.
class SettingControls {
public:
    // settings: the dialog's settings table, in load order. A setting without a row is neither
    // read nor saved; a dialog's test asserts CoversEachSettingOnce.
    SettingControls(const SettingDefault* settings, int settingCount, std::vector<SettingControl> rows);

    // Reads every value in load order (one that cannot be read takes its default, which is
    // written back) and shows it in its control.
    void Load(CDialog& dialog, const std::wstring& subKey);
    // DDX for every row: check boxes and edit fields exchange, swatches are attached.
    void Exchange(CDataExchange* dx);
    // A click on a row's control: a check box's member follows its toggle, a swatch or picture
    // opens its picker and saves the pick at once. The row clicked, or null for another control.
    const SettingControl* Command(CDialog& dialog, UINT id, const std::wstring& subKey);
    // Saves, in one write, the values that differ from what Load read and those not stored then.
    void Save(const std::wstring& subKey) const;

    // The text a save writes for the setting.
    std::wstring SavedText(int setting) const;
    // A check box's state (1 checked) and another control's text, by setting.
    int State(int setting) const { return *RowOfSetting(setting)->state; }
    const std::wstring& Text(int setting) const { return *RowOfSetting(setting)->text; }
    const std::vector<SettingControl>& Rows() const { return rows_; }
    bool CoversEachSettingOnce() const;
    const SettingDefault& SettingOf(const SettingControl& row) const { return settings_[row.setting]; }

private:
    const SettingControl* RowOfSetting(int setting) const;
    const SettingControl* RowOfControl(UINT id) const;
    std::wstring ReadValue(int setting, const std::wstring& subKey);
    void PickColor(CDialog& dialog, const SettingControl& row, const std::wstring& subKey);
    void PickLineType(CDialog& dialog, const SettingControl& row, const std::wstring& subKey);

    const SettingDefault* settings_;
    int settingCount_;
    std::vector<SettingControl> rows_;
    std::unique_ptr<int[]> ownStates_;                       // for rows without a member
    std::unique_ptr<std::wstring[]> ownTexts_;
    std::vector<std::unique_ptr<StaticMainColor>> ownSwatches_;
    std::vector<std::wstring> openedText_;   // as read (or defaulted) by Load
    std::vector<bool> openedStored_;         // found, or its default written, by Load
};

// Shows a line-type key's picture in the control.
void ShowLineTypePicture(CDialog& dialog, int id, const std::wstring& key);

}  // namespace morvel
