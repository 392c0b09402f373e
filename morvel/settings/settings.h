// Per-user settings: registry access, the colour and line-type tables, and SectionSettings.
#pragma once

#include <string>
#include <vector>

namespace morvel {

struct MainColorEntry {
    std::wstring key = L"MAINCOLOR01";
    int code = 0;
    int red = 255, green = 255, blue = 255;
};
struct MainColorTable {
    static constexpr int kCapacity = 40;
    MainColorEntry rows[kCapacity + 1];     // 1 .. count; row 0 is the no-match row
    int count = 0;
};

struct LineTypeEntry {
    std::wstring key = L"LINETYPE01";
    int code = 0;
};
struct LineTypeTable {
    static constexpr int kCapacity = 20;
    LineTypeEntry rows[kCapacity + 1];
    int count = 0;
};

// How a stored text becomes a field: a switch is on only for "1"; a number or integer is the text's
// leading one; a text is kept as stored; a colour or line type is the code of its table row.
enum class SettingKind { Switch, Number, Integer, Text, Color, LineType };

template <SettingKind> struct SettingField;
template <> struct SettingField<SettingKind::Switch> { using type = bool; };
template <> struct SettingField<SettingKind::Number> { using type = double; };
template <> struct SettingField<SettingKind::Integer> { using type = int; };
template <> struct SettingField<SettingKind::Text> { using type = std::wstring; };
template <> struct SettingField<SettingKind::Color> { using type = int; };
template <> struct SettingField<SettingKind::LineType> { using type = int; };

// The settings, one row each, in load order: registry value name (also the field's name), kind,
// and the text a missing value is created with. Adding a setting is adding a row here, and one in
// the settings dialog's control table (ui/morvel_dlg.cpp) when the dialog shows it.
#define MORVEL_SETTINGS(X)                          \
    X(IsSectionDraw, Switch, L"1")                  \
    X(IsNativeColorType, Switch, L"0")              \
    X(IsCenterLine, Switch, L"1")                   \
    X(mCLineThruLen, Number, L"2.0")                \
    X(IsBoltDraw, Switch, L"1")                     \
    X(mLayerBolt, Integer, L"88")                   \
    X(IsBoltCommentDraw, Switch, L"1")              \
    X(mComment1Bolt, Text, L"M")                    \
    X(mComment2Bolt, Text, L"X")                    \
    X(m_ColorSection, Color, L"MAINCOLOR01")        \
    X(m_ColorTap, Color, L"MAINCOLOR03")            \
    X(m_ColorTapDown, Color, L"MAINCOLOR03")        \
    X(m_ColorCenterLine, Color, L"MAINCOLOR08")     \
    X(m_ColorBolt, Color, L"MAINCOLOR01")           \
    X(m_ColorBoltDown, Color, L"MAINCOLOR02")       \
    X(m_ColorBoltHead, Color, L"MAINCOLOR02")       \
    X(mLTypeNameSection, LineType, L"LINETYPE01")   \
    X(mLTypeNameTap, LineType, L"LINETYPE01")       \
    X(mLTypeNameTapDown, LineType, L"LINETYPE05")   \
    X(mLTypeNameCenterLine, LineType, L"LINETYPE02") \
    X(mLTypeNameBolt, LineType, L"LINETYPE01")      \
    X(mLTypeNameBoltDown, LineType, L"LINETYPE01")  \
    X(mLTypeNameBoltHead, LineType, L"LINETYPE05")

// Each setting's position in load order: Setting::mLayerBolt and so on.
enum class Setting {
#define MORVEL_SETTING_ENUM(name, kind, text) name,
    MORVEL_SETTINGS(MORVEL_SETTING_ENUM)
#undef MORVEL_SETTING_ENUM
};

// A range, where a row has one, bounds a number or integer: min < max. The main settings have none.
struct SettingDefault {
    const wchar_t* name;
    const wchar_t* text;
    SettingKind kind;
    double min = 0;
    double max = 0;
    bool HasRange() const { return min < max; }
};
constexpr int kSettingCount = 0
#define MORVEL_SETTING_COUNT(name, kind, text) +1
    MORVEL_SETTINGS(MORVEL_SETTING_COUNT)
#undef MORVEL_SETTING_COUNT
    ;
extern const SettingDefault SettingDefaults[kSettingCount];
constexpr int IndexOf(Setting setting) { return static_cast<int>(setting); }

// Fields carry the names of their registry values; colour and line-type fields hold codes.
struct SectionSettingsRecord {
#define MORVEL_SETTING_FIELD(name, kind, text) SettingField<SettingKind::kind>::type name{};
    MORVEL_SETTINGS(MORVEL_SETTING_FIELD)
#undef MORVEL_SETTING_FIELD
};
extern SectionSettingsRecord SectionSettings;

std::wstring SettingsKeyPath(const std::wstring& subKey);
int RegReadText(const std::wstring& keyPath, const std::wstring& valueName, std::wstring& text);
int RegWriteText(const std::wstring& keyPath, const std::wstring& valueName, const std::wstring& text);
bool ReadSetting(const std::wstring& subKey, const std::wstring& valueName, std::wstring& text);
bool WriteSetting(const std::wstring& subKey, const std::wstring& valueName, const std::wstring& text);

void FillMainColorTable(MainColorTable& table);
void FillLineTypeTable(LineTypeTable& table);
// Colour and line-type keys compare ignoring the case of ASCII letters.
bool SameKeyText(const std::wstring& a, const std::wstring& b);
int FindColorIndex(const MainColorTable& table, const std::wstring& key);
int FindLineTypeIndex(const LineTypeTable& table, const std::wstring& key);

// Decoding of stored texts: a switch is on only for "1"; numbers are the text's leading decimal
// number or integer (leading blanks skipped), 0 when there is none or it is out of range.
bool DecodeSwitch(const std::wstring& text);
double LeadingDecimalNumber(const std::wstring& text);
int LeadingDecimalInteger(const std::wstring& text);

// The texts of count settings under subKey, in the order of defaults, read with the key opened
// once: a missing value is created with its default (all of them in one save), one that cannot be
// read takes its default for this run only. Any settings key loads this way.
std::vector<std::wstring> LoadSettingTexts(const std::wstring& subKey, const SettingDefault* defaults, int count);

// A stored text as its field: a colour or line type is its table row's code (row 0, the no-match
// row, gives code 0 to a key no row has).
template <SettingKind K>
typename SettingField<K>::type DecodeSetting(const std::wstring& text, const MainColorTable& colors,
                                             const LineTypeTable& lineTypes) {
    if constexpr (K == SettingKind::Switch) return DecodeSwitch(text);
    else if constexpr (K == SettingKind::Number) return LeadingDecimalNumber(text);
    else if constexpr (K == SettingKind::Integer) return LeadingDecimalInteger(text);
    else if constexpr (K == SettingKind::Text) return text;
    else if constexpr (K == SettingKind::Color) return colors.rows[FindColorIndex(colors, text)].code;
    else return lineTypes.rows[FindLineTypeIndex(lineTypes, text)].code;
}

bool LoadSettings();

// One save of several values under subKey (one write of the store where it can); true when all
// were written. An empty list writes nothing.
struct SettingText {
    std::wstring name;
    std::wstring text;
};
bool WriteSettings(const std::wstring& subKey, const std::vector<SettingText>& values);

// Which keys the seven line-type settings take: their defaults, or the drafting standard's
// conventions (ISO 128, ISO 6410: every visible edge of a section continuous, centre lines
// long-dash-dot).
enum class LineTypePreset { Defaults, DraftingStandard };
// The seven line-type settings' texts under the preset, in load order.
std::vector<SettingText> LineTypePresetTexts(LineTypePreset preset);
// Writes them under the main settings' key in one save; true when all were written.
bool SaveLineTypePreset(LineTypePreset preset);

}  // namespace morvel
