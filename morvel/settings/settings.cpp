// Settings store: the registry values under SOFTWARE\Dunavex\QEV\Morvel and their decoding.
#include "morvel/settings/settings.h"

#include <charconv>
#include <climits>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/registry/registry.h"

namespace morvel {

// Loads the per-user settings from the registry into one shared record and writes setting texts
// back. LoadSettings fills the colour and line-type tables, fetches the stored texts through
// LoadSettingTexts and decodes them by kind into SectionSettings. The writing functions change
// only the stored texts, so SectionSettings shows a change only after another LoadSettings. The
// defaults, the positions and the fields all expand from the one MORVEL_SETTINGS list, which keeps
// them in step.
SectionSettingsRecord SectionSettings;

// Built from the same rows as the Setting enum, so IndexOf(setting) is the row's index here:
// mLayerBolt is the sixth row, index 5. min and max are left at 0, so HasRange() is false for
// these rows.
const SettingDefault SettingDefaults[kSettingCount] = {
#define MORVEL_SETTING_ROW(name, kind, text) {L## #name, text, SettingKind::kind},
    MORVEL_SETTINGS(MORVEL_SETTING_ROW)
#undef MORVEL_SETTING_ROW
};

namespace {

const wchar_t kSubKey[] = L"Morvel";

// Folds a to z only and leaves other characters as they are, so key comparison does not depend on
// the locale.
wchar_t FoldAscii(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Returns the index of the first character that is not a space or one of tab through carriage
// return; for an empty or all-blank text that is text.size(), so callers test the bound before
// reading.
std::size_t SkipBlanks(const std::wstring& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r'))) ++i;
    return i;
}

// Takes the path by value, so the caller's string keeps its slashes. Registry paths separate keys
// with backslashes.
std::wstring WithBackslashes(std::wstring path) {
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

// Three-way read, so that the load can tell a missing value from a store it cannot read.
platform::RegResult ReadRegistry(const std::wstring& keyPath, const std::wstring& valueName, std::wstring& text) {
    platform::UserKey key;
    platform::RegResult result = platform::OpenUserKey(WithBackslashes(keyPath), key);
    if (result != platform::RegResult::Found) return result;
    std::wstring value;
    result = platform::ReadTextValue(key, valueName, value);
    // Assigned only on Found, so a caller that put a fallback in text keeps it when the read
    // fails.
    if (result == platform::RegResult::Found) text = value;
    return result;
}


}  // namespace

bool SameKeyText(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

std::wstring SettingsKeyPath(const std::wstring& subKey) { return L"SOFTWARE\\Dunavex\\QEV\\" + subKey; }

int RegReadText(const std::wstring& keyPath, const std::wstring& valueName, std::wstring& text) {
    // Missing and unreadable both become -1 here; a caller that must tell them apart needs the
    // RegResult.
    return ReadRegistry(keyPath, valueName, text) == platform::RegResult::Found ? 0 : -1;
}

int RegWriteText(const std::wstring& keyPath, const std::wstring& valueName, const std::wstring& text) {
    platform::UserKey key;
    if (platform::CreateUserKey(WithBackslashes(keyPath), key) != platform::RegResult::Found) return -1;
    return platform::WriteTextValue(key, valueName, text) == platform::RegResult::Found ? 0 : -1;
}

bool ReadSetting(const std::wstring& subKey, const std::wstring& valueName, std::wstring& text) {
    return RegReadText(SettingsKeyPath(subKey), valueName, text) == 0;
}

bool WriteSetting(const std::wstring& subKey, const std::wstring& valueName, const std::wstring& text) {
    return RegWriteText(SettingsKeyPath(subKey), valueName, text) == 0;
}

// A missing value is created with its default, also in a store with damaged lines elsewhere; one
// that cannot be read (its own line damaged, a store that is not a .reg file) takes the default
// for this run only, so that nothing is written over what the user stored. The key is opened
// once for all of them, and the defaults are created in one save.
std::vector<std::wstring> LoadSettingTexts(const std::wstring& subKey, const SettingDefault* defaults, int count) {
    std::vector<platform::TextValueRead> values;
    // The guard matters for a negative count, which would turn into a huge size_t; the loop then
    // adds nothing and the result is empty.
    values.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
    for (int i = 0; i < count; ++i) {
        platform::TextValueRead value;
        value.name = defaults[i].name;
        value.defaultText = defaults[i].text;
        values.push_back(std::move(value));
    }
    platform::ReadTextValuesWithDefaults(WithBackslashes(SettingsKeyPath(subKey)), values);
    // One text per default, in the same order, because LoadSettings picks them by IndexOf.
    std::vector<std::wstring> texts;
    texts.reserve(values.size());
    for (platform::TextValueRead& value : values) texts.push_back(std::move(value.text));
    return texts;
}

void FillMainColorTable(MainColorTable& table) {
    struct Row {
        const wchar_t* key;
        int code, red, green, blue;
    };
    static const Row rows[] = {
        {L"MAINCOLOR01", 0, 255, 255, 255}, {L"MAINCOLOR02", 1, 0, 192, 255},   {L"MAINCOLOR03", 2, 60, 255, 80},
        {L"MAINCOLOR04", 3, 255, 64, 192},  {L"MAINCOLOR05", 4, 224, 224, 0},   {L"MAINCOLOR06", 5, 255, 0, 0},
        {L"MAINCOLOR07", 6, 255, 128, 128}, {L"MAINCOLOR08", 7, 0, 128, 255},   {L"MAINCOLOR09", 8, 255, 255, 0},
        {L"MAINCOLOR10", 9, 128, 128, 128}, {L"MAINCOLOR11", 10, 0, 255, 255},  {L"MAINCOLOR12", 11, 0, 0, 255},
        {L"MAINCOLOR13", 12, 128, 0, 255},  {L"MAINCOLOR14", 13, 128, 128, 255}, {L"MAINCOLOR15", 14, 128, 0, 128},
        {L"MAINCOLOR16", 15, 128, 128, 0},
    };
    for (const Row& r : rows) {
        // Tested before the increment, so the last row written is at most kCapacity, the final
        // valid index of an array of kCapacity + 1. Rows are appended after table.count, so a
        // table that is already filled would get them twice.
        if (table.count >= MainColorTable::kCapacity) return;
        MainColorEntry& e = table.rows[++table.count];
        e.key = r.key;
        e.code = r.code;
        e.red = r.red;
        e.green = r.green;
        e.blue = r.blue;
    }
}

void FillLineTypeTable(LineTypeTable& table) {
    struct Row {
        const wchar_t* key;
        int code;
    };
    // Codes do not follow the key numbers: LINETYPE02 is code 4 and LINETYPE05 is code 1.
    static const Row rows[] = {
        {L"LINETYPE01", 0}, {L"LINETYPE02", 4}, {L"LINETYPE03", 5}, {L"LINETYPE04", 6}, {L"LINETYPE05", 1},
        {L"LINETYPE06", 2}, {L"LINETYPE07", 3}, {L"LINETYPE08", 7}, {L"LINETYPE09", 8}, {L"LINETYPE10", 9},
    };
    for (const Row& r : rows) {
        if (table.count >= LineTypeTable::kCapacity) return;
        LineTypeEntry& e = table.rows[++table.count];
        e.key = r.key;
        e.code = r.code;
    }
}

// Returns 0 for an unknown key. That is still a valid index: row 0 is never filled and keeps code
// 0, so DecodeSetting can use the result unchecked. "maincolor03" gives index 3, whose code is 2.
int FindColorIndex(const MainColorTable& table, const std::wstring& key) {
    for (int i = 1; i <= table.count && i <= MainColorTable::kCapacity; ++i)
        if (SameKeyText(table.rows[i].key, key)) return i;
    return 0;
}

int FindLineTypeIndex(const LineTypeTable& table, const std::wstring& key) {
    for (int i = 1; i <= table.count && i <= LineTypeTable::kCapacity; ++i)
        if (SameKeyText(table.rows[i].key, key)) return i;
    return 0;
}

// The match is exact: "01", " 1" and "true" all read as off.
bool DecodeSwitch(const std::wstring& text) { return text == L"1"; }

// Copies the leading number into a plain char string and converts that, ignoring whatever follows:
// "  -2.5mm" gives -2.5.
double LeadingDecimalNumber(const std::wstring& text) {
    std::size_t i = SkipBlanks(text);
    bool negative = false;
    // The sign is kept apart from the digits because from_chars rejects a leading plus.
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    std::string number;
    int digits = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i, ++digits) number += static_cast<char>(text[i]);
    if (i < text.size() && text[i] == L'.') {
        number += '.';
        for (++i; i < text.size() && IsDigit(text[i]); ++i, ++digits) number += static_cast<char>(text[i]);
    }
    // Digits on both sides of the point are counted, so ".5" and "5." are numbers while "." or "-"
    // alone gives 0.
    if (digits == 0) return 0.0;
    // An exponent counts only when digits follow it: "3.5e" is 3.5.
    if (i < text.size() && (text[i] == L'e' || text[i] == L'E')) {
        // j looks ahead and the exponent is built separately, so number is untouched unless a
        // digit turns up.
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < text.size() && (text[j] == L'+' || text[j] == L'-')) exponent += static_cast<char>(text[j++]);
        if (j < text.size() && IsDigit(text[j])) {
            for (; j < text.size() && IsDigit(text[j]); ++j) exponent += static_cast<char>(text[j]);
            number += exponent;
        }
    }
    // from_chars ignores the locale, so a host that changed it cannot turn "2.5" into 2.
    double value = 0.0;
    const auto parsed = std::from_chars(number.data(), number.data() + number.size(), value);
    // A value too large for a double, such as "1e999", ends here as 0.
    if (parsed.ec != std::errc()) return 0.0;
    return negative ? -value : value;
}

int LeadingDecimalInteger(const std::wstring& text) {
    std::size_t i = SkipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    long long value = 0;
    bool any = false;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        any = true;
        value = value * 10 + (text[i] - L'0');
        // Stopping early keeps long digit strings from overflowing value. The limit is one above
        // INT_MAX so that "-2147483648" can still reach INT_MIN.
        if (value > static_cast<long long>(INT_MAX) + 1) return 0;
    }
    if (!any) return 0;
    value = negative ? -value : value;
    // Catches the one magnitude the loop lets through without a minus: "2147483648" gives 0.
    if (value > INT_MAX || value < INT_MIN) return 0;
    return static_cast<int>(value);
}

// Overwrites every field of SectionSettings and returns true in all cases, since a value that
// cannot be read has its default text by then.
bool LoadSettings() {
    // The tables are built afresh for each load; nothing keeps them between calls.
    MainColorTable colors;
    FillMainColorTable(colors);
    LineTypeTable lineTypes;
    FillLineTypeTable(lineTypes);
    const std::vector<std::wstring> texts = LoadSettingTexts(kSubKey, SettingDefaults, kSettingCount);
    SectionSettingsRecord& s = SectionSettings;
#define MORVEL_SETTING_LOAD(name, kind, text) \
    s.name = DecodeSetting<SettingKind::kind>(texts[IndexOf(Setting::name)], colors, lineTypes);
    MORVEL_SETTINGS(MORVEL_SETTING_LOAD)
#undef MORVEL_SETTING_LOAD
    return true;
}

bool WriteSettings(const std::wstring& subKey, const std::vector<SettingText>& values) {
    // Returns before the key is created, so an empty list leaves the registry untouched.
    if (values.empty()) return true;
    platform::UserKey key;
    if (platform::CreateUserKey(WithBackslashes(SettingsKeyPath(subKey)), key) != platform::RegResult::Found)
        return false;
    std::vector<platform::TextValue> batch;
    batch.reserve(values.size());
    for (const SettingText& v : values) batch.push_back(platform::TextValue{v.name, v.text});
    return platform::WriteTextValues(key, batch) == platform::RegResult::Found;
}

namespace {

// LINETYPE01 is solid (host code 0), LINETYPE06 the long chain (host code 2).
struct PresetLineType {
    Setting setting;
    const wchar_t* standard;
};
// Rows follow the load order of the line-type settings. A line-type setting added to
// MORVEL_SETTINGS needs a row here too, or the presets leave it out.
constexpr PresetLineType kPresetLineTypes[] = {
    {Setting::mLTypeNameSection, L"LINETYPE01"},   {Setting::mLTypeNameTap, L"LINETYPE01"},
    {Setting::mLTypeNameTapDown, L"LINETYPE01"},   {Setting::mLTypeNameCenterLine, L"LINETYPE06"},
    {Setting::mLTypeNameBolt, L"LINETYPE01"},      {Setting::mLTypeNameBoltDown, L"LINETYPE01"},
    {Setting::mLTypeNameBoltHead, L"LINETYPE01"},
};

}  // namespace

std::vector<SettingText> LineTypePresetTexts(LineTypePreset preset) {
    std::vector<SettingText> texts;
    for (const PresetLineType& row : kPresetLineTypes) {
        const SettingDefault& setting = SettingDefaults[IndexOf(row.setting)];
        // For mLTypeNameCenterLine, Defaults gives LINETYPE02 and the drafting standard
        // LINETYPE06; for mLTypeNameTap both give LINETYPE01.
        texts.push_back(SettingText{setting.name, preset == LineTypePreset::Defaults ? setting.text : row.standard});
    }
    return texts;
}

// Only the stored texts change; the codes in SectionSettings stay as they were until LoadSettings
// runs again.
bool SaveLineTypePreset(LineTypePreset preset) { return WriteSettings(kSubKey, LineTypePresetTexts(preset)); }

}  // namespace morvel
