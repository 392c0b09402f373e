// Extension settings: their own key beside the main one, first-read defaults, ranges.
#include <string>

#include "morvel/settings/extension_settings.h"
#include "morvel/settings/settings.h"
#include "platform/system/system.h"
#include "registry_fixture.h"

namespace {

using morvel::ExtensionSettings;
using morvel::ExtensionSettingsRecord;

// ExtensionSettings is one object for the whole process and outlives a test, so the fixture puts
// it back to its built-in state before each one. The registry file and the FileText helper come
// from RegistryFileTest.
class ExtensionSettingsTest : public RegistryFileTest {
protected:
    void SetUp() override {
        // This override hides the base set-up from the test framework, so it has to be called by
        // hand.
        RegistryFileTest::SetUp();
        ExtensionSettings = ExtensionSettingsRecord{};
    }
};

// The exact bytes a first load must leave. Flags and numbers alike are stored as quoted text, and
// the comparison covers the whole file, so a changed default, a moved row or a lost blank line at
// the end fails. A new setting needs its line here, at the place where it is written.
const char kDefaultsFile[] =
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_CURRENT_USER\\SOFTWARE\\Dunavex\\QEV\\Morvel Extensions]\n"
    "\"IsJointCheck\"=\"1\"\n"
    "\"IsJointCheckMessageBox\"=\"0\"\n"
    "\"IsJointCheckMarker\"=\"0\"\n"
    "\"mLayerJointCheck\"=\"89\"\n"
    "\"mJointEngagementFactor\"=\"1.0\"\n"
    "\"IsMasterBlockRead\"=\"1\"\n"
    "\"IsMasterAudit\"=\"0\"\n"
    "\"IsNeverTwiceSame\"=\"1\"\n"
    "\"IsReplaceEarlier\"=\"0\"\n"
    "\"mLayerOldOutput\"=\"99\"\n"
    "\"IsReplaceDelete\"=\"0\"\n"
    "\"IsHoleNote\"=\"0\"\n"
    "\"mLayerHoleNote\"=\"90\"\n"
    "\"mHoleNoteCharSize\"=\"3.0\"\n"
    "\"IsHoleNoteWords\"=\"0\"\n"
    "\"IsHoleChart\"=\"0\"\n"
    "\"mLayerHoleChart\"=\"91\"\n"
    "\"IsHoleChartDatumFirstHole\"=\"0\"\n"
    "\"IsFastenerChoice\"=\"0\"\n"
    "\"IsFastenerWasher\"=\"0\"\n"
    "\"IsFastenerDesignation\"=\"0\"\n"
    "\"IsHatch\"=\"0\"\n"
    "\"mHatchAngle\"=\"45\"\n"
    "\"mHatchSpacing\"=\"2.5\"\n"
    "\"m_ColorHatch\"=\"MAINCOLOR01\"\n"
    "\"mLTypeNameHatch\"=\"LINETYPE01\"\n"
    "\"IsAssembledThread\"=\"0\"\n"
    "\n";

TEST_F(ExtensionSettingsTest, FirstLoadWritesTheDefaultsUnderTheirOwnKeyOnly) {
    // An empty list means nothing to tell the user: a value that is absent takes its default
    // without a message.
    EXPECT_TRUE(morvel::LoadExtensionSettings().empty());
    EXPECT_EQ(FileText(), kDefaultsFile);
    const ExtensionSettingsRecord& s = ExtensionSettings;
    EXPECT_TRUE(s.IsJointCheck);
    EXPECT_FALSE(s.IsJointCheckMessageBox);
    EXPECT_FALSE(s.IsJointCheckMarker);
    EXPECT_EQ(s.mLayerJointCheck, 89);
    // Exact comparison of doubles works here because 1.0 has an exact binary form, as 3.0 below
    // has.
    EXPECT_EQ(s.mJointEngagementFactor, 1.0);
    EXPECT_TRUE(s.IsMasterBlockRead);
    EXPECT_FALSE(s.IsMasterAudit);
    EXPECT_TRUE(s.IsNeverTwiceSame);
    EXPECT_FALSE(s.IsReplaceEarlier);
    EXPECT_EQ(s.mLayerOldOutput, 99);
    EXPECT_FALSE(s.IsReplaceDelete);
    EXPECT_FALSE(s.IsHoleNote);
    EXPECT_EQ(s.mLayerHoleNote, 90);
    EXPECT_EQ(s.mHoleNoteCharSize, 3.0);
    EXPECT_FALSE(s.IsHoleNoteWords);
    EXPECT_FALSE(s.IsHoleChart);
    EXPECT_EQ(s.mLayerHoleChart, 91);
    EXPECT_FALSE(s.IsHoleChartDatumFirstHole);
    EXPECT_FALSE(s.IsFastenerChoice);
    EXPECT_FALSE(s.IsFastenerWasher);
    EXPECT_FALSE(s.IsFastenerDesignation);
    // A second load finds everything and writes nothing.
    EXPECT_TRUE(morvel::LoadExtensionSettings().empty());
    EXPECT_EQ(FileText(), kDefaultsFile);
}

