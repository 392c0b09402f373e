// Settings store: first load, decoding of stored texts, key paths, and loads from a damaged store.
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "morvel/settings/settings.h"
#include "platform/registry/registry.h"
#include "registry_fixture.h"

namespace {

using morvel::SectionSettings;
using morvel::SectionSettingsRecord;

// Adds to the file fixture a reset of the global record that LoadSettings fills. Without it,
// values loaded by one test would still be in the record when the next one checks its own load.
class SettingsTest : public RegistryFileTest {
protected:
    void SetUp() override {
        // A fatal failure in the base set-up only returns from that call; the reset below still
        // runs, and the framework then skips the test body.
        RegistryFileTest::SetUp();
        SectionSettings = SectionSettingsRecord{};
    }
    // The marker survives when ReadSetting fails, because a failed read leaves its output alone.
    // That lets a caller tell a value that can't be read from one stored as an empty text.
    static std::wstring Stored(const std::wstring& name) {
        std::wstring text = L"<unread>";
        morvel::ReadSetting(L"Morvel", name, text);
        return text;
    }
};

// Exact bytes expected after a first load, so the order of the values and the closing blank line
// count too. Switches and numbers are stored as quoted texts like the rest. A changed default has
// to be changed here and, in its decoded form, in ExpectDefaults.
const char kDefaultsFile[] =
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_CURRENT_USER\\SOFTWARE\\Dunavex\\QEV\\Morvel]\n"
    "\"IsSectionDraw\"=\"1\"\n"
    "\"IsNativeColorType\"=\"0\"\n"
    "\"IsCenterLine\"=\"1\"\n"
    "\"mCLineThruLen\"=\"2.0\"\n"
    "\"IsBoltDraw\"=\"1\"\n"
    "\"mLayerBolt\"=\"88\"\n"
    "\"IsBoltCommentDraw\"=\"1\"\n"
    "\"mComment1Bolt\"=\"M\"\n"
    "\"mComment2Bolt\"=\"X\"\n"
    "\"m_ColorSection\"=\"MAINCOLOR01\"\n"
    "\"m_ColorTap\"=\"MAINCOLOR03\"\n"
    "\"m_ColorTapDown\"=\"MAINCOLOR03\"\n"
    "\"m_ColorCenterLine\"=\"MAINCOLOR08\"\n"
    "\"m_ColorBolt\"=\"MAINCOLOR01\"\n"
    "\"m_ColorBoltDown\"=\"MAINCOLOR02\"\n"
    "\"m_ColorBoltHead\"=\"MAINCOLOR02\"\n"
    "\"mLTypeNameSection\"=\"LINETYPE01\"\n"
    "\"mLTypeNameTap\"=\"LINETYPE01\"\n"
    "\"mLTypeNameTapDown\"=\"LINETYPE05\"\n"
    "\"mLTypeNameCenterLine\"=\"LINETYPE02\"\n"
    "\"mLTypeNameBolt\"=\"LINETYPE01\"\n"
    "\"mLTypeNameBoltDown\"=\"LINETYPE01\"\n"
    "\"mLTypeNameBoltHead\"=\"LINETYPE05\"\n"
    "\n";

