// A test's own dialog over the control-table walk, making the walk's calls as a settings dialog
// does: data exchange, load at the opening, clicks.
#pragma once

#include <utility>

#include "morvel/ui/setting_controls.h"
#include "morvel/ui/ui_resources.h"
#include "platform/dialogs/framework.h"

class TableDlg : public CDialog {
public:
    TableDlg(UINT templateId, morvel::SettingControls controls)
        : CDialog(templateId), controls_(std::move(controls)) {
        morvel::AddModuleResources();
    }
    morvel::SettingControls controls_;

protected:
    void DoDataExchange(CDataExchange* dx) override {
        CDialog::DoDataExchange(dx);
        controls_.Exchange(dx);
    }
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        controls_.Load(*this);
        return TRUE;
    }
    BOOL OnCommand(UINT id) override { return controls_.Command(*this, id) != nullptr ? TRUE : FALSE; }
};
