// Extension settings: the same store, text values and first-read defaults as the main settings.
#include "morvel/settings/extension_settings.h"

#include "morvel/geometry/number_text.h"

namespace morvel {

// Until LoadExtensionSettings has run, the fields are value-initialised and do not hold the
// defaults of the table below.
ExtensionSettingsRecord ExtensionSettings;

// Expanded from the same row list as the ExtensionSetting enum, so a row's position here equals
// IndexOf of its setting.
const SettingDefault ExtensionSettingDefaults[kExtensionSettingCount] = {
#define MORVEL_EXTENSION_ROW(name, kind, text, min, max) {L## #name, text, SettingKind::kind, min, max},
    MORVEL_EXTENSION_SETTINGS(MORVEL_EXTENSION_ROW)
#undef MORVEL_EXTENSION_ROW
};

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

std::size_t SkipDigits(const std::wstring& text, std::size_t i) {
    while (i < text.size() && IsDigit(text[i])) ++i;
    return i;
}

// The whole text (blanks around it allowed) is one decimal number; integers take no point or
// exponent.
bool IsWholeNumber(const std::wstring& text, bool integer) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) ++i;
    const std::size_t intStart = i;
    i = SkipDigits(text, i);
    // Digits on both sides of the point are added up, so "5." and ".5" pass while "." or a lone
    // sign fails below.
    std::size_t digits = i - intStart;
    if (!integer && i < text.size() && text[i] == L'.') {
        const std::size_t fracStart = ++i;
        i = SkipDigits(text, i);
        digits += i - fracStart;
    }
    if (digits == 0) return false;
    if (!integer && i < text.size() && (text[i] == L'e' || text[i] == L'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == L'+' || text[j] == L'-')) ++j;
        const std::size_t expStart = j;
        j = SkipDigits(text, j);
        // An exponent mark needs at least one digit: "2e3" passes, "2e" and "2e+" do not.
        if (j == expStart) return false;
        i = j;
    }
    while (i < text.size() && IsBlank(text[i])) ++i;
    // Leftover characters refuse the text: "12 mm" stops at the m, and "2.5" read as an integer
    // stops at the point.
    return i == text.size();
}

std::wstring OutOfRangeMessage(const SettingDefault& row, const std::wstring& text) {
    return L"[QEV] " + std::wstring(kExtensionSubKey) + L"\\" + row.name + L" 값 \"" + text + L"\"은(는) " +
           FormatNumber(row.min, 0, 6) + L" ~ " + FormatNumber(row.max, 0, 6) +
           L" 범위의 숫자가 아닙니다: 기본값 " + row.text + L"을(를) 씁니다.";
}

}  // namespace

bool FitsSetting(const SettingDefault& row, const std::wstring& text) {
    if (row.kind != SettingKind::Number && row.kind != SettingKind::Integer) return true;
    if (!IsWholeNumber(text, row.kind == SettingKind::Integer)) return false;
    if (!row.HasRange()) return true;
    // Read as a double also for integers, so that one past int's range is out of range, not 0.
    const double value = LeadingDecimalNumber(text);
    // For mHoleNoteCharSize, with its range 0.1 to 100, "100" fits and "0.05" does not.
    return row.min <= value && value <= row.max;
}

std::vector<std::wstring> LoadExtensionSettings() {
    std::vector<std::wstring> messages;
    std::vector<std::wstring> texts = LoadSettingTexts(kExtensionSubKey, ExtensionSettingDefaults, kExtensionSettingCount);
    for (int i = 0; i < kExtensionSettingCount; ++i) {
        const SettingDefault& row = ExtensionSettingDefaults[i];
        if (FitsSetting(row, texts[i])) continue;
        messages.push_back(OutOfRangeMessage(row, texts[i]));
        // Replaces only the text in memory, after the message has quoted the stored one. The
        // default is not checked again, so each row's own text must fit its kind and range.
        texts[i] = row.text;
    }
    // Both tables must be filled before the decoding below, which hands them to DecodeSetting for
    // every row, whatever its kind.
    MainColorTable colors;
    FillMainColorTable(colors);
    LineTypeTable lineTypes;
    FillLineTypeTable(lineTypes);
    ExtensionSettingsRecord& s = ExtensionSettings;
// Expands to one assignment per row, with the kind fixed at compile time, so a new row is decoded
// without further code here.
#define MORVEL_EXTENSION_DECODE(name, kind, defaultText, lo, hi) \
    s.name = DecodeSetting<SettingKind::kind>(texts[IndexOf(ExtensionSetting::name)], colors, lineTypes);
    MORVEL_EXTENSION_SETTINGS(MORVEL_EXTENSION_DECODE)
#undef MORVEL_EXTENSION_DECODE
    return messages;
}

}  // namespace morvel
