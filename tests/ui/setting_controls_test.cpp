// The control-table walk with a dialog's own settings table, as a second settings dialog uses it:
// rows without members, defaults written in load order, and OK saving each control's own value.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "morvel/settings/settings.h"
#include "morvel/ui/resource.h"
#include "morvel/ui/setting_controls.h"
#include "table_dialog.h"
#include "ui_fixture.h"

namespace {

using morvel::SettingControlKind;
using morvel::SettingControl;

const morvel::SettingDefault kOwnSettings[] = {
    {L"OwnSwitch", L"0", morvel::SettingKind::Switch},
    {L"OwnLength", L"1.5", morvel::SettingKind::Number},
    {L"OwnColor", L"MAINCOLOR04", morvel::SettingKind::Color},
};

// Borrows the main dialog's template; only three of its controls are in the table.
class OwnTableDlg : public TableDlg {
public:
    OwnTableDlg()
        : OwnTableDlg(morvel::ControlTable<3>({SettingControl{2, IDC_TAP_COLOR, SettingControlKind::Color},
                                               SettingControl{0, IDC_IS_BOLT_DRAW, SettingControlKind::Check},
                                               SettingControl{1, IDC_LAYER_BOLT, SettingControlKind::Edit}})) {}
    explicit OwnTableDlg(std::vector<SettingControl> rows)
        : TableDlg(IDD_MORVEL_DIALOG, morvel::SettingControls(L"Own", kOwnSettings, 3, std::move(rows),
                                                              {morvel::EditSaving::OneDecimal,
                                                               morvel::PickSaving::AtOnce})) {}
};

std::wstring Stored(const wchar_t* name) {
    std::wstring text = L"<absent>";
    morvel::ReadSetting(L"Own", name, text);
    return text;
}

using SettingControlsTest = DialogTest;

TEST_F(SettingControlsTest, OwnTableLoadsDefaultsAndSavesEachControlsValue) {
    QueueDialogActions({Click(IDC_IS_BOLT_DRAW), Text(IDC_LAYER_BOLT, "2.25 mm"), Click(IDOK)});
    OwnTableDlg dialog;
    EXPECT_TRUE(dialog.controls_.CoversEachSettingOnce());
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetDlgItemText(IDC_LAYER_BOLT), L"2.25 mm");
    EXPECT_EQ(dialog.controls_.State(0), 1);
    EXPECT_EQ(dialog.controls_.Text(1), L"2.25 mm");
    EXPECT_EQ(Stored(L"OwnColor"), L"MAINCOLOR04");     // written as the default at the opening
    dialog.controls_.Save();
    EXPECT_EQ(Stored(L"OwnSwitch"), L"1");
    EXPECT_EQ(Stored(L"OwnLength"), L"2.3");
    EXPECT_EQ(Stored(L"OwnColor"), L"MAINCOLOR04");
}

TEST_F(SettingControlsTest, PickedColourIsSavedUnderItsOwnSetting) {
    QueueDialogActions({Click(IDC_TAP_COLOR), Click(IDC_MAINCOLOR06), Click(IDOK), Click(IDCANCEL)});
    OwnTableDlg dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(Stored(L"OwnColor"), L"MAINCOLOR06");
    EXPECT_EQ(Stored(L"OwnSwitch"), L"0");
    EXPECT_EQ(Stored(L"OwnLength"), L"1.5");
}

// A setting the table gives no control is read (its default written) with the others, and OK
// keeps it as stored.
TEST_F(SettingControlsTest, ASettingWithoutAControlIsReadAndKept) {
    QueueDialogActions({Click(IDC_IS_BOLT_DRAW), Click(IDOK)});
    OwnTableDlg dialog({SettingControl{0, IDC_IS_BOLT_DRAW, SettingControlKind::Check},
                        SettingControl{1, IDC_LAYER_BOLT, SettingControlKind::Edit}});
    EXPECT_FALSE(dialog.controls_.CoversEachSettingOnce());
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(Stored(L"OwnColor"), L"MAINCOLOR04");
    ASSERT_TRUE(morvel::WriteSetting(L"Own", L"OwnColor", L"MAINCOLOR09"));   // changed elsewhere meanwhile
    EXPECT_TRUE(dialog.controls_.Save());
    EXPECT_EQ(Stored(L"OwnSwitch"), L"1");
    EXPECT_EQ(Stored(L"OwnLength"), L"1.5");
    EXPECT_EQ(Stored(L"OwnColor"), L"MAINCOLOR09");
}

}  // namespace
