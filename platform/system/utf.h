// UTF-8, UTF-16 and wide text: the one place in the project where they are converted, on every
// platform the same (utfcpp, Debian libutfcpp-dev). What has no form in the target (bytes that
// are not UTF-8, a lone surrogate, a number past U+10FFFF) becomes the replacement character:
// one for a lead byte and the continuation bytes after it, one for each stray byte.
#pragma once

#include <string>
#include <string_view>

namespace platform {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Wide text (UTF-16 on Windows, UTF-32 elsewhere) to UTF-8 and back.
std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);

// UTF-16 code units to UTF-8 and back.
std::u16string Utf16FromUtf8(const std::string& text);
std::string Utf8FromUtf16(const std::u16string& text);

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsUtf8(std::string_view text);
// The code points of text, each ill-formed part as replacement.
std::u32string CodePoints(std::string_view text, char32_t replacement = kReplacementCharacter);
// text with each ill-formed part as replacement (a UTF-8 string itself).
std::string ValidUtf8(std::string_view text, std::string_view replacement = "\xEF\xBF\xBD");
// One code point added as UTF-8; one that has no UTF-8 form adds the replacement character.
void AppendUtf8(std::string& out, char32_t code);

}  // namespace platform
