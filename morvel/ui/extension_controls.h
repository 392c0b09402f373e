// The extension dialog's settings walked as a table of {setting, control id, control kind}: shown from the
// registry, enabled by their switches, checked, and saved in one write of what changed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "morvel/settings/settings.h"
#include "morvel/ui/swatches.h"
#include "platform/dialogs/framework.h"

namespace morvel {

// ---- data types ----

enum class ExtensionControlKind {
    Check,      // a checkbox: "1" checked, "0" not
    Edit,       // an edit: the text, numbers saved in the form the load reads
    Color,      // a notify static painted as the colour key's swatch; a click opens the colour picker
    LineType,   // a bitmap static showing the line-type key's picture; a click opens the picker
    Label,      // no setting; only greyed with its switch
};

// setting: the row's position in its table (-1 for a label); enabledBy: the id of the checkbox
// that must be checked (and itself enabled) for this control to be enabled, 0 for none.
struct ExtensionControl {
    int setting;
    int id;
    ExtensionControlKind kind;
    int enabledBy;
};

// The rows a dialog edits (one settings table under one sub-key) and its controls.
struct ExtensionControlTable {
    const wchar_t* subKey;
    const SettingDefault* rows;
    int rowCount;
    const ExtensionControl* controls;
    int controlCount;
};

class ExtensionControlSet {
public:
    explicit ExtensionControlSet(const ExtensionControlTable& table);

    // Reads every row in table order (a value that cannot be read takes its default, which is
    // written back) and shows it in its control.
    void ShowStored(CDialog& dialog);
    void UpdateEnabled(CDialog& dialog) const;
    bool IsControl(UINT id) const;
    // A click on a colour or line-type control: its picker, and the key picked shown. False for
    // any other control.
    bool Pick(CDialog& dialog, UINT id);
    // The message for the first edit whose text is not a value its row takes; empty when all are.
    std::wstring FindMisfit(const CDialog& dialog) const;
    // Takes the controls' texts while the dialog is still open (a closed real dialog has none).
    void TakeEdited(const CDialog& dialog);
    // Writes, in one save, the values that differ from what the dialog opened with and those not
    // stored then; a value changed elsewhere meanwhile and not here keeps that change.
    bool Save() const;

private:
    const ExtensionControl* ControlOf(int id) const;
    bool IsEnabled(const CDialog& dialog, const ExtensionControl& control) const;
    std::wstring SavedText(int setting, const std::wstring& shown) const;

    ExtensionControlTable table_;
    std::vector<std::wstring> opened_;   // as read (or defaulted) when the dialog opened
    std::vector<bool> stored_;           // found, or its default written, at the opening
    std::vector<std::wstring> edited_;   // what OK saves; the opened text for rows without a control
    std::vector<std::unique_ptr<StaticMainColor>> swatches_;   // per control; colour controls only
};

}  // namespace morvel
