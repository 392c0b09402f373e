// The settings dialog opened by the confirm key during the hole pick, under the module's resources.
#include "morvel/workflow/workflow.h"

#include "morvel/master/master.h"
#include "morvel/settings/settings.h"
#include "morvel/ui/morvel_dlg.h"
#include "platform/dialogs/framework.h"

namespace morvel {

void OpenSettingsDialog() {
    const ModuleStateGuard moduleResources;     // outlives the dialog: restored after it is gone
    MorvelDlg dialog;
    if (dialog.DoModal() != IDOK) return;
    if (dialog.m_SaveOnOk != 0) {
        dialog.SaveToRegistry();
        LoadSettings();
    } else {
        LoadMaster(GetMasterLoadOptions());   // the dialog closed after "Master Reload"
    }
}

}  // namespace morvel
