// A settings dialog's controls walked from one table of {setting, control id, control kind}: each
// row ties a setting to its control, so that loading, exchanging, greying, checking and saving can
// never pair one setting's control with another's value. The settings dialog and the extension
// dialog both walk their tables with it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "morvel/settings/settings.h"
#include "morvel/ui/swatches.h"
#include "platform/dialogs/framework.h"

namespace morvel {

// ---- data types ----

// How a control shows its setting's stored text.
enum class SettingControlKind {
    Check,      // a checkbox: checked only for "1"; saves "1" or "0"
    Edit,       // an edit: the text as stored; saved as the dialog's EditSaving says
    Color,      // a notify static painted as the colour key's swatch; a click opens the colour picker
    LineType,   // a bitmap static showing the line-type key's picture; a click opens its picker
    Label,      // no setting; only greyed with its switch
};

// One row: the setting's position in its dialog's settings table (-1 for a label), its control,
// the id of the checkbox that must be checked (and itself enabled) for the control to be enabled
// (0 for none), and optionally the dialog's member that holds the value while the dialog is open
// (state for a checkbox, swatch for a colour, text for an edit or a line type); a row without one
// has its value kept by the walk.
struct SettingControl {
    int setting = 0;
    int id = 0;
    SettingControlKind kind = SettingControlKind::Edit;
    int enabledBy = 0;
    int* state = nullptr;
    std::wstring* text = nullptr;
    StaticMainColor* swatch = nullptr;
};

// What an edit's text is saved as. OneDecimal: a number with one decimal (2 saves "2.0"), any
// other text as typed. AsLoadReadsIt: a text left as it opened stays as stored; a changed number
// or integer is saved as the load reads it back, any other text as typed.
enum class EditSaving { OneDecimal, AsLoadReadsIt };
// When a picked colour or line type is written: at once, whatever the dialog's outcome, or by
// Save with the other values.
enum class PickSaving { AtOnce, WithSave };

struct SavingRules {
    EditSaving edits;
    PickSaving picks;
};

// ---- free functions ----

// A key-down of Enter or Escape: a settings dialog swallows them, since either would close it from
// any of its edits.
bool IsEnterOrEscapeKey(const MSG* msg);

// Rows whose value a member of the dialog holds.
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

// The walk over one table, for one dialog under one registry sub-key. The dialog calls Exchange
// from its data exchange, Load and UpdateEnabled when it opens, Command for a click, FindMisfit
// before it accepts OK if its values have kinds and ranges to keep, and Save after OK.
class SettingControls {
public:
    // settings: the dialog's settings table, in load order; rows: its controls, in tab order.
    SettingControls(std::wstring subKey, const SettingDefault* settings, int settingCount,
                    std::vector<SettingControl> rows, SavingRules rules);

    // Reads every setting in load order (one that cannot be read takes its default, which is
    // written back) and shows each in its control; a setting without a control keeps its text.
    void Load(CDialog& dialog);
    // DDX for every row: checkboxes and edits exchange with their values, swatches are attached.
    void Exchange(CDataExchange* dx);
    // A click on a row's control: a checkbox's value follows its toggle without reading it, a
    // colour or line type opens its picker. The row clicked, or null for a control that takes
    // no click here (an edit, a label, a control of no row).
    const SettingControl* Command(CDialog& dialog, UINT id);
    // Enables or greys every control that has a switch, as its switches stand in the dialog.
    void UpdateEnabled(CDialog& dialog) const;
    // The message for the first enabled edit whose text is not a value its setting takes (by its
    // kind and range); empty when all are. A greyed edit cannot be put right, so it is not checked.
    std::wstring FindMisfit(const CDialog& dialog) const;
    // Writes, in one save, the values that differ from what Load read and those not stored then;
    // a value changed elsewhere meanwhile and not here keeps that change. True when all were written.
    bool Save() const;

    // A checkbox's state (1 checked) and another control's text, by setting.
    int State(int setting) const { return *RowOfSetting(setting)->state; }
    const std::wstring& Text(int setting) const { return *RowOfSetting(setting)->text; }
    // Every setting has exactly one control (labels aside).
    bool CoversEachSettingOnce() const;

private:
    bool HoldsSetting(const SettingControl& row) const;
    const SettingControl* RowOfSetting(int setting) const;
    const SettingControl* RowOfControl(int id) const;
    void ReadStored(int setting);
    void Show(CDialog& dialog, const SettingControl& row) const;
    void Pick(CDialog& dialog, const SettingControl& row);
    bool IsEnabled(const CDialog& dialog, const SettingControl& row) const;
    std::wstring SavedText(int setting) const;
    std::wstring SavedEditText(int setting, const std::wstring& typed) const;

    std::wstring subKey_;
    const SettingDefault* settings_;
    int settingCount_;
    std::vector<SettingControl> rows_;
    SavingRules rules_;
    std::unique_ptr<int[]> ownStates_;                       // for rows without a member
    std::unique_ptr<std::wstring[]> ownTexts_;
    std::vector<std::unique_ptr<StaticMainColor>> ownSwatches_;
    std::vector<std::wstring> opened_;   // as read (or defaulted) by Load
    std::vector<bool> stored_;           // found, or its default written, by Load
};

}  // namespace morvel