// Checks the decoded form of the defaults. It serves both after a load that wrote them to the file
// and after one that could only use them for the run.
void ExpectDefaults(const SectionSettingsRecord& s) {
    EXPECT_TRUE(s.IsSectionDraw);
    EXPECT_FALSE(s.IsNativeColorType);
    EXPECT_TRUE(s.IsCenterLine);
    EXPECT_DOUBLE_EQ(s.mCLineThruLen, 2.0);
    EXPECT_TRUE(s.IsBoltDraw);
    EXPECT_EQ(s.mLayerBolt, 88);
    EXPECT_TRUE(s.IsBoltCommentDraw);
    EXPECT_EQ(s.mComment1Bolt, L"M");
    EXPECT_EQ(s.mComment2Bolt, L"X");
    const int colors[] = {s.m_ColorSection, s.m_ColorTap,  s.m_ColorTapDown,  s.m_ColorCenterLine,
                          s.m_ColorBolt,    s.m_ColorBoltDown, s.m_ColorBoltHead};
    // A colour key decodes to its number less one: MAINCOLOR03 gives 2 and MAINCOLOR08 gives 7.
    const int expectedColors[] = {0, 2, 2, 7, 0, 1, 1};
    const int lineTypes[] = {s.mLTypeNameSection, s.mLTypeNameTap,  s.mLTypeNameTapDown, s.mLTypeNameCenterLine,
                             s.mLTypeNameBolt,    s.mLTypeNameBoltDown, s.mLTypeNameBoltHead};
    // Line type codes don't follow the key numbers: LINETYPE01 gives 0, but LINETYPE05 gives 1 and
    // LINETYPE02 gives 4.
    const int expectedLineTypes[] = {0, 0, 1, 4, 0, 0, 1};
    // Both lists hold the fields in the same order, so the number in a failure message is a
    // position in them: "colour 4" is m_ColorCenterLine.
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(colors[i], expectedColors[i]) << "colour " << i + 1;
        EXPECT_EQ(lineTypes[i], expectedLineTypes[i]) << "line type " << i + 1;
    }
}

