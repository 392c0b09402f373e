// Per-user settings: registry access, the colour and line-type tables, and SectionSettings.
#pragma once

#include <string>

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

// The 23 registry values in load order, with the text a missing value is created with.
struct SettingDefault {
    const wchar_t* name;
    const wchar_t* text;
};
constexpr int kSettingCount = 23;
extern const SettingDefault SettingDefaults[kSettingCount];

// Fields carry the names of their registry values; colour and line-type fields hold codes.
struct SectionSettingsRecord {
    bool IsSectionDraw = false;
    bool IsNativeColorType = false;
    bool IsCenterLine = false;
    double mCLineThruLen = 0;
    bool IsBoltDraw = false;
    int mLayerBolt = 0;
    bool IsBoltCommentDraw = false;
    std::wstring mComment1Bolt;
    std::wstring mComment2Bolt;
    int m_ColorSection = 0;
    int m_ColorTap = 0;
    int m_ColorTapDown = 0;
    int m_ColorCenterLine = 0;
    int m_ColorBolt = 0;
    int m_ColorBoltDown = 0;
    int m_ColorBoltHead = 0;
    int mLTypeNameSection = 0;
    int mLTypeNameTap = 0;
    int mLTypeNameTapDown = 0;
    int mLTypeNameCenterLine = 0;
    int mLTypeNameBolt = 0;
    int mLTypeNameBoltDown = 0;
    int mLTypeNameBoltHead = 0;
};
extern SectionSettingsRecord SectionSettings;

std::wstring SettingsKeyPath(const std::wstring& subKey);
int RegReadText(const std::wstring& keyPath, const std::wstring& valueName, std::wstring& text);
int RegWriteText(const std::wstring& keyPath, const std::wstring& valueName, const std::wstring& text);
bool ReadSetting(const std::wstring& subKey, const std::wstring& valueName, std::wstring& text);
bool WriteSetting(const std::wstring& subKey, const std::wstring& valueName, const std::wstring& text);

void FillMainColorTable(MainColorTable& table);
void FillLineTypeTable(LineTypeTable& table);
int FindColorIndex(const MainColorTable& table, const std::wstring& key);
int FindLineTypeIndex(const LineTypeTable& table, const std::wstring& key);

// Decoding of stored texts: a switch is on only for "1"; numbers are the text's leading decimal
// number or integer (leading blanks skipped), 0 when there is none or it is out of range.
bool DecodeSwitch(const std::wstring& text);
double LeadingDecimalNumber(const std::wstring& text);
int LeadingDecimalInteger(const std::wstring& text);

bool LoadSettings();

}  // namespace morvel
