// The settings dialog: the 23 settings edited and saved under the registry sub-key "Morvel".
#pragma once

#include <string>
#include <vector>

#include "morvel/settings/settings.h"
#include "morvel/ui/setting_controls.h"
#include "morvel/ui/swatches.h"
#include "platform/dialogs/framework.h"

namespace morvel {

constexpr int kDrawingItemCount = 7;   // Section, Tap, TapDown, CenterLine, Bolt, BoltDown, BoltHead

class MorvelDlg : public CDialog {
public:
    MorvelDlg();
    ~MorvelDlg() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // Saves, in one write, the values that differ from what the dialog opened with and those that
    // were not stored then; a value changed elsewhere meanwhile and not here keeps that change. The
    // caller calls it after an OK with m_SaveOnOk non-zero.
    void SaveToRegistry();

    const std::wstring m_SubKey = L"Morvel";
    int m_SaveOnOk = -1;               // 0 after "Master Reload"

    int m_IsSectionDraw = 0;
    int m_IsNativeColorType = 0;
    int m_IsCenterLine = 0;
    int m_IsBoltDraw = 0;
    int m_IsBoltCommentDraw = 0;

    std::wstring m_CLineThruLen;
    std::wstring m_LayerBolt;
    std::wstring m_Comment1Bolt;
    std::wstring m_Comment2Bolt;

    StaticMainColor m_ColorSwatch[kDrawingItemCount];
    std::wstring m_LTypeName[kDrawingItemCount];

    // One row per setting: which control shows it and which member above holds it.
    const SettingControls& Controls() const { return m_Controls; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(UINT id) override;

private:
    SettingControls m_Controls;
    void UpdateControlStates();
};

}  // namespace morvel
