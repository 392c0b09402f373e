// Number texts: printf's %f and %.0f digits (to_chars gives the same, in any locale), without streams.
#include "morvel/geometry/number_text.h"

#include "morvel/geometry/geometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>

namespace morvel {

namespace {

// From 2^52 on every double is a whole number, so rounding cannot change it; the rounding helper
// also works through a 64-bit integer, which such values would overflow.
constexpr double kWholeFrom = 4503599627370496.0;

// The longest fixed text of a double: a sign, 309 digits, the point and 6 decimals, with room.
constexpr std::size_t kFixedTextRoom = 328;

bool NeedsRounding(double value, int places) {
    const double scaled = std::fabs(value) * std::pow(10.0, std::max(places, 0));
    return std::fabs(value) < kWholeFrom && scaled < 9.0e18;
}

// value with the given number of decimals, as printf's "%.*f" writes it in the C locale.
std::size_t FixedText(double value, int decimals, char (&text)[kFixedTextRoom]) {
    const std::to_chars_result written =
        std::to_chars(text, text + kFixedTextRoom, value, std::chars_format::fixed, decimals);
    return written.ec == std::errc() ? static_cast<std::size_t>(written.ptr - text) : 0;
}

void AppendWidened(std::wstring& wide, const char* text, std::size_t length) {
    wide.reserve(wide.size() + length);
    for (std::size_t i = 0; i < length; ++i) wide += static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
}

}  // namespace

void AppendNumber(std::wstring& wide, double value, int minDecimals, int places) {
    const double x = NeedsRounding(value, places) ? RoundDecimal(value, places) : value;
    char text[kFixedTextRoom];
    std::size_t length = FixedText(x, 6, text);
    const char* point = std::find(text, text + length, '.');
    if (point == text + length) {
        AppendWidened(wide, text, length);
        return;
    }
    const std::size_t decimalsFrom = static_cast<std::size_t>(point - text) + 1;
    while (text[length - 1] == '0') --length;
    if (minDecimals <= 0 && text[length - 1] == '.') --length;
    AppendWidened(wide, text, length);
    if (minDecimals > 0) {
        const std::size_t decimals = length - decimalsFrom;
        if (decimals < static_cast<std::size_t>(minDecimals))
            wide.append(static_cast<std::size_t>(minDecimals) - decimals, L'0');
    }
}

std::wstring FormatNumber(double value, int minDecimals, int places) {
    std::wstring text;
    AppendNumber(text, value, minDecimals, places);
    return text;
}

std::wstring WholeNumberText(double value) {
    char text[kFixedTextRoom];
    std::wstring wide;
    AppendWidened(wide, text, FixedText(value, 0, text));
    return wide;
}

}  // namespace morvel
