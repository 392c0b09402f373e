// The conversions over utfcpp's checked functions; ill-formed input never throws out of here.
#include "platform/system/utf.h"

#include <utf8.h>

#include <iterator>

namespace platform {

namespace {

bool IsScalarValue(char32_t c) { return c < 0xD800 || (c >= 0xE000 && c <= 0x10FFFF); }

bool IsLeadByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0xC0; }
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Walks text: valid(first, last, code point) for each well-formed character, fault() for each
// ill-formed part: a lead byte with the continuation bytes after it (at most 4 bytes in all), or a
// byte that starts nothing.
template <typename Valid, typename Fault>
void Walk(std::string_view text, Valid valid, Fault fault) {
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at != end) {
        const char* const start = at;
        if (static_cast<unsigned char>(*at) < 0x80) {
            ++at;
            valid(start, at, static_cast<char32_t>(*start));
            continue;
        }
        try {
            const char32_t code = utf8::next(at, end);
            valid(start, at, code);
            continue;
        } catch (const utf8::exception&) {
        }
        fault();
        at = start + 1;
        if (IsLeadByte(*start))
            while (at != end && at - start < 4 && IsContinuationByte(*at)) ++at;
    }
}

// Calls take(code point) for each of text's, with replacement for each ill-formed part.
template <typename Take>
void Decode(std::string_view text, char32_t replacement, Take take) {
    Walk(text, [&take](const char*, const char*, char32_t code) { take(code); }, [&] { take(replacement); });
}

// The code points of wide or UTF-16 units, lone surrogates as the replacement character.
template <typename Units, typename Take>
void DecodeUnits(const Units& units, Take take) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = static_cast<char32_t>(units[i]);
        if (sizeof(units[i]) == 2 && c >= 0xD800 && c < 0xDC00 && i + 1 < units.size()) {
            const char32_t low = static_cast<char32_t>(units[i + 1]);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        take(IsScalarValue(c) ? c : kReplacementCharacter);
    }
}

template <typename Units>
void AppendUnits(Units& out, char32_t c) {
    using Unit = typename Units::value_type;
    if (sizeof(Unit) == 2 && c >= 0x10000) {
        c -= 0x10000;
        out += static_cast<Unit>(0xD800 + (c >> 10));
        out += static_cast<Unit>(0xDC00 + (c & 0x3FF));
    } else {
        out += static_cast<Unit>(c);
    }
}

}  // namespace

void AppendUtf8(std::string& out, char32_t code) {
    utf8::unchecked::append(IsScalarValue(code) ? code : kReplacementCharacter, std::back_inserter(out));
}

std::string ToUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    DecodeUnits(text, [&out](char32_t c) { AppendUtf8(out, c); });
    return out;
}

std::wstring FromUtf8(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    Decode(text, kReplacementCharacter, [&out](char32_t c) { AppendUnits(out, c); });
    return out;
}

std::u16string Utf16FromUtf8(const std::string& text) {
    std::u16string out;
    out.reserve(text.size());
    Decode(text, kReplacementCharacter, [&out](char32_t c) { AppendUnits(out, c); });
    return out;
}

std::string Utf8FromUtf16(const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    DecodeUnits(text, [&out](char32_t c) { AppendUtf8(out, c); });
    return out;
}

bool IsUtf8(std::string_view text) { return utf8::is_valid(text.begin(), text.end()); }

std::u32string CodePoints(std::string_view text, char32_t replacement) {
    std::u32string out;
    out.reserve(text.size());
    Decode(text, replacement, [&out](char32_t c) { out += c; });
    return out;
}

std::string ValidUtf8(std::string_view text, std::string_view replacement) {
    std::string out;
    out.reserve(text.size());
    Walk(text, [&out](const char* first, const char* last, char32_t) { out.append(first, last); },
         [&] { out += replacement; });
    return out;
}

}  // namespace platform
