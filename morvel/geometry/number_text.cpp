// Number texts: printf's formatting into a buffer sized from the text itself.
#include "morvel/geometry/number_text.h"

#include "morvel/geometry/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace morvel {

namespace {

// From 2^52 on every double is a whole number, so rounding cannot change it; the rounding helper
// also works through a 64-bit integer, which such values would overflow.
constexpr double kWholeFrom = 4503599627370496.0;

bool NeedsRounding(double value, int places) {
    const double scaled = std::fabs(value) * std::pow(10.0, std::max(places, 0));
    return std::fabs(value) < kWholeFrom && scaled < 9.0e18;
}

// A huge value prints hundreds of digits, so the buffer is sized from the text.
std::wstring PrintedNumber(const char* format, double value) {
    const int length = std::snprintf(nullptr, 0, format, value);
    if (length <= 0) return std::wstring();
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    std::snprintf(buffer.data(), buffer.size(), format, value);
    std::wstring text;
    for (std::size_t i = 0; i < static_cast<std::size_t>(length); ++i)
        text += static_cast<wchar_t>(static_cast<unsigned char>(buffer[i]));
    return text;
}

}  // namespace

std::wstring FormatNumber(double value, int minDecimals, int places) {
    const double x = NeedsRounding(value, places) ? RoundDecimal(value, places) : value;
    std::wstring text = PrintedNumber("%f", x);
    const std::size_t point = text.find(L'.');
    if (point == std::wstring::npos) return text;
    while (text.back() == L'0') text.pop_back();
    if (minDecimals > 0) {
        while (text.size() - point - 1 < static_cast<std::size_t>(minDecimals)) text += L'0';
    } else if (text.back() == L'.') {
        text.pop_back();
    }
    return text;
}

std::wstring WholeNumberText(double value) { return PrintedNumber("%.0f", value); }

}  // namespace morvel
