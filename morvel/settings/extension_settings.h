// The extension settings: every switch and value beyond the 23 main settings, under a registry key
// of their own beside the main one, so that the main key and its values stay as they are.
#pragma once

#include <string>
#include <vector>

#include "morvel/settings/settings.h"

namespace morvel {

// ---- data types ----

// The sub-key beside "Morvel": HKEY_CURRENT_USER\SOFTWARE\Dunavex\QEV\Morvel Extensions.
constexpr const wchar_t* kExtensionSubKey = L"Morvel Extensions";

// One row per setting, in load order: registry value name (also the field's name), kind, the text
// a missing value is created with, and for numbers and integers the range a stored value must lie
// in (both bounds included). Adding a setting is adding a row here and, for the dialog, a control.
#define MORVEL_EXTENSION_SETTINGS(X)                                      \
    X(IsJointCheck, Switch, L"1", 0, 0)                                   \
    X(IsJointCheckMessageBox, Switch, L"0", 0, 0)                         \
    X(IsJointCheckMarker, Switch, L"0", 0, 0)                             \
    X(mLayerJointCheck, Integer, L"89", 0, 2147483647.0)                  \
    X(mJointEngagementFactor, Number, L"1.0", 0, 10)                      \
    X(IsMasterBlockRead, Switch, L"1", 0, 0)                              \
    X(IsMasterAudit, Switch, L"0", 0, 0)                                  \
    X(IsNeverTwiceSame, Switch, L"1", 0, 0)                               \
    X(IsReplaceEarlier, Switch, L"0", 0, 0)                               \
    X(mLayerOldOutput, Integer, L"99", 0, 2147483647.0)                   \
    X(IsReplaceDelete, Switch, L"0", 0, 0)                                \
    X(IsHoleNote, Switch, L"0", 0, 0)                                     \
    X(mLayerHoleNote, Integer, L"90", 0, 2147483647.0)                    \
    X(mHoleNoteCharSize, Number, L"3.0", 0.1, 100)                        \
    X(IsHoleNoteWords, Switch, L"0", 0, 0)                                \
    X(IsHoleChart, Switch, L"0", 0, 0)                                    \
    X(mLayerHoleChart, Integer, L"91", 0, 2147483647.0)                   \
    X(IsHoleChartDatumFirstHole, Switch, L"0", 0, 0)                      \
    X(IsFastenerChoice, Switch, L"0", 0, 0)                               \
    X(IsFastenerWasher, Switch, L"0", 0, 0)                               \
    X(IsFastenerDesignation, Switch, L"0", 0, 0)                          \
    X(IsHatch, Switch, L"0", 0, 0)                                        \
    X(mHatchAngle, Number, L"45", 0, 180)                                 \
    X(mHatchSpacing, Number, L"2.5", 0.1, 1000)                           \
    X(m_ColorHatch, Color, L"MAINCOLOR01", 0, 0)                          \
    X(mLTypeNameHatch, LineType, L"LINETYPE01", 0, 0)                     \
    X(IsAssembledThread, Switch, L"0", 0, 0)

enum class ExtensionSetting {
#define MORVEL_EXTENSION_ENUM(name, kind, text, min, max) name,
    MORVEL_EXTENSION_SETTINGS(MORVEL_EXTENSION_ENUM)
#undef MORVEL_EXTENSION_ENUM
};

constexpr int kExtensionSettingCount = 0
#define MORVEL_EXTENSION_COUNT(name, kind, text, min, max) +1
    MORVEL_EXTENSION_SETTINGS(MORVEL_EXTENSION_COUNT)
#undef MORVEL_EXTENSION_COUNT
    ;
extern const SettingDefault ExtensionSettingDefaults[kExtensionSettingCount];
constexpr int IndexOf(ExtensionSetting setting) { return static_cast<int>(setting); }

struct ExtensionSettingsRecord {
#define MORVEL_EXTENSION_FIELD(name, kind, text, min, max) SettingField<SettingKind::kind>::type name{};
    MORVEL_EXTENSION_SETTINGS(MORVEL_EXTENSION_FIELD)
#undef MORVEL_EXTENSION_FIELD
};
extern ExtensionSettingsRecord ExtensionSettings;

// ---- free functions ----

// Whether text is a number (or integer, by kind) inside the row's range: the whole text, blanks
// around it allowed. Switches and texts always fit.
bool FitsSetting(const SettingDefault& row, const std::wstring& text);

// Reads every row into ExtensionSettings, creating missing values with their defaults. A stored
// number outside its range takes the default for this run (the stored text is kept); the result
// names each such value, one message line apiece.
std::vector<std::wstring> LoadExtensionSettings();

}  // namespace morvel
