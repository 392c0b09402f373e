// The extension settings dialog: opened from the settings dialog, its switches, checks and save.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "morvel/settings/extension_settings.h"
#include "morvel/ui/extension_dlg.h"
#include "morvel/ui/morvel_dlg.h"
#include "morvel/ui/resource.h"
#include "morvel/ui/setting_controls.h"
#include "morvel/ui/ui_resources.h"
#include "platform/system/system.h"
#include "table_dialog.h"
#include "ui_fixture.h"

namespace {

using morvel::ExtensionDlg;

std::wstring Stored(const wchar_t* name) {
    // The marker stays in place when ReadSetting finds no value, so a test can tell a setting that
    // was never written from one stored as an empty text.
    std::wstring text = L"<absent>";
    morvel::ReadSetting(morvel::kExtensionSubKey, name, text);
    return text;
}

// The assertion needs a void function, and its failure returns from this helper only: the calling
// test runs on with the value unset.
void Store(const wchar_t* name, const wchar_t* text) {
    ASSERT_TRUE(morvel::WriteSetting(morvel::kExtensionSubKey, name, text));
}

// The controls of the joint check that the two switches can grey, labels included. Disabled()
// looks at these ids and no others, so a new dependent control has to be added here before the
// tests below notice it.
const std::vector<int> kGreyable = {IDC_EXT_IS_JOINT_CHECK_MESSAGE_BOX, IDC_EXT_IS_JOINT_CHECK_MARKER,
                                    IDC_EXT_LAYER_JOINT_CHECK_LABEL,   IDC_EXT_LAYER_JOINT_CHECK,
                                    IDC_EXT_ENGAGEMENT_FACTOR_LABEL,   IDC_EXT_ENGAGEMENT_FACTOR};

// Asks the dialog object after DoModal has returned, so the result is the state in which the last
// action left the controls.
std::set<int> Disabled(const ExtensionDlg& dialog) {
    std::set<int> disabled;
    for (const int id : kGreyable)
        if (!dialog.IsDlgItemEnabled(id)) disabled.insert(id);
    return disabled;
}

using ExtensionDlgTest = DialogTest;

TEST_F(ExtensionDlgTest, TheSettingsDialogsButtonOpensItAndItWritesItsDefaults) {
    // The queue feeds whichever dialog is open. The button click opens the inner dialog, the first
    // Cancel closes that one and the second closes the settings dialog.
    QueueDialogActions({Click(IDC_EXTENSION_SETTINGS), Click(IDCANCEL), Click(IDCANCEL)});
    morvel::MorvelDlg main;
    EXPECT_EQ(main.DoModal(), IDCANCEL);
    // The events nest: the settings dialog 12017 opens first, 12100 opens inside it, and both
    // close with 2, which is IDCANCEL.
    const std::vector<std::string> dialogs = {"dialogOpened 12017", "dialogOpened 12100", "dialogClosed 2",
                                              "dialogClosed 2"};
    EXPECT_EQ(EventLines(), dialogs);
    // Both dialogs were cancelled, so these texts can only come from opening the dialog, which
    // writes the defaults of absent settings without waiting for OK.
    for (int i = 0; i < morvel::kExtensionSettingCount; ++i) {
        const morvel::SettingDefault& row = morvel::ExtensionSettingDefaults[i];
        EXPECT_EQ(Stored(row.name), row.text) << platform::ToUtf8(row.name);
    }
}

TEST_F(ExtensionDlgTest, OpensWithTheStoredValues) {
    // These three texts differ from the defaults (marker off, layer 89, factor 1.0), so finding
    // them in the controls proves that they were read from the registry.
    Store(L"IsJointCheckMarker", L"1");
    Store(L"mLayerJointCheck", L"120");
    Store(L"mJointEngagementFactor", L"1.50");
    ExtensionDlg dialog;
    // No action is queued here: a dialog that runs out of actions ends as if cancelled.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.IsDlgButtonChecked(IDC_EXT_IS_JOINT_CHECK), BST_CHECKED);
    EXPECT_EQ(dialog.IsDlgButtonChecked(IDC_EXT_IS_JOINT_CHECK_MESSAGE_BOX), BST_UNCHECKED);
    EXPECT_EQ(dialog.IsDlgButtonChecked(IDC_EXT_IS_JOINT_CHECK_MARKER), BST_CHECKED);
    EXPECT_EQ(dialog.IsDlgButtonChecked(IDC_EXT_IS_MASTER_BLOCK_READ), BST_CHECKED);
    EXPECT_EQ(dialog.IsDlgButtonChecked(IDC_EXT_IS_MASTER_AUDIT), BST_UNCHECKED);
    EXPECT_EQ(dialog.GetDlgItemText(IDC_EXT_LAYER_JOINT_CHECK), L"120");
    // The edit shows the stored text as it is. A trip through a number would be free to drop the
    // second decimal of 1.50.
    EXPECT_EQ(dialog.GetDlgItemText(IDC_EXT_ENGAGEMENT_FACTOR), L"1.50");
    // The joint check is on by default and the marker was stored as on, so the enabling rules,
    // already applied on opening, leave nothing grey.
    EXPECT_TRUE(Disabled(dialog).empty());
}

TEST_F(ExtensionDlgTest, SwitchesGreyWhatDependsOnThem) {
    // The state without clicks: the check is on and the marker switch off, which greys the marker
    // layer's label and edit but leaves the message box switch and the factor enabled.
    const std::set<int> markerOff = {IDC_EXT_LAYER_JOINT_CHECK_LABEL, IDC_EXT_LAYER_JOINT_CHECK};
    const std::set<int> all(kGreyable.begin(), kGreyable.end());
    struct Row {
        const char* name;
        std::vector<int> clicks;
        std::set<int> disabled;
    };
    // A control is enabled when the whole chain above it is on. In the fifth row the marker goes
    // on, the check goes off and greys all six, then comes on again; the marker is still checked,
    // so its layer returns too.
    const std::vector<Row> rows = {
        {"defaults: the marker layer waits for the marker switch", {}, markerOff},
        {"markers on enable their layer", {IDC_EXT_IS_JOINT_CHECK_MARKER}, {}},
        {"check off greys everything of the check", {IDC_EXT_IS_JOINT_CHECK}, all},
        {"check off greys the layer although markers are on",
         {IDC_EXT_IS_JOINT_CHECK_MARKER, IDC_EXT_IS_JOINT_CHECK},
         all},
        {"check on again restores what the marker switch calls for",
         {IDC_EXT_IS_JOINT_CHECK_MARKER, IDC_EXT_IS_JOINT_CHECK, IDC_EXT_IS_JOINT_CHECK},
         {}},
        {"master switches grey nothing", {IDC_EXT_IS_MASTER_AUDIT, IDC_EXT_IS_MASTER_BLOCK_READ}, markerOff},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<DialogAction> actions;
        for (const int id : row.clicks) actions.push_back(Click(id));
        QueueDialogActions(actions);
        // A new dialog for each row, closed without OK: the clicks are not saved, so the next row
        // starts from the defaults again.
        ExtensionDlg dialog;
        dialog.DoModal();
        EXPECT_EQ(Disabled(dialog), row.disabled);
    }
}

TEST_F(ExtensionDlgTest, OkSavesOnlyWhatChangedInOneWrite) {
    morvel::LoadExtensionSettings();
    // The marker switch is clicked first because the layer edit is grey until then. The blanks
    // around 91 are typed on purpose: the stored text must come out as "91".
    QueueDialogActions({Click(IDC_EXT_IS_JOINT_CHECK_MARKER), Text(IDC_EXT_LAYER_JOINT_CHECK, " 91 "),
                        Text(IDC_EXT_ENGAGEMENT_FACTOR, "1.25"), Click(IDC_EXT_IS_MASTER_BLOCK_READ), Click(IDOK)});
    ExtensionDlg dialog;
    // OK only closes the dialog with the new values held in it. The registry is written by
    // SaveToRegistry below, which leaves room for a change from elsewhere in between.
    ASSERT_EQ(dialog.DoModal(), IDOK);
    // Changed elsewhere while the dialog was open and not here: that change stays.
    Store(L"IsMasterAudit", L"1");
    EXPECT_TRUE(dialog.SaveToRegistry());
    EXPECT_EQ(Stored(L"IsJointCheck"), L"1");
    EXPECT_EQ(Stored(L"IsJointCheckMarker"), L"1");
    EXPECT_EQ(Stored(L"mLayerJointCheck"), L"91");
    EXPECT_EQ(Stored(L"mJointEngagementFactor"), L"1.25");
    // This switch is on by default, so the single click turned it off.
    EXPECT_EQ(Stored(L"IsMasterBlockRead"), L"0");
    // The dialog still holds this switch as off. Writing every control back would put 0 over the 1
    // stored meanwhile; comparing with the values at opening avoids that.
    EXPECT_EQ(Stored(L"IsMasterAudit"), L"1");
    EXPECT_EQ(Stored(L"IsSectionDraw"), L"<absent>");   // the main key is not touched
}

// The preset buttons choose the main settings' seven line types; OK saves them under the main key
// with the drafting standard's keys or the defaults, Cancel saves nothing.
TEST_F(ExtensionDlgTest, ThePresetButtonsSetTheMainLineTypesOnOk) {
    // Reads under the main key, unlike Stored(), which looks under the extension's key.
    const auto main = [](const wchar_t* name) {
        std::wstring text = L"<absent>";
        morvel::ReadSetting(L"Morvel", name, text);
        return text;
    };
    // The three arrays run in parallel: names[i] is the setting that must hold standard[i] or
    // defaults[i] after the matching button. They differ at the tapped hole's lower line, the
    // centre line and the bolt head.
    const wchar_t* const names[] = {L"mLTypeNameSection", L"mLTypeNameTap", L"mLTypeNameTapDown", L"mLTypeNameCenterLine",
                                    L"mLTypeNameBolt", L"mLTypeNameBoltDown", L"mLTypeNameBoltHead"};
    // LINETYPE01 is solid, LINETYPE06 the long chain (the line-type table's host codes 0 and 2).
    const wchar_t* const standard[] = {L"LINETYPE01", L"LINETYPE01", L"LINETYPE01", L"LINETYPE06",
                                       L"LINETYPE01", L"LINETYPE01", L"LINETYPE01"};
    const wchar_t* const defaults[] = {L"LINETYPE01", L"LINETYPE01", L"LINETYPE05", L"LINETYPE02",
                                       L"LINETYPE01", L"LINETYPE01", L"LINETYPE05"};
    // A preset click is only a pending choice, which Cancel drops. The check after it also shows
    // that opening this dialog does not write the main key's defaults.
    QueueDialogActions({Click(IDC_EXT_PRESET_STANDARD), Click(IDCANCEL)});
    {
        ExtensionDlg dialog;
        ASSERT_EQ(dialog.DoModal(), IDCANCEL);
    }
    for (const wchar_t* name : names) EXPECT_EQ(main(name), L"<absent>");
    // Both buttons are pressed before OK, and the later one decides: the standard's names are
    // expected, with no trace of the defaults.
    QueueDialogActions({Click(IDC_EXT_PRESET_DEFAULTS), Click(IDC_EXT_PRESET_STANDARD), Click(IDOK)});
    {
        ExtensionDlg dialog;
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_TRUE(dialog.SaveToRegistry());
    }
    for (int i = 0; i < 7; ++i) EXPECT_EQ(main(names[i]), standard[i]) << platform::ToUtf8(names[i]);
    // Loads the names just saved and checks the codes they turn into: LINETYPE06 gives 2 for the
    // centre line, LINETYPE01 gives 0.
    ASSERT_TRUE(morvel::LoadSettings());
    EXPECT_EQ(morvel::SectionSettings.mLTypeNameCenterLine, 2);
    EXPECT_EQ(morvel::SectionSettings.mLTypeNameTapDown, 0);
    // The way back: the keys now exist with the standard's names, so the defaults have to be
    // written over them. The centre line, for instance, goes from LINETYPE06 to LINETYPE02.
    QueueDialogActions({Click(IDC_EXT_PRESET_DEFAULTS), Click(IDOK)});
    {
        ExtensionDlg dialog;
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_TRUE(dialog.SaveToRegistry());
    }
    for (int i = 0; i < 7; ++i) EXPECT_EQ(main(names[i]), defaults[i]) << platform::ToUtf8(names[i]);
}

TEST_F(ExtensionDlgTest, AValueOutsideItsRangeKeepsTheDialogOpenWithAMessage) {
    struct Case {
        const char* control;
        int id;
        const char* text;
    };
    // Each limit is broken in its own way. "1,5" fails because the decimal sign is a point, and
    // "89.5" because a layer is a whole number.
    const Case cases[] = {
        {"factor above its range", IDC_EXT_ENGAGEMENT_FACTOR, "10.5"},
        {"factor not a number", IDC_EXT_ENGAGEMENT_FACTOR, "1,5"},
        {"negative layer", IDC_EXT_LAYER_JOINT_CHECK, "-1"},
        {"layer with decimals", IDC_EXT_LAYER_JOINT_CHECK, "89.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        // The events gather over the whole test, so they are emptied for each case; otherwise the
        // box count would grow from case to case.
        events_.clear();
        // The marker switch enables the layer edit, so that its text is checked at all. The
        // refused OK leaves the dialog open and the Cancel behind it ends the run; had OK closed
        // the dialog, DoModal would return IDOK.
        QueueDialogActions({Click(IDC_EXT_IS_JOINT_CHECK_MARKER), Text(c.id, c.text), Click(IDOK), Click(IDCANCEL)});
        ExtensionDlg dialog;
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        std::size_t boxes = 0;
        for (const qev::TranscriptEvent& e : events_)
            if (e.kind == "frameworkMessageBox") {
                ++boxes;
                // The message has to name the refused setting by its registry name.
                EXPECT_NE(e.text.find(c.id == IDC_EXT_LAYER_JOINT_CHECK ? "mLayerJointCheck" : "mJointEngagementFactor"),
                          std::string::npos)
                    << e.text;
            }
        EXPECT_EQ(boxes, 1u);
        // The defaults written on opening are still there. The marker click was not saved either,
        // so the next case again starts with it off and its click turns it on.
        EXPECT_EQ(Stored(L"mJointEngagementFactor"), L"1.0");
        EXPECT_EQ(Stored(L"mLayerJointCheck"), L"89");
    }
    // A greyed edit holding a bad stored text does not keep OK from saving the rest.
    Store(L"mLayerJointCheck", L"-5");
    // The marker switch is off here, so the layer edit is grey and its -5 is not checked. The same
    // text in an enabled edit would be refused like the -1 above.
    QueueDialogActions({Click(IDC_EXT_IS_MASTER_AUDIT), Click(IDOK)});
    ExtensionDlg dialog;
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(dialog.SaveToRegistry());
    EXPECT_EQ(Stored(L"IsMasterAudit"), L"1");
    // The bad text was not changed in the dialog, so the save leaves it as stored.
    EXPECT_EQ(Stored(L"mLayerJointCheck"), L"-5");
}

// Colour and line-type rows, which features to come add: a probe dialog of its own over the same
// table walk, its keys picked with the settings dialog's pickers and saved by OK.
constexpr UINT kProbeTemplate = 990;
constexpr int kProbeColor = 501;
constexpr int kProbeLineType = 502;
// The control table below refers to these rows by index, 0 for the colour and 1 for the line type,
// so their order must match it.
const morvel::SettingDefault kProbeRows[] = {{L"ProbeColor", L"MAINCOLOR03", morvel::SettingKind::Color},
                                             {L"ProbeLineType", L"LINETYPE05", morvel::SettingKind::LineType}};

class ProbeDlg : public TableDlg {
public:
    // PickSaving::WithSave holds a picked value back until Save() is called. The settings dialog
    // differs: there a picked colour is stored as soon as its picker closes with OK.
    ProbeDlg()
        : TableDlg(kProbeTemplate,
                   morvel::SettingControls(L"Probe", kProbeRows, 2,
                                           {{0, kProbeColor, morvel::SettingControlKind::Color, 0},
                                            {1, kProbeLineType, morvel::SettingControlKind::LineType, 0}},
                                           {morvel::EditSaving::AsLoadReadsIt, morvel::PickSaving::WithSave})) {}
};

TEST_F(ExtensionDlgTest, ColourAndLineTypeRowsArePickedAndSavedByOk) {
    morvel::AddModuleResources();
    DialogTemplate probe;
    probe.id = kProbeTemplate;
    probe.caption = L"probe";
    probe.cx = 120;
    probe.cy = 60;
    probe.controls = {{kProbeColor, ControlKind::NotifyStatic, L"", 10, 10, 20, 18},
                      {kProbeLineType, ControlKind::BitmapStatic, L"", 40, 10, 16, 14},
                      {IDOK, ControlKind::DefPushButton, L"OK", 10, 40, 40, 14},
                      {IDCANCEL, ControlKind::PushButton, L"Cancel", 60, 40, 40, 14}};
    AddDialogTemplate(probe);
    const auto stored = [](const wchar_t* name) {
        std::wstring text = L"<absent>";
        morvel::ReadSetting(L"Probe", name, text);
        return text;
    };
    {
        ProbeDlg dialog;
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        // Opening also puts the picture of the stored line type into the control, here the default
        // of the row.
        EXPECT_EQ(dialog.GetDlgItemBitmap(kProbeLineType), unsigned{IDB_LINETYPE05});
        EXPECT_EQ(stored(L"ProbeColor"), L"MAINCOLOR03");   // defaults written on opening
    }
    // Picked, then cancelled: nothing saved.
    QueueDialogActions({Click(kProbeColor), Click(IDC_MAINCOLOR06), Click(IDOK), Click(IDCANCEL)});
    {
        // The queued OK belongs to the colour picker and the Cancel to the probe dialog, so the
        // pick was accepted but never saved.
        ProbeDlg dialog;
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    }
    EXPECT_EQ(stored(L"ProbeColor"), L"MAINCOLOR03");
    // Picked in both pickers (the line-type picker cancelled once), then OK.
    QueueDialogActions({Click(kProbeColor), Click(IDC_MAINCOLOR06), Click(IDOK), Click(kProbeLineType),
                        Click(IDC_LINETYPE02), Click(IDCANCEL), Click(kProbeLineType), Click(IDC_LINETYPE02),
                        Click(IDOK), Click(IDOK)});
    ProbeDlg dialog;
    ASSERT_EQ(dialog.DoModal(), IDOK);
    // The picture follows the accepted pick before anything is saved. The picker's cancelled first
    // round does not prevent the second one from taking effect.
    EXPECT_EQ(dialog.GetDlgItemBitmap(kProbeLineType), unsigned{IDB_LINETYPE02});
    EXPECT_TRUE(dialog.controls_.Save());
    EXPECT_EQ(stored(L"ProbeColor"), L"MAINCOLOR06");
    EXPECT_EQ(stored(L"ProbeLineType"), L"LINETYPE02");
}

}  // namespace

// The hole notes' group: each layer waits for its switch, the size and style serve both and never
// grey, OK saves what the clicks and texts changed, and a size outside its range is refused.
TEST_F(ExtensionDlgTest, TheHoleNotesGroupGreysSavesAndRefusesItsValues) {
    // The size, its label and the words switch are listed although they should never grey: if one
    // did, it would turn up in the result and fail the comparison.
    const std::vector<int> group = {IDC_EXT_LAYER_HOLE_NOTE_LABEL, IDC_EXT_LAYER_HOLE_NOTE,
                                    IDC_EXT_HOLE_NOTE_CHAR_SIZE_LABEL, IDC_EXT_HOLE_NOTE_CHAR_SIZE,
                                    IDC_EXT_IS_HOLE_NOTE_WORDS, IDC_EXT_LAYER_HOLE_CHART_LABEL,
                                    IDC_EXT_LAYER_HOLE_CHART, IDC_EXT_IS_HOLE_CHART_DATUM_FIRST_HOLE};
    // Disabled() knows only the joint check's controls, so this group needs a collector of its
    // own.
    const auto disabled = [&group](const ExtensionDlg& dialog) {
        std::set<int> ids;
        for (const int id : group)
            if (!dialog.IsDlgItemEnabled(id)) ids.insert(id);
        return ids;
    };
    const std::set<int> noteLayer = {IDC_EXT_LAYER_HOLE_NOTE_LABEL, IDC_EXT_LAYER_HOLE_NOTE};
    const std::set<int> chartOnes = {IDC_EXT_LAYER_HOLE_CHART_LABEL, IDC_EXT_LAYER_HOLE_CHART,
                                     IDC_EXT_IS_HOLE_CHART_DATUM_FIRST_HOLE};
    std::set<int> both = noteLayer;
    both.insert(chartOnes.begin(), chartOnes.end());
    struct Row {
        const char* name;
        std::vector<int> clicks;
        std::set<int> disabled;
    };
    // The two switches are independent: turning one on frees its own controls and leaves the
    // other's grey.
    const std::vector<Row> rows = {
        {"defaults: both layers and the datum wait for their switches", {}, both},
        {"notes on", {IDC_EXT_IS_HOLE_NOTE}, chartOnes},
        {"chart on", {IDC_EXT_IS_HOLE_CHART}, noteLayer},
        {"both on", {IDC_EXT_IS_HOLE_NOTE, IDC_EXT_IS_HOLE_CHART}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<DialogAction> actions;
        for (const int id : row.clicks) actions.push_back(Click(id));
        QueueDialogActions(actions);
        ExtensionDlg dialog;
        dialog.DoModal();
        EXPECT_EQ(disabled(dialog), row.disabled);
    }

    events_.clear();
    // 0.05 lies below the smallest size allowed, so OK is refused and the Cancel behind it closes
    // the dialog.
    QueueDialogActions({Click(IDC_EXT_IS_HOLE_NOTE), Text(IDC_EXT_HOLE_NOTE_CHAR_SIZE, "0.05"), Click(IDOK),
                        Click(IDCANCEL)});
    {
        ExtensionDlg dialog;
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    }
    std::size_t boxes = 0;
    // Counts only boxes that name the size setting, so a message about another value would not
    // satisfy the test.
    for (const qev::TranscriptEvent& e : events_)
        if (e.kind == "frameworkMessageBox" && e.text.find("mHoleNoteCharSize") != std::string::npos) ++boxes;
    EXPECT_EQ(boxes, 1u);

    morvel::LoadExtensionSettings();
    // Each layer's switch is clicked before anything that depends on it, because those controls
    // are grey by default.
    QueueDialogActions({Click(IDC_EXT_IS_HOLE_NOTE), Text(IDC_EXT_LAYER_HOLE_NOTE, "95"),
                        Text(IDC_EXT_HOLE_NOTE_CHAR_SIZE, "2.5"), Click(IDC_EXT_IS_HOLE_NOTE_WORDS),
                        Click(IDC_EXT_IS_HOLE_CHART), Click(IDC_EXT_IS_HOLE_CHART_DATUM_FIRST_HOLE), Click(IDOK)});
    ExtensionDlg dialog;
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(dialog.SaveToRegistry());
    EXPECT_EQ(Stored(L"IsHoleNote"), L"1");
    EXPECT_EQ(Stored(L"mLayerHoleNote"), L"95");
    EXPECT_EQ(Stored(L"mHoleNoteCharSize"), L"2.5");
    EXPECT_EQ(Stored(L"IsHoleNoteWords"), L"1");
    EXPECT_EQ(Stored(L"IsHoleChart"), L"1");
    // The chart's layer was enabled but nothing was typed into it, so it keeps its default of 91.
    EXPECT_EQ(Stored(L"mLayerHoleChart"), L"91");
    EXPECT_EQ(Stored(L"IsHoleChartDatumFirstHole"), L"1");
}