TEST_F(ExtensionSettingsTest, MainSettingsStayInTheirKeyBesideTheExtensions) {
    EXPECT_TRUE(morvel::LoadSettings());
    morvel::LoadExtensionSettings();
    std::wstring text;
    EXPECT_FALSE(morvel::ReadSetting(L"Morvel", L"IsJointCheck", text));
    EXPECT_FALSE(morvel::ReadSetting(morvel::kExtensionSubKey, L"IsSectionDraw", text));
    // This read shows that the main key really was written, so the two failed reads above come
    // from the separation of the keys and not from an empty file.
    EXPECT_TRUE(morvel::ReadSetting(L"Morvel", L"mLayerBolt", text));
    EXPECT_EQ(text, L"88");
}

// A stored text outside its row's range takes the default for the run and says so; the stored
// text is kept.
TEST_F(ExtensionSettingsTest, StoredValuesOutsideTheirRangeTakeTheDefaultWithAMessage) {
    struct Case {
        const wchar_t* name;
        const wchar_t* stored;
        bool fits;
        // A double holds both kinds of result: the greatest layer tried, 2147483647, is
        // represented exactly.
        double factor;   // the decoded factor or layer
    };
    // Both ends of the factor's range belong to it: 0 and 10 fit, 10.000001 does not. Blanks
    // around a number and an exponent are accepted, trailing letters and an empty text are not. A
    // layer must be a whole number from 0 up to 2147483647; one more falls back to 89.
    const Case cases[] = {
        {L"mJointEngagementFactor", L"0", true, 0.0},
        {L"mJointEngagementFactor", L"10", true, 10.0},
        {L"mJointEngagementFactor", L" 1.25 ", true, 1.25},
        {L"mJointEngagementFactor", L"2e0", true, 2.0},
        {L"mJointEngagementFactor", L"10.000001", false, 1.0},
        {L"mJointEngagementFactor", L"-0.5", false, 1.0},
        {L"mJointEngagementFactor", L"1.5x", false, 1.0},
        {L"mJointEngagementFactor", L"", false, 1.0},
        {L"mLayerJointCheck", L"0", true, 0},
        {L"mLayerJointCheck", L"2147483647", true, 2147483647.0},
        {L"mLayerJointCheck", L"2147483648", false, 89},
        {L"mLayerJointCheck", L"-1", false, 89},
        {L"mLayerJointCheck", L"12.5", false, 89},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(std::wstring(c.name) + L"=" + c.stored));
        ASSERT_TRUE(morvel::WriteSetting(morvel::kExtensionSubKey, c.name, c.stored));
        const auto messages = morvel::LoadExtensionSettings();
        const double value = std::wstring(c.name) == L"mLayerJointCheck" ? ExtensionSettings.mLayerJointCheck
                                                                         : ExtensionSettings.mJointEngagementFactor;
        EXPECT_EQ(value, c.factor);
        // A fatal check, because messages[0] below must exist when the row does not fit.
        ASSERT_EQ(messages.size(), c.fits ? 0u : 1u);
        if (!c.fits) {
            EXPECT_NE(messages[0].find(c.name), std::wstring::npos);
        }
        std::wstring text;
        ASSERT_TRUE(morvel::ReadSetting(morvel::kExtensionSubKey, c.name, text));
        EXPECT_EQ(text, c.stored);
        // Puts a fitting text back before the next row. Otherwise the empty factor would still be
        // stored when the layer rows start, and the layer "0" would meet one message where none is
        // expected.
        ASSERT_TRUE(morvel::WriteSetting(morvel::kExtensionSubKey, c.name,
                                         std::wstring(c.name) == L"mLayerJointCheck" ? L"89" : L"1.0"));
    }
}

TEST_F(ExtensionSettingsTest, RowsHaveUniqueNamesAndDefaultsInsideTheirRanges) {
    for (int i = 0; i < morvel::kExtensionSettingCount; ++i) {
        const morvel::SettingDefault& row = morvel::ExtensionSettingDefaults[i];
        SCOPED_TRACE(platform::ToUtf8(row.name));
        // A default outside its own range would be no usable fallback for a stored text that is
        // refused.
        EXPECT_TRUE(morvel::FitsSetting(row, row.text));
        for (const morvel::SettingDefault& main : morvel::SettingDefaults) EXPECT_NE(std::wstring(main.name), row.name);
        // Comparing with the earlier rows alone still covers each pair once.
        for (int j = 0; j < i; ++j) EXPECT_NE(std::wstring(morvel::ExtensionSettingDefaults[j].name), row.name);
    }
}

}  // namespace
