// The one text conversion: wide, UTF-16 and UTF-8; what is not UTF-8 never passes through.
#include "platform/system/utf.h"

#include <gtest/gtest.h>

namespace {

// Checks the text conversions against tables of bytes, UTF-16 units and the text wanted from them.
// Each byte row goes through decoding, the validity test, the repair of bad bytes and a round trip
// by way of UTF-16, and the answers must agree with one another. Further tests cover surrogate
// pairs, a replacement chosen by the caller and wide numbers that UTF-8 cannot express.
struct Utf8Case {
    const char* name;
    std::string bytes;
    std::wstring wide;
};

TEST(Utf8, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    // The rows also fix how many replacements appear: an overlong or cut-short sequence gives one
    // for all its bytes, while stray continuation bytes give one each, so 80 80 z becomes two and
    // a z.
    const Utf8Case cases[] = {
        {"ascii", "abc", L"abc"},
        {"hangul", "\xEA\xB5\xAC\xEB\xA9\x8D", L"\uAD6C\uBA4D"},
        {"four-byte", "\xF0\x9F\x94\xA9", std::wstring(1, static_cast<wchar_t>(0x1F529))},
        {"lead byte past Unicode", "\xF5\xA4\xB7\xB4", L"\uFFFD"},
        {"four bytes past U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD"},
        {"overlong slash", "\xC0\xAF", L"\uFFFD"},
        {"overlong three-byte", "\xE0\x80\xAF", L"\uFFFD"},
        {"surrogate half", "\xED\xA0\x80", L"\uFFFD"},
        {"cut short: one for the lead byte and its continuation", "a\xEA\xB5", L"a\uFFFD"},
        {"stray continuation bytes: one each", "\x80\x80z", L"\uFFFD\uFFFDz"},
        {"lead byte before ASCII", "\xEAz", L"\uFFFDz"},
    };
    for (const Utf8Case& row : cases) {
        SCOPED_TRACE(row.name);
        std::wstring wide = platform::FromUtf8(row.bytes);
        // Validity is read off the wanted text, so a row must not use well-formed bytes that
        // themselves spell U+FFFD.
        const bool valid = row.wide.find(L'\uFFFD') == std::wstring::npos;
        EXPECT_EQ(platform::IsUtf8(row.bytes), valid);
        // Valid bytes come back unchanged; otherwise the repaired bytes are the wanted text
        // written as UTF-8, three bytes for each U+FFFD.
        EXPECT_EQ(platform::ValidUtf8(row.bytes), valid ? row.bytes : platform::ToUtf8(row.wide));
        EXPECT_EQ(platform::Utf8FromUtf16(platform::Utf16FromUtf8(row.bytes)), platform::ValidUtf8(row.bytes));
        if (sizeof(wchar_t) == 2 && row.wide.size() == 1 && row.wide[0] > 0xFFFF) continue;
        EXPECT_EQ(wide, row.wide);
        // Whatever was read writes back as valid UTF-8 that reads the same.
        EXPECT_EQ(platform::FromUtf8(platform::ToUtf8(wide)), wide);
    }
}

TEST(Utf16, SurrogatePairsJoinAndLoneHalvesAreReplaced) {
    struct Row {
        const char* name;
        std::u16string units;
        std::string utf8;
    };
    // The pair D83D DD29 joins as 0x10000 + (0x3D << 10) + 0x129 = 0x1F529. In the lone high
    // half's row the literal is split before "b", because a hex escape would otherwise take the b
    // as another digit.
    const Row rows[] = {
        {"hangul", u"\uAD6C\uBA4D", "\xEA\xB5\xAC\xEB\xA9\x8D"},
        {"pair", {0xD83D, 0xDD29}, "\xF0\x9F\x94\xA9"},
        {"lone high half", {u'a', 0xD83D, u'b'}, "a\xEF\xBF\xBD" "b"},
        {"lone low half", {0xDD29}, "\xEF\xBF\xBD"},
        {"halves swapped", {0xDD29, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(platform::Utf8FromUtf16(row.units), row.utf8);
    }
    EXPECT_EQ(platform::Utf16FromUtf8("\xF0\x9F\x94\xA9"), (std::u16string{0xD83D, 0xDD29}));
}

TEST(Utf8, CodePointsTakeTheReplacementAskedFor) {
    EXPECT_EQ(platform::CodePoints("M8\xFF\xEA\xB5\xAC", U'?'), U"M8?\uAD6C");
    // FF gives one replacement and the overlong C0 AF one more, hence two question marks and not
    // three.
    EXPECT_EQ(platform::ValidUtf8("M8\xFF\xC0\xAF", "?"), "M8??");
}

TEST(Utf8, WideTextWithoutUtf8FormIsWrittenAsReplacementCharacter) {
    if (sizeof(wchar_t) != 4) GTEST_SKIP() << "only 32-bit wide characters hold such numbers";
    // The first number lies above U+10FFFF and the second is half of a surrogate pair, so neither
    // has a UTF-8 form.
    const std::wstring past{static_cast<wchar_t>(0x164DF4)};
    const std::wstring lone{static_cast<wchar_t>(0xD800)};
    EXPECT_EQ(platform::ToUtf8(past), "\xEF\xBF\xBD");
    EXPECT_EQ(platform::ToUtf8(lone), "\xEF\xBF\xBD");
}

}  // namespace
