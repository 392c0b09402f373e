// The settings dialog against a registry file: opening, enabling rules, saving, and the pickers.
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "morvel/settings/settings.h"
#include "morvel/geometry/number_text.h"
#include "morvel/ui/morvel_dlg.h"
#include "morvel/ui/resource.h"
#include "ui_fixture.h"

namespace {

using morvel::MorvelDlg;

std::wstring Stored(const wchar_t* name) {
    // Remains when nothing is stored under the name, which keeps a missing value apart from a
    // stored empty text such as the emptied comment below.
    std::wstring text = L"<absent>";
    morvel::ReadSetting(L"Morvel", name, text);
    return text;
}

void Store(const wchar_t* name, const wchar_t* text) { ASSERT_TRUE(morvel::WriteSetting(L"Morvel", name, text)); }

// Every control id of the settings template.
const std::vector<int> kAllControls = {
    12022, 12024, 12027, 12023, 12025, 12026, 12032, 12028, 12030, 12031, 12044, 12041, 12042, 12043,
    12016, 12045, 12046, 12047, 12004, 12048, 12000, 12021, 12061, 12001, 12052, 12049, 12050, 12051,
    12056, 12053, 12054, 12055, 12060, 12057, 12058, 12059, 12017, 12005, 12007, 12006, 12008, 12002,
    12003, 1,     2};

std::set<int> DisabledControls(const MorvelDlg& dialog) {
    std::set<int> disabled;
    for (const int id : kAllControls) {
        // Guards the list itself: an id that the template does not have fails here instead of
        // passing for a grey or an enabled control.
        EXPECT_TRUE(dialog.HasDlgItem(id)) << id;
        if (!dialog.IsDlgItemEnabled(id)) disabled.insert(id);
    }
    return disabled;
}

// What the command does with the closed dialog.
INT_PTR RunAsTheCommandDoes(MorvelDlg& dialog) {
    // DoModal alone writes none of the typed values; the save is a separate step of the caller.
    // Tests that need control over the moment of saving call the two themselves.
    const INT_PTR result = dialog.DoModal();
    // m_SaveOnOk starts at -1, which counts as yes. The master reload button sets it to 0 and
    // closes with IDOK, so the result alone does not tell whether to save.
    if (result == IDOK && dialog.m_SaveOnOk != 0) dialog.SaveToRegistry();
    return result;
}

using MorvelDlgTest = DialogTest;

TEST_F(MorvelDlgTest, OpensWithDefaultsAndWritesThemWhenAbsent) {
    MorvelDlg dialog;
    EXPECT_EQ(dialog.m_SaveOnOk, -1);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // The dialog was cancelled, so the defaults must have been written on opening.
    for (const morvel::SettingDefault& d : morvel::SettingDefaults) {
        SCOPED_TRACE(platform::ToUtf8(d.name));
        EXPECT_EQ(Stored(d.name), d.text);
    }
    EXPECT_EQ(dialog.IsDlgButtonChecked(IDC_IS_SECTION_DRAW), BST_CHECKED);
    EXPECT_EQ(dialog.IsDlgButtonChecked(IDC_IS_NATIVE_COLOR_TYPE), BST_UNCHECKED);
    EXPECT_EQ(dialog.IsDlgButtonChecked(IDC_IS_CENTER_LINE), BST_CHECKED);
    EXPECT_EQ(dialog.IsDlgButtonChecked(IDC_IS_BOLT_DRAW), BST_CHECKED);
    EXPECT_EQ(dialog.IsDlgButtonChecked(IDC_IS_BOLT_COMMENT_DRAW), BST_CHECKED);
    EXPECT_EQ(dialog.GetDlgItemText(IDC_CLINE_THRU_LEN), L"2.0");
    EXPECT_EQ(dialog.GetDlgItemText(IDC_LAYER_BOLT), L"88");
    EXPECT_EQ(dialog.GetDlgItemText(IDC_COMMENT1_BOLT), L"M");
    EXPECT_EQ(dialog.GetDlgItemText(IDC_COMMENT2_BOLT), L"X");
    // The section, centre line, bolt and annotation switches start on and native colour starts
    // off, which is the one combination that greys nothing.
    EXPECT_TRUE(DisabledControls(dialog).empty());
    // The swatches are indexed in the order section, tap, tap down, centre line, so 3 is the
    // centre line's.
    EXPECT_EQ(dialog.m_ColorSwatch[3].m_ColorName, L"MAINCOLOR08");
    EXPECT_EQ(dialog.GetDlgItemBitmap(IDC_SECTION_LTYPE), unsigned{IDB_LINETYPE01});
    EXPECT_EQ(dialog.GetDlgItemBitmap(IDC_TAP_DOWN_LTYPE), unsigned{IDB_LINETYPE05});
    EXPECT_EQ(dialog.GetDlgItemBitmap(IDC_CENTER_LINE_LTYPE), unsigned{IDB_LINETYPE02});
}

TEST_F(MorvelDlgTest, OpensWithStoredTextsAsStored) {
    // The text is shown raw, unit and second decimal included. It is brought to one decimal only
    // when the overrun is saved.
    Store(L"mCLineThruLen", L"3.50 mm");
    // "yes" does not count as on. The box opens unchecked, and the enabling rules then grey the
    // bolt layer, just as after a click.
    Store(L"IsBoltDraw", L"yes");
    Store(L"mLTypeNameBolt", L"NOSUCHTYPE");
    MorvelDlg dialog;
    dialog.DoModal();
    EXPECT_EQ(dialog.GetDlgItemText(IDC_CLINE_THRU_LEN), L"3.50 mm");
    EXPECT_EQ(dialog.IsDlgButtonChecked(IDC_IS_BOLT_DRAW), BST_UNCHECKED);
    EXPECT_FALSE(dialog.IsDlgItemEnabled(IDC_LAYER_BOLT));
    // A line type without a picture of its own is shown with that of LINETYPE01, while the stored
    // name stays as it was.
    EXPECT_EQ(dialog.GetDlgItemBitmap(IDC_BOLT_LTYPE), unsigned{IDB_LINETYPE01});
    EXPECT_EQ(Stored(L"mLTypeNameBolt"), L"NOSUCHTYPE");
}

TEST_F(MorvelDlgTest, CheckboxesEnableAndGreyTheirControls) {
    // The groups are built up from the parts that one switch greys, so that a row's expected set
    // is the union of the rules in force.
    const std::set<int> nativeLabels = {12023, 12027, 12028, 12032, 12041, 12044};
    const std::set<int> centreLine = {12045, 12048, 12000};
    const std::set<int> comment = {12005, 12007, 12006, 12008};
    // The section switch also greys the two checkboxes under it, 12024 for native colour and 12016
    // for the centre line, besides what each of them controls.
    std::set<int> sectionOff = {12024, 12016};
    sectionOff.insert(nativeLabels.begin(), nativeLabels.end());
    sectionOff.insert(centreLine.begin(), centreLine.end());
    // Holds the annotation checkbox 12017 as well, and the comment controls are added to it: with
    // the bolt off they are grey whatever the annotation box says.
    std::set<int> boltOff = {12052, 12049, 12053, 12056, 12057, 12060, 12061, 12001, 12017};
    boltOff.insert(comment.begin(), comment.end());
    std::set<int> nativeAndNoCentre = nativeLabels;
    nativeAndNoCentre.insert(centreLine.begin(), centreLine.end());

    struct Row {
        const char* name;
        std::vector<int> clicks;
        std::set<int> disabled;
    };
    // The expected sets follow from the clicks. In the fifth row the section goes off, which greys
    // 12024, so its click is lost; with the section on again nothing is grey. Had the click
    // counted, the native colour labels would be grey.
    const std::vector<Row> rows = {
        {"native colour greys the labels of items 1 to 3 only", {12024}, nativeLabels},
        {"centre line off greys its label, the overrun label and edit", {12016}, centreLine},
        {"section off greys the section group but master button, swatches and fields", {12022}, sectionOff},
        {"section on again restores what native colour and centre line call for",
         {12024, 12016, 12022, 12022},
         nativeAndNoCentre},
        {"a greyed checkbox ignores clicks", {12022, 12024, 12022}, {}},
        {"annotation off greys the annotation row", {12017}, comment},
        {"bolt off greys the annotation edits although annotation stays checked", {12021}, boltOff},
        {"bolt on again enables them", {12021, 12021}, {}},
        {"bolt on again keeps annotation off", {12017, 12021, 12021}, comment},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<DialogAction> actions;
        for (const int id : row.clicks) actions.push_back(Click(id));
        QueueDialogActions(actions);
        // Each row gets a new dialog and cancels it, so no click reaches the registry and every
        // row starts from the defaults.
        MorvelDlg dialog;
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_EQ(DisabledControls(dialog), row.disabled);
    }
}

TEST_F(MorvelDlgTest, OkSavesWhatWasTyped) {
    // The edits are treated differently on saving. The overrun is a number and is reformatted,
    // 12.34 to 12.3; the layer and the comments are stored exactly as typed, so "9x", the empty
    // text and the blanks around X survive.
    QueueDialogActions({Text(IDC_CLINE_THRU_LEN, "12.34"), Text(IDC_LAYER_BOLT, "9x"), Text(IDC_COMMENT1_BOLT, ""),
                        Text(IDC_COMMENT2_BOLT, " X "), Click(IDC_IS_NATIVE_COLOR_TYPE), Click(IDC_IS_CENTER_LINE),
                        Click(IDOK)});
    MorvelDlg dialog;
    EXPECT_EQ(RunAsTheCommandDoes(dialog), IDOK);
    EXPECT_EQ(Stored(L"IsSectionDraw"), L"1");
    EXPECT_EQ(Stored(L"IsNativeColorType"), L"1");
    EXPECT_EQ(Stored(L"IsCenterLine"), L"0");
    EXPECT_EQ(Stored(L"mCLineThruLen"), L"12.3");
    EXPECT_EQ(Stored(L"mLayerBolt"), L"9x");
    EXPECT_EQ(Stored(L"mComment1Bolt"), L"");
    EXPECT_EQ(Stored(L"mComment2Bolt"), L" X ");
    // A setting that was not touched still has the default written on opening.
    EXPECT_EQ(Stored(L"m_ColorBoltHead"), L"MAINCOLOR02");
}

TEST_F(MorvelDlgTest, OverrunIsSavedWithOneDecimal) {
    struct Row {
        const char* typed;
        const wchar_t* saved;
    };
    // The number at the start of the text counts and the rest is ignored, so "3.5mm" gives 3.5. A
    // text without one gives 0.0. A tie goes up: 2.25 becomes 2.3.
    const Row rows[] = {{"2", L"2.0"}, {"12.34", L"12.3"}, {"2.25", L"2.3"}, {"abc", L"0.0"}, {"", L"0.0"},
                        {"3.5mm", L"3.5"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        QueueDialogActions({Text(IDC_CLINE_THRU_LEN, row.typed), Click(IDOK)});
        MorvelDlg dialog;
        EXPECT_EQ(RunAsTheCommandDoes(dialog), IDOK);
        EXPECT_EQ(Stored(L"mCLineThruLen"), row.saved);
    }
}

TEST_F(MorvelDlgTest, CancelAndCloseSaveNothing) {
    struct Row {
        const char* name;
        std::vector<DialogAction> closing;
    };
    const std::vector<Row> rows = {
        {"Cancel button", {Click(IDCANCEL)}},
        {"caption close button", {}},
        {"Enter and Escape are swallowed", {Key("enter"), Key("escape")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Put back for each row, so that a value saved by mistake in one row cannot hide or cause
        // a failure in the next.
        Store(L"mLayerBolt", L"5");
        Store(L"IsBoltDraw", L"1");
        QueueDialogActions({Text(IDC_LAYER_BOLT, "77"), Click(IDC_IS_BOLT_DRAW)});
        // Adds to the actions queued just before. With an empty list the dialog simply runs out of
        // actions, which acts as the caption's close button. The keys of the last row do not close
        // it, so that row ends the same way.
        QueueDialogActions(row.closing);
        MorvelDlg dialog;
        EXPECT_EQ(RunAsTheCommandDoes(dialog), IDCANCEL);
        EXPECT_EQ(Stored(L"mLayerBolt"), L"5");
        EXPECT_EQ(Stored(L"IsBoltDraw"), L"1");
    }
}

TEST_F(MorvelDlgTest, MasterReloadClosesWithOkAndSavesNothing) {
    Store(L"mLayerBolt", L"5");
    // The Cancel is there as a probe: the reload button closes the dialog by itself, so this click
    // must still be waiting at the end.
    QueueDialogActions({Text(IDC_LAYER_BOLT, "77"), Click(IDC_MASTER_RELOAD), Click(IDCANCEL)});
    MorvelDlg dialog;
    EXPECT_EQ(RunAsTheCommandDoes(dialog), IDOK);
    // This is what keeps the typed 77 out of the registry although the dialog returned IDOK.
    EXPECT_EQ(dialog.m_SaveOnOk, 0);
    EXPECT_EQ(Stored(L"mLayerBolt"), L"5");
    EXPECT_EQ(PendingDialogActions(), 1u);
}

// Two dialogs open on one registry (two host processes): the second opens before the first saves.
TEST_F(MorvelDlgTest, TwoOpenDialogsKeepEachOthersChanges) {
    struct Row {
        const char* name;
        bool firstSavesFirst;
        const char* secondLayer;     // what the second dialog types into the bolt layer
        const wchar_t* layer;        // the bolt layer stored at the end
    };
    // The layer starts at its default. When only the first dialog types 7, the second must not
    // write back the old layer it opened with, in either order. When both change it, the last
    // write stays: 7 then 9 gives 9, and 9 then 7 gives 7.
    const Row rows[] = {
        {"first saves first", true, nullptr, L"7"},
        {"second saves first", false, nullptr, L"7"},
        {"both change one value: the later save wins", true, "9", L"9"},
        {"both change one value, other order", false, "9", L"7"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A registry file of its own for each row, so that both dialogs open on the defaults and
        // not on what the previous row saved.
        platform::UseRegistryFile((folder_ / (std::string(row.name) + ".reg")).string());
        Store(L"mComment2Bolt", L"X");
        QueueDialogActions({Text(IDC_LAYER_BOLT, "7"), Click(IDOK)});
        MorvelDlg first;
        // DoModal is called directly and not through RunAsTheCommandDoes, because the save has to
        // wait until the second dialog has opened with the old values.
        ASSERT_EQ(first.DoModal(), IDOK);
        std::vector<DialogAction> second_actions = {Text(IDC_COMMENT1_BOLT, "W"), Click(IDC_IS_CENTER_LINE)};
        // A null text means that the second dialog leaves the bolt layer alone.
        if (row.secondLayer != nullptr) second_actions.push_back(Text(IDC_LAYER_BOLT, row.secondLayer));
        second_actions.push_back(Click(IDOK));
        QueueDialogActions(second_actions);
        MorvelDlg second;
        ASSERT_EQ(second.DoModal(), IDOK);
        // A value neither dialog touched, changed elsewhere meanwhile, survives both saves.
        Store(L"mComment2Bolt", L"x-other");
        if (row.firstSavesFirst) {
            first.SaveToRegistry();
            second.SaveToRegistry();
        } else {
            second.SaveToRegistry();
            first.SaveToRegistry();
        }
        EXPECT_EQ(Stored(L"mLayerBolt"), row.layer);
        // The second dialog's own changes must arrive in both orders; a first dialog saving last
        // must not undo them with the values it opened with.
        EXPECT_EQ(Stored(L"mComment1Bolt"), L"W");
        EXPECT_EQ(Stored(L"IsCenterLine"), L"0");
        EXPECT_EQ(Stored(L"mComment2Bolt"), L"x-other");
        EXPECT_EQ(Stored(L"IsSectionDraw"), L"1");
    }
}

TEST_F(MorvelDlgTest, PickedColourIsStoredAtOnceWhateverTheDialogsOutcome) {
    // The OK closes the colour picker, the Cancel closes the settings dialog. The pick is
    // nevertheless stored, because the settings dialog writes a colour when the picker accepts it.
    QueueDialogActions({Click(IDC_TAP_COLOR), Click(IDC_MAINCOLOR06), Click(IDOK), Click(IDCANCEL)});
    MorvelDlg dialog;
    EXPECT_EQ(RunAsTheCommandDoes(dialog), IDCANCEL);
    EXPECT_EQ(Stored(L"m_ColorTap"), L"MAINCOLOR06");
    // The swatch takes the new name too; index 1 is the tap's.
    EXPECT_EQ(dialog.m_ColorSwatch[1].m_ColorName, L"MAINCOLOR06");
    const std::vector<std::string> expected = {"dialogOpened 12017", "dialogOpened 17079", "dialogClosed 1",
                                               "dialogClosed 2"};
    EXPECT_EQ(EventLines(), expected);
}

TEST_F(MorvelDlgTest, CancelledPickerChangesNothing) {
    // Each picker has something selected before it is cancelled, one by the Escape key and one by
    // its button. The final OK then saves the settings dialog, so a selection that had leaked out
    // would show up in the registry.
    QueueDialogActions({Click(IDC_TAP_COLOR), Click(IDC_MAINCOLOR06), Key("escape"), Click(IDC_BOLT_LTYPE),
                        Click(IDC_LINETYPE05), Click(IDCANCEL), Click(IDOK)});
    MorvelDlg dialog;
    EXPECT_EQ(RunAsTheCommandDoes(dialog), IDOK);
    EXPECT_EQ(Stored(L"m_ColorTap"), L"MAINCOLOR03");
    EXPECT_EQ(Stored(L"mLTypeNameBolt"), L"LINETYPE01");
}

TEST_F(MorvelDlgTest, PickedLineTypeIsShownAndStoredAndSavedByOk) {
    // The double click selects and accepts in one step, so the picker needs no OK and the one
    // queued here belongs to the settings dialog.
    QueueDialogActions({Click(IDC_TAP_LTYPE), DoubleClick(IDC_LINETYPE05), Click(IDOK)});
    MorvelDlg dialog;
    EXPECT_EQ(RunAsTheCommandDoes(dialog), IDOK);
    EXPECT_EQ(dialog.m_LTypeName[1], L"LINETYPE05");
    EXPECT_EQ(dialog.GetDlgItemBitmap(IDC_TAP_LTYPE), unsigned{IDB_LINETYPE05});
    EXPECT_EQ(Stored(L"mLTypeNameTap"), L"LINETYPE05");
}

TEST_F(MorvelDlgTest, UnknownLineTypeComesBackUnchangedFromAnImmediateOk) {
    Store(L"mLTypeNameSection", L"linetype99");
    // The first OK closes the picker with nothing selected, the second closes the settings dialog.
    // The picker must hand back the name it was given, not the first entry or the one whose
    // picture is shown.
    QueueDialogActions({Click(IDC_SECTION_LTYPE), Click(IDOK), Click(IDOK)});
    MorvelDlg dialog;
    EXPECT_EQ(RunAsTheCommandDoes(dialog), IDOK);
    EXPECT_EQ(Stored(L"mLTypeNameSection"), L"linetype99");
    EXPECT_EQ(dialog.GetDlgItemBitmap(IDC_SECTION_LTYPE), unsigned{IDB_LINETYPE01});
}

TEST_F(MorvelDlgTest, SpaceOnAButtonClicksIt) {
    // The space bar works on the checkbox clicked last. From the default 0 the click gives 1, the
    // first space 0 and the second 1 again.
    QueueDialogActions({Click(IDC_IS_NATIVE_COLOR_TYPE), Key("space"), Key("space"), Click(IDOK)});
    MorvelDlg dialog;
    EXPECT_EQ(RunAsTheCommandDoes(dialog), IDOK);
    EXPECT_EQ(Stored(L"IsNativeColorType"), L"1");
}

// Each control changed alone: OK saves that control's setting and no other. The pairs are the
// template's, written here apart from the dialog's own table.
TEST_F(MorvelDlgTest, EachControlSavesItsOwnSetting) {
    using morvel::SettingControlKind;
    struct Row {
        const wchar_t* name;
        int id;
        SettingControlKind kind;
    };
    const Row rows[] = {
        {L"IsSectionDraw", IDC_IS_SECTION_DRAW, SettingControlKind::Check},
        {L"IsNativeColorType", IDC_IS_NATIVE_COLOR_TYPE, SettingControlKind::Check},
        {L"IsCenterLine", IDC_IS_CENTER_LINE, SettingControlKind::Check},
        {L"mCLineThruLen", IDC_CLINE_THRU_LEN, SettingControlKind::Edit},
        {L"IsBoltDraw", IDC_IS_BOLT_DRAW, SettingControlKind::Check},
        {L"mLayerBolt", IDC_LAYER_BOLT, SettingControlKind::Edit},
        {L"IsBoltCommentDraw", IDC_IS_BOLT_COMMENT_DRAW, SettingControlKind::Check},
        {L"mComment1Bolt", IDC_COMMENT1_BOLT, SettingControlKind::Edit},
        {L"mComment2Bolt", IDC_COMMENT2_BOLT, SettingControlKind::Edit},
        {L"m_ColorSection", IDC_SECTION_COLOR, SettingControlKind::Color},
        {L"m_ColorTap", IDC_TAP_COLOR, SettingControlKind::Color},
        {L"m_ColorTapDown", IDC_TAP_DOWN_COLOR, SettingControlKind::Color},
        {L"m_ColorCenterLine", IDC_CENTER_LINE_COLOR, SettingControlKind::Color},
        {L"m_ColorBolt", IDC_BOLT_COLOR, SettingControlKind::Color},
        {L"m_ColorBoltDown", IDC_BOLT_DOWN_COLOR, SettingControlKind::Color},
        {L"m_ColorBoltHead", IDC_BOLT_HEAD_COLOR, SettingControlKind::Color},
        {L"mLTypeNameSection", IDC_SECTION_LTYPE, SettingControlKind::LineType},
        {L"mLTypeNameTap", IDC_TAP_LTYPE, SettingControlKind::LineType},
        {L"mLTypeNameTapDown", IDC_TAP_DOWN_LTYPE, SettingControlKind::LineType},
        {L"mLTypeNameCenterLine", IDC_CENTER_LINE_LTYPE, SettingControlKind::LineType},
        {L"mLTypeNameBolt", IDC_BOLT_LTYPE, SettingControlKind::LineType},
        {L"mLTypeNameBoltDown", IDC_BOLT_DOWN_LTYPE, SettingControlKind::LineType},
        {L"mLTypeNameBoltHead", IDC_BOLT_HEAD_LTYPE, SettingControlKind::LineType},
    };
    // Together with the name lookup below this keeps the rows in step with the settings: a setting
    // added without a row changes the count and stops the test.
    ASSERT_EQ(std::size(rows), std::size(morvel::SettingDefaults));
    EXPECT_TRUE(MorvelDlg().Controls().CoversEachSettingOnce());
    for (const Row& row : rows) {
        SCOPED_TRACE(platform::ToUtf8(row.name));
        // A new file per row puts every other setting back to its default, which the comparison at
        // the end relies on.
        platform::UseRegistryFile((folder_ / (platform::ToUtf8(row.name) + ".reg")).string());
        // Points into the table of defaults itself. The final loop compares addresses to recognise
        // the one setting that was meant to change.
        const morvel::SettingDefault* setting = nullptr;
        for (const morvel::SettingDefault& d : morvel::SettingDefaults)
            if (std::wstring(d.name) == row.name) setting = &d;
        ASSERT_NE(setting, nullptr);
        std::wstring expected;
        switch (row.kind) {
        case SettingControlKind::Check:
            QueueDialogActions({Click(row.id), Click(IDOK)});
            // One click flips the box, so the expected text is the opposite of the default.
            expected = std::wstring(setting->text) == L"1" ? L"0" : L"1";
            break;
        case SettingControlKind::Edit:
            QueueDialogActions({Text(row.id, "7"), Click(IDOK)});
            // The same typed 7 is stored as "7.0" for a number and as "7" for other edits.
            expected = setting->kind == morvel::SettingKind::Number ? L"7.0" : L"7";
            break;
        case SettingControlKind::Color:
            // Two OKs, the first for the picker and the second for the settings dialog. The
            // line-type case below needs just one, since its double click already closes the
            // picker.
            QueueDialogActions({Click(row.id), Click(IDC_MAINCOLOR06), Click(IDOK), Click(IDOK)});
            expected = L"MAINCOLOR06";
            break;
        case SettingControlKind::LineType:
            QueueDialogActions({Click(row.id), DoubleClick(IDC_LINETYPE09), Click(IDOK)});
            expected = L"LINETYPE09";
            break;
        case SettingControlKind::Label: FAIL() << "the settings dialog has no labels in its table";
        }
        MorvelDlg dialog;
        ASSERT_EQ(RunAsTheCommandDoes(dialog), IDOK);
        // A leftover action would mean that a dialog closed sooner than the row planned.
        EXPECT_EQ(PendingDialogActions(), 0u);
        // Checks every setting, not only the changed one, so a control wired to a neighbour's
        // setting fails twice: for the value missing and for the value that should not have moved.
        for (const morvel::SettingDefault& other : morvel::SettingDefaults)
            EXPECT_EQ(Stored(other.name), &other == setting ? expected : std::wstring(other.text))
                << platform::ToUtf8(other.name);
    }
}

// The template gives every swatch a sunken edge: it paints inside that edge, as on Windows, so the
// edge stays visible in the portable screenshots too.
TEST_F(MorvelDlgTest, SwatchesPaintInsideTheirSunkenEdge) {
    MorvelDlg dialog;
    // Runs the dialog to its end first, so that its controls and swatches are set up before the
    // painting below is recorded.
    dialog.DoModal();
    CDC dc;
    dialog.PaintWindow(dc);
    const CRect item = dialog.GetDlgItemRect(IDC_CENTER_LINE_COLOR);
    bool found = false;
    for (const CDC::Op& op : dc.Ops()) {
        // Recognises the swatch by the colour of its fill, since a drawing operation carries no
        // control id. The centre line's default colour is the one looked for.
        if (op.kind != CDC::Op::Fill || op.color != morvel::SwatchColor(L"MAINCOLOR08")) continue;
        found = true;
        // One pixel is left free on each side: an item from 10 to 30 would be filled from 11 to
        // 29.
        EXPECT_EQ(op.rect.left, item.left + 1);
        EXPECT_EQ(op.rect.top, item.top + 1);
        EXPECT_EQ(op.rect.right, item.right - 1);
        EXPECT_EQ(op.rect.bottom, item.bottom - 1);
    }
    // Without this the test would pass when no fill had that colour and the loop checked nothing.
    EXPECT_TRUE(found);
}

TEST_F(MorvelDlgTest, ScreenshotOfTheSettingsDialog) {
    const std::string file = (folder_ / "settings.png").string();
    // The bolt switch is turned off before the picture is taken, so the screenshot shows greyed
    // controls as well as enabled ones.
    QueueDialogActions({Click(IDC_IS_BOLT_DRAW), Screenshot(file)});
    MorvelDlg dialog;
    dialog.DoModal();
    EXPECT_TRUE(std::filesystem::exists(file));
    // A failure during the run is recorded as an event, so it has to be looked for here; the text
    // is printed with it.
    for (const qev::TranscriptEvent& e : events_) EXPECT_NE(e.kind, "error") << e.text;
}

TEST(FormatNumber, RoundsAndKeepsTheMinimumDecimals) {
    struct Row {
        double value;
        int minDecimals, places;
        const wchar_t* text;
    };
    // Ties round away from zero: 12.25 gives 12.3 and 8.5 gives 9, where rounding to even would
    // give 12.2 and 8. The minimum of decimals pads beyond the rounding places, so 0.5 with 2 and
    // 1 becomes 0.50, while 1.25 with 0 and 2 keeps both of its digits.
    const Row rows[] = {
        {25, 1, 1, L"25.0"},  {12.25, 1, 1, L"12.3"}, {8, 0, 0, L"8"},       {100, 0, 0, L"100"},
        {2, 1, 1, L"2.0"},    {8.5, 0, 0, L"9"},      {25.04, 1, 1, L"25.0"}, {25.06, 1, 1, L"25.1"},
        {0.5, 2, 1, L"0.50"}, {1.25, 0, 2, L"1.25"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(platform::ToUtf8(row.text));
        EXPECT_EQ(morvel::FormatNumber(row.value, row.minDecimals, row.places), row.text);
    }
    const std::wstring huge = morvel::FormatNumber(1e300, 1, 1);
    // 1e300 has 301 digits before the point, and ".0" makes 303 characters. The length shows that
    // a very large value is written out in full, neither cut short nor put into exponent form.
    EXPECT_EQ(huge.size(), 303u);
    EXPECT_EQ(huge.substr(huge.size() - 2), L".0");
}

}  // namespace