TEST_F(SettingsTest, FirstLoadWritesEveryDefaultAndLaterLoadsLeaveTheFileAlone) {
    // The counter keeps running across loads, so the test compares differences from this start: 1
    // after the first load, 2 after the second.
    const unsigned long opens = platform::RegistryKeyOpens();
    EXPECT_TRUE(morvel::LoadSettings());
    EXPECT_EQ(platform::RegistryKeyOpens() - opens, 1u) << "one open of the key per load, defaults included";
    EXPECT_EQ(FileText(), kDefaultsFile);
    ExpectDefaults(SectionSettings);

    // Nothing is missing any more, so a second load must not replace the file.
    const auto mode = std::filesystem::status(file_).permissions();
    // A new file with the same bytes would pass the text comparison below. The inode number is
    // kept to show whether the path still names the same file.
    struct stat before {};
    ASSERT_EQ(stat(file_.c_str(), &before), 0);
    // Cleared so that the second load has to fill the record from the file; the values left by the
    // first would pass ExpectDefaults unaided.
    SectionSettings = SectionSettingsRecord{};
    EXPECT_TRUE(morvel::LoadSettings());
    EXPECT_EQ(platform::RegistryKeyOpens() - opens, 2u);
    struct stat after {};
    ASSERT_EQ(stat(file_.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(std::filesystem::status(file_).permissions(), mode);
    EXPECT_EQ(FileText(), kDefaultsFile);
    ExpectDefaults(SectionSettings);
}

TEST_F(SettingsTest, StoredTextsDecodeAsTheirFieldsSay) {
    const std::wstring text126(126, L'a');
    std::wstring text300;
    // 100 rounds of three Korean syllables make 300 characters, which take more bytes than that in
    // the file. Both long texts must come back uncut.
    for (int i = 0; i < 100; ++i) text300 += L"육각볼";
    struct Row {
        const char* name;
        const wchar_t* value;
        std::wstring stored;
        // Held as std::function because the checks for the two long texts capture them by
        // reference, which a plain function pointer can't do.
        std::function<void(const SectionSettingsRecord&)> check;
    };
    // The rows pin down the decoding rules. A switch is on for exactly "1". Colour and line type
    // keys match in either case, and an unknown key gives 0, not the field's default:
    // m_ColorTapDown defaults to 2 but MAINCOLOR17 makes it 0. Numbers use the leading part that
    // parses, so "1.5e1x" gives 15 and "4e" gives 4, while text without a number or a value out of
    // range gives 0.
    const Row rows[] = {
        {"switch 1", L"IsSectionDraw", L"1", [](const auto& s) { EXPECT_TRUE(s.IsSectionDraw); }},
        {"switch 0", L"IsSectionDraw", L"0", [](const auto& s) { EXPECT_FALSE(s.IsSectionDraw); }},
        {"switch 01", L"IsSectionDraw", L"01", [](const auto& s) { EXPECT_FALSE(s.IsSectionDraw); }},
        {"switch blank 1", L"IsSectionDraw", L" 1", [](const auto& s) { EXPECT_FALSE(s.IsSectionDraw); }},
        {"switch word", L"IsSectionDraw", L"true", [](const auto& s) { EXPECT_FALSE(s.IsSectionDraw); }},
        {"native colour on", L"IsNativeColorType", L"1", [](const auto& s) { EXPECT_TRUE(s.IsNativeColorType); }},
        {"comment switch empty", L"IsBoltCommentDraw", L"", [](const auto& s) { EXPECT_FALSE(s.IsBoltCommentDraw); }},
        {"lower-case colour key", L"m_ColorTapDown", L"maincolor05",
         [](const auto& s) { EXPECT_EQ(s.m_ColorTapDown, 4); }},
        {"unknown colour key", L"m_ColorTapDown", L"MAINCOLOR17",
         [](const auto& s) { EXPECT_EQ(s.m_ColorTapDown, 0); }},
        {"empty colour key", L"m_ColorBoltHead", L"", [](const auto& s) { EXPECT_EQ(s.m_ColorBoltHead, 0); }},
        {"line type out of key order", L"mLTypeNameCenterLine", L"LINETYPE03",
         [](const auto& s) { EXPECT_EQ(s.mLTypeNameCenterLine, 5); }},
        {"lower-case line type", L"mLTypeNameBolt", L"linetype10",
         [](const auto& s) { EXPECT_EQ(s.mLTypeNameBolt, 9); }},
        {"unknown line type", L"mLTypeNameTap", L"LINETYPE11", [](const auto& s) { EXPECT_EQ(s.mLTypeNameTap, 0); }},
        {"number then letters", L"mCLineThruLen", L"3.5mm", [](const auto& s) { EXPECT_EQ(s.mCLineThruLen, 3.5); }},
        {"no leading number", L"mCLineThruLen", L"abc", [](const auto& s) { EXPECT_EQ(s.mCLineThruLen, 0.0); }},
        {"blank then number", L"mCLineThruLen", L"  2.25", [](const auto& s) { EXPECT_EQ(s.mCLineThruLen, 2.25); }},
        {"negative number", L"mCLineThruLen", L"-1.5", [](const auto& s) { EXPECT_EQ(s.mCLineThruLen, -1.5); }},
        {"bare exponent", L"mCLineThruLen", L"4e", [](const auto& s) { EXPECT_EQ(s.mCLineThruLen, 4.0); }},
        {"exponent", L"mCLineThruLen", L"1.5e1x", [](const auto& s) { EXPECT_EQ(s.mCLineThruLen, 15.0); }},
        {"number out of range", L"mCLineThruLen", L"1e999", [](const auto& s) { EXPECT_EQ(s.mCLineThruLen, 0.0); }},
        {"layer with decimals", L"mLayerBolt", L"88.7", [](const auto& s) { EXPECT_EQ(s.mLayerBolt, 88); }},
        {"layer not a number", L"mLayerBolt", L"BOLT", [](const auto& s) { EXPECT_EQ(s.mLayerBolt, 0); }},
        {"layer out of range", L"mLayerBolt", L"99999999999", [](const auto& s) { EXPECT_EQ(s.mLayerBolt, 0); }},
        {"negative layer", L"mLayerBolt", L"-3", [](const auto& s) { EXPECT_EQ(s.mLayerBolt, -3); }},
        {"126 characters", L"mComment1Bolt", text126, [&](const auto& s) { EXPECT_EQ(s.mComment1Bolt, text126); }},
        {"300 characters", L"mComment2Bolt", text300, [&](const auto& s) { EXPECT_EQ(s.mComment2Bolt, text300); }},
    };
    // The rows share one store, and what earlier rows wrote stays in it. Each check therefore
    // looks only at the field its own row has just written.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(morvel::WriteSetting(L"Morvel", row.value, row.stored));
        SectionSettings = SectionSettingsRecord{};
        morvel::LoadSettings();
        row.check(SectionSettings);
        // Decoding never writes back: an unusable text stays as the user stored it.
        EXPECT_EQ(Stored(row.value), row.stored);
    }
}

TEST_F(SettingsTest, KeyPathsWithSlashesOrOtherCaseReachTheSameKey) {
    ASSERT_EQ(morvel::RegWriteText(L"SOFTWARE/Dunavex/QEV/Morvel", L"mLayerBolt", L"12"), 0);
    std::wstring text;
    ASSERT_EQ(morvel::RegReadText(L"SOFTWARE\\Dunavex\\QEV\\Morvel", L"mLayerBolt", text), 0);
    EXPECT_EQ(text, L"12");
    // Emptied so that the "12" from the read before can't satisfy the next comparison.
    text.clear();
    ASSERT_EQ(morvel::RegReadText(L"software/dunavex/qev/MORVEL", L"MLAYERBOLT", text), 0);
    EXPECT_EQ(text, L"12");
    ASSERT_EQ(morvel::RegWriteText(L"software\\DUNAVEX\\qev\\morvel", L"mlayerbolt", L"13"), 0);
    // The write in other case changes the existing value instead of adding a second one, and the
    // spelling of the first write stays for both the key path and the value name.
    EXPECT_EQ(FileText(),
              "Windows Registry Editor Version 5.00\n\n"
              "[HKEY_CURRENT_USER\\SOFTWARE\\Dunavex\\QEV\\Morvel]\n"
              "\"mLayerBolt\"=\"13\"\n\n");
}

TEST_F(SettingsTest, AFailedReadLeavesTheTextAsItWas) {
    std::wstring text = L"kept";
    EXPECT_EQ(morvel::RegReadText(L"SOFTWARE\\Dunavex\\QEV\\Morvel", L"IsBoltDraw", text), -1);
    EXPECT_EQ(text, L"kept");
    EXPECT_FALSE(morvel::ReadSetting(L"Morvel", L"IsBoltDraw", text));
    EXPECT_EQ(text, L"kept");
    EXPECT_FALSE(std::filesystem::exists(file_)) << "a read created the file";
    // Creates the file and the key. The reads above failed with no file at all; the next one fails
    // because just this value is absent from an existing key.
    ASSERT_TRUE(morvel::WriteSetting(L"Morvel", L"Other", L"x"));
    EXPECT_FALSE(morvel::ReadSetting(L"Morvel", L"IsBoltDraw", text));
    EXPECT_EQ(text, L"kept");
}

// One damaged line costs only its own value: the others load, the missing ones get their defaults
// written, and the damaged one takes its default for the run without anything written over it.
TEST_F(SettingsTest, APartlyDamagedStoreLoadsItsGoodValuesAndAddsOnlyTheMissingOnes) {
    // Kept apart from the header line so that the test can later look for this block, damaged line
    // included, as one unbroken piece of the saved file.
    const std::string kept =
        "[HKEY_CURRENT_USER\\SOFTWARE\\Dunavex\\QEV\\Morvel]\n"
        "\"mLayerBolt\"=\"5\"\n"
        "\"mComment1Bolt\"=\"unterminated\n"
        "\"IsBoltDraw\"=\"0\"\n";
    const std::string damaged = "Windows Registry Editor Version 5.00\n\n" + kept;
    PutFile(damaged);
    morvel::LoadSettings();
    EXPECT_EQ(SectionSettings.mLayerBolt, 5);
    EXPECT_FALSE(SectionSettings.IsBoltDraw);
    // The closing quote is missing, so the value can't be read and the record gets the default
    // "M", not the broken text.
    EXPECT_EQ(SectionSettings.mComment1Bolt, L"M");
    EXPECT_TRUE(SectionSettings.IsSectionDraw);
    EXPECT_EQ(SectionSettings.m_ColorCenterLine, 7);
    EXPECT_NE(platform::RegistryLastError().find("line 5"), std::string::npos) << platform::RegistryLastError();

    const std::string text = FileText();
    EXPECT_NE(text.find(kept), std::string::npos) << text;
    EXPECT_EQ(text.find("\"mComment1Bolt\"=\"M\""), std::string::npos) << "a default was written over it\n" << text;
    // The last of the defaults was missing from the planted file, so finding it stored shows that
    // the load did save, even with a damaged line present.
    EXPECT_EQ(Stored(L"mLTypeNameBoltHead"), L"LINETYPE05");
    EXPECT_EQ(Stored(L"mComment1Bolt"), L"<unread>");
    // Adding the missing values changed the file, so its earlier content is kept whole in a copy
    // beside it.
    EXPECT_EQ(TextOf(file_ + ".damaged-1"), damaged);

    // Nothing is missing any more; the damaged value alone still fails, and that writes nothing.
    struct stat before {};
    ASSERT_EQ(stat(file_.c_str(), &before), 0);
    SectionSettings = SectionSettingsRecord{};
    morvel::LoadSettings();
    struct stat after {};
    ASSERT_EQ(stat(file_.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(SectionSettings.mLayerBolt, 5);
    // One name only: the second load made no further copy.
    EXPECT_EQ(StrayFiles(), "HKCU.reg.damaged-1 ");
}

TEST_F(SettingsTest, AStoreThatIsNotARegFileGivesDefaultsForTheRunAndIsLeftAlone) {
    // Here the first line is wrong, so the whole file is refused, not one value. The planted 5 and
    // "0" differ from the defaults 88 and on, which would expose a load that read them anyway.
    const std::string other =
        "REGEDIT4\n"
        "\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Dunavex\\QEV\\Morvel]\n"
        "\"mLayerBolt\"=\"5\"\n"
        "\"IsBoltDraw\"=\"0\"\n";
    PutFile(other);
    morvel::LoadSettings();
    ExpectDefaults(SectionSettings);
    EXPECT_EQ(FileText(), other);
    EXPECT_NE(platform::RegistryLastError().find("not a .reg file"), std::string::npos) << platform::RegistryLastError();
    // Writing is refused as well, since a save would have to replace content that the store
    // couldn't read.
    EXPECT_FALSE(morvel::WriteSetting(L"Morvel", L"mLayerBolt", L"6"));
    EXPECT_EQ(FileText(), other);
    EXPECT_EQ(StrayFiles(), "");
}

TEST_F(SettingsTest, ValuesMissingFromAPartlyFilledKeyAreAddedAndOthersKept) {
    PutFile("Windows Registry Editor Version 5.00\n\n"
            "[HKEY_CURRENT_USER\\SOFTWARE\\Dunavex\\QEV\\Morvel]\n"
            "\"mLayerBolt\"=\"40\"\n"
            "\"UnknownToUs\"=\"keep me\"\n");
    morvel::LoadSettings();
    EXPECT_EQ(SectionSettings.mLayerBolt, 40);
    EXPECT_EQ(Stored(L"UnknownToUs"), L"keep me");
    EXPECT_EQ(Stored(L"mLTypeNameBoltHead"), L"LINETYPE05");
    const std::string text = FileText();
    // Missing values go after those already in the key, in the order of the defaults.
    // IsSectionDraw comes first there, so it directly follows the unknown value, which keeps its
    // place.
    EXPECT_NE(text.find("\"mLayerBolt\"=\"40\"\n\"UnknownToUs\"=\"keep me\"\n\"IsSectionDraw\"=\"1\"\n"),
              std::string::npos)
        << text;
}

// Any key loads through the store's one-open read: each value as stored, created with its default,
// or (its line damaged) its default for now with nothing written over it.
TEST_F(SettingsTest, AnyKeyReadsItsValuesInOneOpenAndCreatesTheMissingOnesInOneSave) {
    const std::string stored =
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Dunavex\\QEV\\Other]\n"
        "\"Kept\"=\"stored\"\n"
        "\"Damaged\"=\"open\n";
    PutFile(stored);
    // Two missing values stand around a stored and a damaged one, so the test shows that results
    // keep the order of this list whatever happens to each entry. The count passed below must
    // match its length.
    const morvel::SettingDefault defaults[] = {{L"New1", L"one", morvel::SettingKind::Text},
                                               {L"Kept", L"default", morvel::SettingKind::Text},
                                               {L"Damaged", L"fallback", morvel::SettingKind::Text},
                                               {L"New2", L"두번째", morvel::SettingKind::Text}};
    const unsigned long opens = platform::RegistryKeyOpens();
    const std::vector<std::wstring> texts = morvel::LoadSettingTexts(L"Other", defaults, 4);
    EXPECT_EQ(platform::RegistryKeyOpens() - opens, 1u);
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"one", L"stored", L"fallback", L"두번째"}));
    // The old text stays byte for byte as the start of the file. Only New1 and New2 are added, in
    // list order; the fallback for Damaged appears nowhere.
    EXPECT_EQ(FileText(), stored + "\"New1\"=\"one\"\n\"New2\"=\"두번째\"\n\n");

    std::vector<platform::TextValueRead> values(2);
    values[0].name = L"New2";
    values[1].name = L"Damaged";
    values[1].defaultText = L"fallback";
    // The call as a whole reports Found although one of its values failed. A caller who needs to
    // know whether a text was stored or is a fallback must look at that value's own result.
    EXPECT_EQ(platform::ReadTextValuesWithDefaults(L"SOFTWARE\\Dunavex\\QEV\\Other", values),
              platform::RegResult::Found);
    EXPECT_EQ(values[0].result, platform::RegResult::Found);
    EXPECT_EQ(values[0].text, L"두번째");
    EXPECT_EQ(values[1].result, platform::RegResult::Failed);
    EXPECT_EQ(values[1].text, L"fallback");
}

