// Wide text and UTF-8 at the stand-ins' outer edge: what is not UTF-8 never passes through.
#include "platform/system/system.h"

#include <gtest/gtest.h>

namespace {

struct Utf8Case {
    const char* name;
    std::string bytes;
    std::wstring wide;
};

TEST(Utf8, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    const Utf8Case cases[] = {
        {"ascii", "abc", L"abc"},
        {"hangul", "\xEA\xB5\xAC\xEB\xA9\x8D", L"\uAD6C\uBA4D"},
        {"four-byte", "\xF0\x9F\x94\xA9", std::wstring(1, static_cast<wchar_t>(0x1F529))},
        {"lead byte past Unicode", "\xF5\xA4\xB7\xB4", L"\uFFFD"},
        {"four bytes past U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD"},
        {"overlong slash", "\xC0\xAF", L"\uFFFD"},
        {"overlong three-byte", "\xE0\x80\xAF", L"\uFFFD"},
        {"surrogate half", "\xED\xA0\x80", L"\uFFFD"},
        {"cut short", "a\xEA\xB5", L"a\uFFFD\uFFFD"},
    };
    for (const Utf8Case& row : cases) {
        SCOPED_TRACE(row.name);
        std::wstring wide = platform::FromUtf8(row.bytes);
        if (sizeof(wchar_t) == 2 && row.wide.size() == 1 && row.wide[0] > 0xFFFF) continue;
        EXPECT_EQ(wide, row.wide);
        // Whatever was read writes back as valid UTF-8 that reads the same.
        EXPECT_EQ(platform::FromUtf8(platform::ToUtf8(wide)), wide);
    }
}

TEST(Utf8, WideTextWithoutUtf8FormIsWrittenAsReplacementCharacter) {
    if (sizeof(wchar_t) != 4) GTEST_SKIP() << "only 32-bit wide characters hold such numbers";
    const std::wstring past{static_cast<wchar_t>(0x164DF4)};
    const std::wstring lone{static_cast<wchar_t>(0xD800)};
    EXPECT_EQ(platform::ToUtf8(past), "\xEF\xBF\xBD");
    EXPECT_EQ(platform::ToUtf8(lone), "\xEF\xBF\xBD");
}

}  // namespace
