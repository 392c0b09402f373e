// The extension settings dialog, opened from the settings dialog: the values under the registry
// sub-key "Morvel Extensions", one control per row of its table.
#pragma once

#include "morvel/settings/settings.h"
#include "morvel/ui/setting_controls.h"
#include "platform/dialogs/framework.h"

namespace morvel {

class ExtensionDlg : public CDialog {
public:
    explicit ExtensionDlg(CDialog* owner = nullptr);
    BOOL PreTranslateMessage(MSG* msg) override;
    // After an OK: the values changed in the dialog (and those not stored yet), in one write, and
    // the line types of the preset last chosen under the main settings' key.
    bool SaveToRegistry() const;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(UINT id) override;

private:
    SettingControls controls_;
    bool presetChosen_ = false;
    LineTypePreset preset_ = LineTypePreset::Defaults;
};

// Runs the dialog and saves after OK.
void RunExtensionDialog(CDialog* owner);

}  // namespace morvel