// Works on tables in memory, so it needs no registry fixture. Filled rows start at 1, which leaves
// index 0 free to mean "no match"; that is why a count of 16 goes with a last index of 16.
TEST(SettingsTables, LookupsSeeOnlyFilledRowsAndIgnoreCase) {
    morvel::MainColorTable colors;
    EXPECT_EQ(morvel::FindColorIndex(colors, L"MAINCOLOR01"), 0) << "an empty table has no rows to match";
    morvel::FillMainColorTable(colors);
    EXPECT_EQ(colors.count, 16);
    EXPECT_EQ(morvel::FindColorIndex(colors, L"MainColor16"), 16);
    // The index and the code are different numbers: row 16 carries code 15.
    EXPECT_EQ(colors.rows[16].code, 15);
    EXPECT_EQ(colors.rows[3].green, 255);
    // The whole key has to match; a shortened "MAINCOLOR1" finds neither MAINCOLOR01 nor
    // MAINCOLOR10.
    EXPECT_EQ(morvel::FindColorIndex(colors, L"MAINCOLOR1"), 0);

    morvel::LineTypeTable lineTypes;
    EXPECT_EQ(morvel::FindLineTypeIndex(lineTypes, L"LINETYPE01"), 0);
    morvel::FillLineTypeTable(lineTypes);
    EXPECT_EQ(lineTypes.count, 10);
    EXPECT_EQ(morvel::FindLineTypeIndex(lineTypes, L"linetype05"), 5);
    // Row 5 holds code 1, the same number that ExpectDefaults wants for fields stored as
    // LINETYPE05.
    EXPECT_EQ(lineTypes.rows[5].code, 1);
    EXPECT_EQ(morvel::FindLineTypeIndex(lineTypes, L""), 0);
}

}  // namespace
